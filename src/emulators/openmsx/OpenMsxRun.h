#pragma once

#include "core/LaunchSettings.h"
#include "emulators/EmulatorRunner.h"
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

/// openMSX's share folders, where it looks for machines, extensions and system ROMs, in its order: the
/// user's (`OPENMSX_USER_DATA`, else `share` under `OPENMSX_HOME`, else `~/.openMSX/share`), then the
/// system's (`OPENMSX_SYSTEM_DATA`, else /usr/share/openmsx).
QStringList shareFolders();

/// The renderer the user's openMSX settings (settings.xml in the user's share folder) name; empty when
/// they name none.
QString savedRenderer();

/// The description file of a machine (`kind` "machines") or an extension ("extensions") in openMSX's
/// share folders: NAME.xml or NAME/hardwareconfig.xml; empty when there is none.
QString descriptionFile(const QString &kind, const QString &name);

/// Whether a description has a disk drive: every disk controller of openMSX says how many drives it has.
bool describesDiskDrive(const QByteArray &description);

/// Whether a machine has a disk drive, read from its description in openMSX's folders. Unknown when
/// no description is found.
std::optional<bool> machineHasDiskDrive(const QString &machine);

/// The check before a launch: a disk set on a machine without a disk drive and without a disk
/// interface extension gives the message to show (it names the settings to change); empty otherwise.
QString mediaCheck(const LaunchSettings &s, const OpenMsxExtras &extras);

/// What a run came to.
struct RunOutcome
{
    bool success = false;
    QString message; ///< empty on success
    bool started = false;
};

/// openMSX's own reason for stopping: the line of its standard error that begins "Fatal error:".
QString fatalErrorLine(const QByteArray &standardError);

/// Judges a run: a program that started and exited with status 0 succeeded. Otherwise the message is
/// the launcher's failure message, followed by openMSX's `Fatal error:` line, or by the exit status
/// or the signal when openMSX left no such line.
RunOutcome judge(bool started, int exitCode, int exitSignal, const QByteArray &standardError);

/// Removes the standard error files and the run folders of openMSX runs (below) that launchers killed
/// during the run left in `tempdir`: those of processes that are gone.
void removeLeftErrorFiles(const QString &tempdir);

/// The folder of one run in `tempdir` (openmsx-PID-N.run): the launcher's settings script, a machine
/// description of the run's own, the sound recording. Removed with everything in it at the end.
class RunFolder
{
public:
    RunFolder() = default;
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    /// Makes the folder; false when it cannot be made.
    bool create(const QString &tempdir);
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;
    /// Removes the folder and everything in it.
    void remove();

private:
    QString m_path;
};

/// Writes the files of a run into `folder` and names them: the settings script, a machine description
/// of the run's own when the RAM pages ask for other memory than the machine's, and the place of the sound
/// recording. `machine` is the machine the run uses. Fields stay empty for files not needed or not
/// written.
RunFiles writeRunFiles(const RunFolder &folder, const LaunchSettings &s, const OpenMsxExtras &extras,
                       const QString &startdir);

/// The command line a run of these settings will have, the program first, its words shell-quoted: what
/// the head box shows before a launch.
QString commandLineText(const QString &program, const LaunchSettings &s, const option::StagedPaths &staged,
                        const OpenMsxExtras &extras, const QString &startdir, const QString &tempdir);

/// What `-machine` names for a machine description outside openMSX's folders: its path without ".xml",
/// relative to the first machines folder of openMSX's that exists (openMSX takes only names there).
QString machineArgumentFor(const QString &descriptionPath);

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

/// Start, wait and judge in one.
RunOutcome run(const QString &program, const QStringList &arguments, const QString &startdir, const QString &tempdir);

/// A whole run from the settings record: the run's folder with its files, the argument list
/// (`extraArguments` after it), the run through the control connection (`-control stdio`; the power
/// switched on over it, a refusal reported with openMSX's text; the renderer the user's settings name
/// unless `extras` names one), the sound recording moved to the name
/// given, the folder removed. What a launch calls between staging the media and putting them back.
/// `observer` gets the drives once the machine runs (see RunObserver): openMSX then reports every media
/// change, the user's own from its console or menu too.
RunOutcome runSettings(const QString &program, const LaunchSettings &s, const option::StagedPaths &staged,
                       const OpenMsxExtras &extras, const QString &startdir, const QString &tempdir,
                       const QStringList &extraArguments = {}, launch::RunObserver *observer = nullptr);

} // namespace openmsx
