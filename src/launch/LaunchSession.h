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
    /// While the emulator runs: its drives became changeable (see LaunchSession::mediaChangeable), a
    /// drive's content changed, or the drives are gone with the emulator's end.
    virtual void runningMediaChanged() {}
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
///
/// While openMSX runs, its disk drives and tape can be changed (changeDuringRun): a new image is staged
/// as the launch's own are and named in the journal before openMSX gets it; an image the launch staged
/// that leaves its drive (by such a change, or by the user in openMSX itself) is put back at once, as
/// after the run. The settings record is not changed by this.
class LaunchSession : private RunObserver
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
    /// `failureMessage` replaces the launch's message for a failed extraction.
    archive::Staging::Staged stageDuringRun(const QString &mediaPath, bool writtenBack,
                                            const QString &failureMessage = QString());
    /// Whether the emulator runs and its disk drives and tape can be changed now.
    bool mediaChangeable() const { return m_drives != nullptr; }
    /// While the media are changeable: what a drive (disk A, disk B, the tape) holds, as the user names it
    /// (the media path of an image the launch staged, else the file's path); empty for an empty drive.
    QString mediumDuringRun(Medium medium) const;
    /// Puts the image of a media path into a drive, or empties it with an empty path: stages it, gives it to
    /// the emulator, and puts back the image that left the drive. False when that could not be done (the
    /// reason shown); the drive then holds what it held.
    bool changeDuringRun(Medium medium, const QString &mediaPath);

    /// The journal file of this launch.
    QString journalPath() const { return m_journal.path(); }

    /// The disk option value of a staged disk image for fMSX-AT: split into pieces in `tempdir` when it
    /// is larger than one piece.
    QString splitDisk(const QString &diskPath);
    /// Joins the pieces of a split disk image back into it; false when that failed (its message shown,
    /// the pieces kept).
    bool joinDisk(const QString &diskPath);

private:
    void drivesReady(RunningDrives &drives) override;
    void driveChanged(Medium medium) override;
    void drivesGone() override;
    /// Follows what the emulator says a drive holds; an image of the launch that is in no drive any more
    /// is put back.
    void followDrive(Medium medium);
    void putBackLeftImages();
    void putBackFromDrive(const QString &image);
    void putBack(const QString &mediaPath, bool back);
    QString mediaPathOf(const QString &image) const;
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
    /// The launch's own media put back during the run already (they left their drive).
    std::array<bool, media.size()> m_putBackDuringRun{};
    /// A medium staged during the run: its media path, its staged path, whether it is written back, and
    /// whether it was put back already.
    struct ExtraMedium
    {
        QString mediaPath;
        QString path;
        bool writtenBack = false;
        bool putBack = false;
    };
    std::vector<ExtraMedium> m_extraMedia;
    /// The running emulator's drives, while they can be changed; what each held when last looked at.
    RunningDrives *m_drives = nullptr;
    std::array<QString, 3> m_driveContents;
    /// A change of the launch's own is being made.
    bool m_changing = false;
    /// Images that left the drives and wait for their put-back; one put-back runs at a time.
    std::vector<QString> m_leftDrives;
    bool m_puttingBack = false;
    RunLog m_log;
    /// The head as the runner shows it (openMSX: its command line).
    QString m_shownHead;
};

} // namespace launch
