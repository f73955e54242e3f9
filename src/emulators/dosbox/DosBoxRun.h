#pragma once

#include "emulators/dosbox/DosPathMapper.h"
#include "platform/Process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace dos {

/// The message when a DOS emulator is present and no DOSBox is found to run it.
QString dosBoxMissingMessage();
/// The message when a folder cannot be given to DOSBox in any safe way.
QString unsafeFolderMessage(const QString &folder);

/// Whether DOSBox may be given `path` as it is in a mount command: no more than 200 bytes, and nothing
/// a DOS command line interprets (line breaks and other control characters, "%", quotes, redirections).
bool isSafeMountPath(const QString &path);

/// One run of a DOS program through DOSBox, with the emulators' folder `startDir` mounted as C: and the
/// launcher's temporary folder `tempDir` as D:.
///
/// A folder whose path is not safe to give DOSBox as it is (isSafeMountPath) is mounted by a descriptor
/// DOSBox inherits, as /proc/self/fd/N (or by a short link of the run's folder where there is no /proc);
/// DOSBox's configuration files are named the same way.
///
/// The run has a folder of its own inside `tempDir` holding DOSBox's configuration, the batch file that
/// runs the program, the links of the path mapper and the file the batch writes the exit level into.
/// DOSBox itself always exits with 0, so the batch records the level with an "if errorlevel" ladder; no
/// such file after the run means the program never ran to its end (it is missing, DOSBox failed, the
/// window was closed). The folder goes again with cleanup(), on every path; the files the links point
/// at stay.
///
/// Use: prepare(), dosPath() for every path the option text carries, start(), waitForFinished(),
/// exitLevel(), cleanup() (the destructor cleans up too).
class DosBoxRun
{
public:
    /// `dosBox` is the DOSBox program (platform::findDosBox()); empty when none was found.
    DosBoxRun(const QString &dosBox, const QString &startDir, const QString &tempDir);
    ~DosBoxRun();
    DosBoxRun(const DosBoxRun &) = delete;
    DosBoxRun &operator=(const DosBoxRun &) = delete;

    /// Makes the run's folder. False when it cannot be made, or a folder cannot reach DOSBox safely
    /// (problem() then says so); nothing is left behind then.
    bool prepare();
    /// The message for the user when prepare() refused a folder; empty otherwise.
    const QString &problem() const { return m_problem; }
    /// The run's folder on the host; empty before prepare().
    const QString &folder() const { return m_folder; }

    /// The DOS form of a host path for this run (DosPathMapper); empty before prepare() or when a
    /// needed link cannot be made.
    QString dosPath(const QString &hostPath);

    /// Writes the configuration and the batch file that runs `commandLine` ("FMSX-DOS.EXE @FMSX.CFG")
    /// in C:\ and starts DOSBox, with `startDir` current. False when there is no DOSBox or it cannot be
    /// started; nothing is running then.
    bool start(const QString &commandLine);
    /// Waits, event-driven, until DOSBox has ended (platform::Process), then reads the exit level.
    void waitForFinished();
    bool isRunning() const { return m_process.isRunning(); }
    qint64 processId() const { return m_process.processId(); }

    /// After the wait: the DOS program's exit level, or nothing when it never ran to its end.
    std::optional<int> exitLevel() const { return m_level; }

    /// Removes the run's folder with everything in it; links go, their targets stay. Safe to repeat.
    void cleanup();

    /// DOSBox's arguments for this run.
    QStringList arguments() const;

    /// DOSBox's configuration for every run: enough that DOSBox writes no configuration of its own into
    /// the user's home and probes no MIDI device, which fails where there is no sound system.
    static QByteArray baseConfiguration();
    /// The batch file that runs `commandLine` in C:\ and writes its exit level into `levelFile`, a DOS
    /// path; when the program file is not there, it writes nothing.
    static QByteArray batchFile(const QString &commandLine, const QString &levelFile);

private:
    QString hostFile(const char *name) const;
    QString dosFile(const char *name) const;

    QString m_dosBox;
    QString m_startDir;
    QString m_tempDir;
    QString m_folder;
    QString m_cDrive; ///< the paths DOSBox mounts, safe to give it
    QString m_dDrive;
    int m_startFd = -1; ///< descriptors of folders mounted as /proc/self/fd/N
    int m_tempFd = -1;
    QString m_problem;
    std::optional<DosPathMapper> m_paths;
    platform::Process m_process;
    bool m_started = false;
    std::optional<int> m_level;
};

} // namespace dos
