#pragma once

#include "launch/LaunchJournal.h"
#include "launch/Staging.h"

#include <QString>

#include <vector>

/// What is done with a journal whose launcher is gone: its copies and pieces hold what the emulator
/// saved after the launcher stopped watching. Nothing here shows a window; each action says what
/// became of every medium, and the caller shows it.
namespace archive {

struct RecoveryOutcome
{
    enum class Kind { Copy, Pieces, Journal };
    enum class Result {
        WrittenBack,     ///< the archive holds the copy; the copy is deleted
        Joined,          ///< the image holds the pieces; they are deleted
        Discarded,       ///< deleted, nothing written back
        Gone,            ///< nothing of it was left to handle
        Kept,            ///< left as it was, on the user's word
        ArchiveChanged,  ///< kept: the archive was written by someone else since the extraction
        ArchiveMissing,  ///< kept: the archive is no longer there
        ReadOnly,        ///< kept: the archive is marked read-only
        WriteBackFailed, ///< kept: the archive library did not take the copy
        JoinFailed,      ///< kept: the pieces could not be joined (for a copy: its pieces were not)
        RemoveFailed,    ///< the file could not be deleted (after its write-back, when asked for one)
    };

    Kind kind = Kind::Copy;
    Result result = Result::Kept;
    QString archivePath; ///< a copy's archive
    QString member;      ///< a copy's member
    QString path;        ///< a copy's staged path, the image of pieces, or the journal file
    QString folder;      ///< the folder of pieces
    QString reason;      ///< the back end's reason for a failed write-back, when it gives one
};

struct RecoveryReport
{
    std::vector<RecoveryOutcome> outcomes;
    bool journalRemoved = false; ///< false: the journal stays, naming what was kept
};

/// Joins the pieces back into their images, then writes each copy back into its archive with the
/// checks of a normal write-back (archive owner-writable and unchanged in size and modification time
/// since the extraction). A copy that cannot go back is kept; so is a copy whose pieces could not be
/// joined. The journal is then rewritten to name only what was kept, or removed when nothing was.
/// Without `unlha` the commands go to the archive library with no window.
RecoveryReport recoverByWritingBack(const Journal &journal, Staging::Command unlha = {});

/// Changes nothing: the copies, the pieces and the journal stay, so the question comes again.
RecoveryReport recoverByKeeping(const Journal &journal);

/// Deletes the copies and the pieces, writing nothing back, and the journal.
RecoveryReport recoverByDiscarding(const Journal &journal);

/// What becomes of a journal that cannot be acted on: with `discard`, the journal file goes (and nothing
/// it names); otherwise it stays. Its copies are never touched.
RecoveryReport settleUnreadable(const UnreadableJournal &journal, bool discard, bool told);

/// The question at start-up, naming each archive and member (and each plain image whose pieces were
/// not joined) that the journals leave, then each journal that cannot be acted on, with what could be
/// read of it.
QString recoveryQuestion(const std::vector<Journal> &journals);
QString recoveryQuestion(const std::vector<Journal> &journals, const std::vector<UnreadableJournal> &unreadable);

/// Told at start-up for journals whose launcher is gone while its emulator still runs: their copies are
/// recovered once it has ended.
QString emulatorStillRunningMessage(const std::vector<Journal> &journals);
QString recoveryWriteBackButton();
QString recoveryKeepButton();
QString recoveryDiscardButton();
/// Asked before discarding: what the user loses.
QString recoveryDiscardConfirmation();

/// What the user must be told after an action: each copy or set of pieces kept against the user's
/// choice, with where it lies. Empty when everything went as asked.
QString recoveryReportMessage(const RecoveryReport &report);

} // namespace archive
