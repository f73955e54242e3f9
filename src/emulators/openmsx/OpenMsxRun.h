#pragma once

#include "core/LaunchSettings.h"
#include "emulators/openmsx/OpenMsxArguments.h"
#include "platform/Process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// Finding openMSX, the checks before its start, the run and what its end means.
namespace openmsx {

/// The openMSX program: `PINORUN_OPENMSX` (a path, or a command name looked up on `PATH`), else
/// `openmsx` on `PATH`. Empty when it is not there or cannot be executed.
QString findProgram();

/// Whether a machine has a disk drive, read from its description in openMSX's folders (the user's
/// `share/machines` under `OPENMSX_USER_DATA` or `OPENMSX_HOME`, then the system's). Unknown when no
/// description is found.
std::optional<bool> machineHasDiskDrive(const QString &machine);

/// The check before a launch: a disk set on a machine without a disk drive and without a disk
/// interface extension gives the message to show (it names the settings to change); empty otherwise.
QString mediaCheck(const LaunchSettings &s, const OpenMsxExtras &extras);

/// What a run came to.
struct RunOutcome
{
    bool success = false;
    QString message; ///< empty on success
};

/// openMSX's own reason for stopping: the line of its standard error that begins "Fatal error:".
QString fatalErrorLine(const QByteArray &standardError);

/// Judges a run: a program that started and exited with status 0 succeeded. Otherwise the message is
/// the launcher's failure message, followed by openMSX's `Fatal error:` line, or by the exit status
/// or the signal when openMSX left no such line.
RunOutcome judge(bool started, int exitCode, int exitSignal, const QByteArray &standardError);

/// Removes the standard error files of openMSX runs (below) that launchers killed during the run left in
/// `tempdir`: those of processes that are gone.
void removeLeftErrorFiles(const QString &tempdir);

/// One run of openMSX: started in `startdir`, its standard error kept in a file in `tempdir` that is
/// read and deleted when the run ends.
class Runner
{
public:
    Runner() = default;
    ~Runner();
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    /// False when openMSX could not be started.
    bool start(const QString &program, const QStringList &arguments, const QString &startdir, const QString &tempdir);
    /// The event-driven wait for its end (the caller's windows keep being served).
    void waitForFinished();
    /// After the wait: what the run came to. Deletes the file of its standard error.
    RunOutcome finish();

    bool isRunning() const { return m_process.isRunning(); }
    qint64 processId() const { return m_process.processId(); }

private:
    platform::Process m_process;
    QString m_errorFile;
    bool m_started = false;
};

/// Start, wait and judge in one: what a launch calls between writing nothing (openMSX needs no response
/// file) and putting the media back.
RunOutcome run(const QString &program, const QStringList &arguments, const QString &startdir, const QString &tempdir);

} // namespace openmsx
