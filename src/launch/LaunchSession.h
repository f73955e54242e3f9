#pragma once

#include "core/DiskSplit.h"
#include "core/LaunchSettings.h"
#include "emulators/EmulatorRunner.h"
#include "emulators/fmsx/OptionText.h"
#include "emulators/Launch.h"
#include "launch/LaunchJournal.h"
#include "launch/RunLog.h"
#include "launch/Staging.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace launch {

/// What a launch needs of the window that started it.
class LaunchHost
{
public:
    virtual ~LaunchHost() = default;
    /// Shows a plain message box (no icon, one OK button) and returns when the user has closed it.
    virtual void showMessage(const QString &text) = 0;
    /// Shows what went wrong (a refusal, a failed step): a box of the error kind. By default as showMessage.
    virtual void showProblem(const QString &text) { showMessage(text); }
    /// Shows what needs the user's attention but is no failure: a box of the warning kind.
    virtual void showWarning(const QString &text) { showMessage(text); }
    /// Enables or disables the main window: disabled, no input reaches it while the emulator runs.
    virtual void setMainWindowEnabled(bool enabled) = 0;
    /// Whether the Control key is held down at this moment.
    virtual bool controlKeyHeld() const = 0;
    /// Journals of launchers that died during a run name copies or pieces that this launch would use:
    /// asks the user what becomes of them and does it, before anything is staged. Without a window to
    /// ask in, they are kept (the staging never writes over them).
    virtual void recoverPending(const std::vector<archive::Journal> &journals) { (void)journals; }
    /// Told each time the launch's journal was written or removed: from here on it names what is out
    /// of place.
    virtual void journalWritten() {}
    /// The name of the configuration being launched, for the run log; empty when there is none.
    virtual QString configurationName() const { return QString(); }
};

/// One launch, from the head shown to the media put back. Settings the runner refuses (its check
/// before the launch) are reported and nothing else happens. Then:
///
/// 1. the head of the option text, shown before anything else happens;
/// 2. the five media staged in their order; a failed extraction abandons the launch here, taking back
///    what was extracted, with the main window left enabled;
/// 3. with an fMSX emulator chosen, the runner prepared, then the option text with the paths as the runner
///    gives them, for fMSX-AT with the large disk images split into pieces (openMSX takes its settings as
///    arguments instead);
/// 4.-6. in the emulators' folder, made current again: the FM-PAC ROM file's name, then FMSX.CFG (failures
///    of either go unreported); openMSX needs neither;
/// 7.-9. the emulator run by the runner with the main window disabled;
/// 10. fMSX-AT: the pieces joined back into their disk images; then the runner's cleanup;
/// 11. the main window enabled;
/// 12. disk and tape images written back into their archives (only discarded with Control held), ROM
///    images discarded. A copy whose pieces could not be joined back is neither written back nor deleted.
///
/// From the staging and splitting to the end, a journal in `tempdir` names every copy and every piece
/// that is out of place, rewritten after each join and each write-back or discard: a launcher that dies
/// during the run leaves it for the next start to recover from. A copy or pieces kept after a failure
/// stay in the journal. Before staging, journals left by dead launchers that name this launch's media
/// go to the host for recovery.
///
/// The settings are read as they are during the launch. Every message goes to the host, in order.
/// Each launch appends its steps to the user's run log (see RunLog).
class LaunchSession
{
public:
    /// `startdir` without a trailing separator, `tempdir` with one. `unlha` runs the archive library's
    /// commands (see Staging).
    LaunchSession(LaunchHost &host, EmulatorRunner &runner, const LaunchSettings &settings, Variant variant,
                  const QString &startdir, const QString &tempdir, archive::Staging::Command unlha = {});

    /// Runs the launch to its end; the windows keep being served while the emulator runs. False when the
    /// launch was abandoned while staging the media.
    bool run();

    /// Whether a launch of this process is between its start and its end (whose windows are served
    /// meanwhile: a recovery must wait).
    static bool anyRunning();

    /// During the run (a medium changed while openMSX runs): stages one more media path and names its
    /// copy in the journal before the emulator is given it. After the run it is written back
    /// (`writtenBack`: a disk or a tape; only discarded with Control held) or discarded (a ROM), after the
    /// launch's own media.
    archive::Staging::Staged stageDuringRun(const QString &mediaPath, bool writtenBack);
    /// The journal file of this launch.
    QString journalPath() const { return m_journal.path(); }

    /// The disk option value of a staged disk image for fMSX-AT: split into pieces in `tempdir` when it
    /// is larger than one piece.
    QString splitDisk(const QString &diskPath);
    /// Joins the pieces of a split disk image back into it; false when that failed (its message shown,
    /// the pieces kept).
    bool joinDisk(const QString &diskPath);

private:
    bool runLaunch();
    option::StagedPaths expectedStagedPaths() const;
    void recoverPendingMedia();
    bool usesJournal(const archive::Journal &journal) const;
    void recordJournal();
    void carryLeftOver(const std::vector<archive::StagedCopy> &before, bool carry);
    bool stageMedia();
    void runEmulator(const QString &head);
    void runAndReport(const QString &optionText);
    void putMediaBack();
    void show(const QStringList &messages);
    void problem(const QString &text);
    void logPutBack(const QString &mediaPath, const QString &action, const QStringList &messages);

    LaunchHost &m_host;
    EmulatorRunner &m_runner;
    const LaunchSettings &m_settings;
    Variant m_variant;
    QString m_startdir;
    QString m_tempdir;
    archive::Staging m_staging;
    DiskPieces m_pieces;
    archive::LaunchJournal m_journal;
    bool m_journalStarted = false;
    /// Copies and pieces this launcher kept after a failure (in this launch or an earlier one): they
    /// stay in the journal until a recovery takes care of them.
    std::vector<archive::JournalCopy> m_carriedCopies;
    std::vector<archive::JournalPieces> m_carriedPieces;
    /// The pieces of this launch not joined back yet.
    std::vector<archive::JournalPieces> m_splitPieces;
    /// The CRC of each copy as extracted, by the copy's path.
    std::vector<std::pair<QString, std::optional<quint16>>> m_crcs;
    /// The media paths given to `stage`, in staging order; the same texts are put back after the run.
    std::array<QString, media.size()> m_mediaPaths;
    option::StagedPaths m_staged;
    /// Media staged during the run, with whether each is written back.
    std::vector<std::pair<QString, bool>> m_extraMedia;
    RunLog m_log;
    /// The head as the runner shows it (openMSX: its command line).
    QString m_shownHead;
};

} // namespace launch
