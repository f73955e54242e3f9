/*
 * Settles what a journal still names once its launcher is gone, either by writing back, by keeping
 * or by discarding. Writing back runs in a fixed order: split images are joined first, then each
 * copy goes into its archive, because a copy may itself be an image whose pieces hold the newer
 * data. Each step yields an outcome for the report, and entries that still need care are gathered
 * and handed to settle, which rewrites or removes the journal. The text functions at the end turn
 * journals and reports into messages for the caller to show.
 */
#include "launch/Recovery.h"

#include "archive/ArchiveBackend.h"
#include "archive/ArchiveLibrary.h"
#include "core/DiskSplit.h"
#include "core/Sjis.h"
#include "launch/WriteBack.h"
#include "platform/PathIdentity.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace archive {

namespace {

using Result = RecoveryOutcome::Result;

// Decides whether a copy's entry stays in the journal after a write-back attempt. RemoveFailed is
// not among these results: there the archive already holds the copy, so naming it again would only
// repeat a finished write-back. The user still hears of the leftover file through the report.
bool isLeft(Result result)
{
    switch (result) {
    case Result::Kept:
    case Result::ArchiveChanged:
    case Result::ArchiveMissing:
    case Result::ReadOnly:
    case Result::WriteBackFailed:
    case Result::JoinFailed:
        return true;
    default:
        return false;
    }
}

// The reason stays empty here; recoverByWritingBack fills it in afterwards.
RecoveryOutcome outcomeOf(const JournalCopy &item, Result result)
{
    RecoveryOutcome outcome;
    outcome.kind = RecoveryOutcome::Kind::Copy;
    outcome.result = result;
    outcome.archivePath = item.copy.archivePath;
    outcome.member = item.copy.member;
    outcome.path = item.path();
    return outcome;
}

RecoveryOutcome outcomeOf(const JournalPieces &item, Result result)
{
    RecoveryOutcome outcome;
    outcome.kind = RecoveryOutcome::Kind::Pieces;
    outcome.result = result;
    outcome.path = item.image;
    outcome.folder = item.folder;
    return outcome;
}

// Deletes a copy with the folders its member's folder part and its own folder made. Gone when there
// was no copy to delete.
Result removeCopy(const StagedCopy &copy, Result done)
{
    const QString path = copy.path();
    // QFileInfo::exists follows links, so a link whose target is missing counts as absent. The
    // isSymLink test catches that case, and the link itself is then deleted.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        // Nothing to delete; an empty folder of its own may still be there.
    } else if (!QFile::remove(path)) {
        return Result::RemoveFailed;
    }
    // Walks up from the innermost folder: for a member a/b/x.dsk it tries a/b, then a, and ends at
    // ".". rmdir removes only empty folders, so the first one that still holds something ends the
    // walk and other files there survive.
    QString folder = QFileInfo(sjis::fileSystemName(copy.member)).path();
    while (!folder.isEmpty() && folder != QLatin1String(".") && QDir().rmdir(copy.dir + folder))
        folder = QFileInfo(folder).path();
    if (copy.ownDir)
        QDir().rmdir(copy.dir);
    return done;
}

// Carries on after a failed deletion so that as many pieces as possible go. A piece already
// missing counts as removed, which lets a partly finished deletion be repeated.
bool removePieces(const JournalPieces &item)
{
    bool removed = true;
    for (const QString &piece : item.pieces) {
        if (QFileInfo::exists(piece) && !QFile::remove(piece))
            removed = false;
    }
    // The folder goes only when it was made for these pieces, and rmdir leaves it in place while a
    // piece remains in it.
    if (item.ownFolder)
        QDir().rmdir(item.folder);
    return removed;
}

// Full size for each piece but the last, which holds the rest. Were pieceSize 100, an image of 250
// would give 100, 100 and, for k = 2, min(100, 250 - 200) = 50.
qint64 expectedPieceSize(qsizetype k, qint64 imageSize)
{
    return std::min(DiskPieces::pieceSize, imageSize - k * DiskPieces::pieceSize);
}

// Checks number and sizes before anything is written. The count is rounded up: with a pieceSize of
// 100, an image of 250 needs (250 + 99) / 100 = 3 pieces. An image no larger than one piece is
// refused, since such an image is not split in the first place.
bool piecesIntact(const JournalPieces &item)
{
    const qint64 count = (item.size + DiskPieces::pieceSize - 1) / DiskPieces::pieceSize;
    if (item.size <= DiskPieces::pieceSize || count != item.pieces.size())
        return false;
    for (qsizetype k = 0; k < item.pieces.size(); ++k) {
        const QFileInfo info(item.pieces.at(k));
        if (!info.isFile() || info.size() != expectedPieceSize(k, item.size))
            return false;
    }
    return true;
}

// A single read may return less than asked for, so it loops until the length is reached. An error
// or an early end of file gives false, and the buffer's content is then not to be used.
bool readFully(QFile &file, QByteArray &buffer, qint64 length)
{
    buffer.resize(length);
    qint64 done = 0;
    while (done < length) {
        const qint64 n = file.read(buffer.data() + done, length - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The image as the pieces hold it: written to a new file beside the image, flushed to the disk, and put
// in its place when complete.
bool joinBeside(const JournalPieces &item)
{
    // QSaveFile writes to a temporary file and replaces the image only in commit. Until then the
    // old image is untouched, so a failure at any step before it leaves image and pieces as they
    // were for another attempt.
    QSaveFile out(item.image);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    QByteArray buffer;
    for (qsizetype k = 0; k < item.pieces.size(); ++k) {
        QFile piece(item.pieces.at(k));
        const qint64 n = expectedPieceSize(k, item.size);
        // atEnd rejects a piece that has grown beyond its expected size since piecesIntact looked
        // at it; its surplus would otherwise be dropped silently.
        if (!piece.open(QIODevice::ReadOnly) || !readFully(piece, buffer, n) || !piece.atEnd() ||
            out.write(buffer) != n) {
            out.cancelWriting();
            return false;
        }
    }
    // The data must reach the disk before commit renames the file, because the pieces are deleted
    // right after a successful join and would no longer be there to repeat it.
    if (!platform::syncToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// Whether the image already holds every piece still there: the launcher died while it deleted the
// pieces after a join.
bool imageHoldsPieces(const JournalPieces &item)
{
    // Missing pieces are skipped, as they were deleted after the join; one remaining piece that
    // differs from its place in the image is enough for false. The size must match the recorded
    // one, or the piece offsets would mean nothing.
    QFile image(item.image);
    if (image.size() != item.size || !image.open(QIODevice::ReadOnly))
        return false;
    QByteArray inImage;
    QByteArray inPiece;
    for (qsizetype k = 0; k < item.pieces.size(); ++k) {
        QFile piece(item.pieces.at(k));
        if (!piece.exists())
            continue;
        const qint64 n = expectedPieceSize(k, item.size);
        // The piece's size is compared before it is read, so a length that does not fit the
        // recorded image size, even a negative one, never reaches the buffer.
        if (!piece.open(QIODevice::ReadOnly) || piece.size() != n || !readFully(piece, inPiece, n) ||
            !image.seek(k * DiskPieces::pieceSize) || !readFully(image, inImage, n) || inImage != inPiece)
            return false;
    }
    return true;
}

// Gone means no piece exists any more; the image is then taken as it stands, and a copy at that
// path goes on to its normal write-back. JoinFailed leaves the pieces in place.
Result join(const JournalPieces &item)
{
    const bool anyLeft = std::any_of(item.pieces.cbegin(), item.pieces.cend(),
                                     [](const QString &piece) { return QFileInfo::exists(piece); });
    if (!anyLeft) {
        if (item.ownFolder)
            QDir().rmdir(item.folder);
        return Result::Gone;
    }
    const QFileInfo image(item.image);
    // The image must still have the recorded size and be writable by its owner. QSaveFile replaces
    // the file rather than writing into it, so these conditions are tested here beforehand.
    const bool joinable = image.isFile() && image.permission(QFileDevice::WriteOwner) && image.size() == item.size;
    // With a full set of pieces the join is simply made again, even if it had been completed
    // before, since the result is the same. Only an incomplete set or an unsuitable image leads to
    // the comparison, which accepts pieces the image already contains.
    if ((joinable && piecesIntact(item)) ? joinBeside(item) : imageHoldsPieces(item)) {
        removePieces(item);
        return Result::Joined;
    }
    return Result::JoinFailed;
}

// The checks of a normal write-back, then the back end's write-back. `wrote` tells whether this call
// changed the archive.
Result writeBack(const StagedCopy &copy, const Staging::Command &unlha, bool &wrote, QString &reason)
{
    // WrittenBack alone does not say that the archive was touched: the copy may have been found in
    // it already. The caller needs `wrote` to tell these cases apart.
    const CopyWriteBack outcome = writeCopyBack(copy, *backendFor(copy.archivePath, unlha));
    wrote = outcome.wrote;
    reason = outcome.reason;
    switch (outcome.result) {
    case CopyWriteBack::Result::WrittenBack:
        return Result::WrittenBack;
    case CopyWriteBack::Result::Gone:
        return Result::Gone;
    case CopyWriteBack::Result::ReadOnly:
        return Result::ReadOnly;
    case CopyWriteBack::Result::ArchiveMissing:
        return Result::ArchiveMissing;
    case CopyWriteBack::Result::ArchiveChanged:
        return Result::ArchiveChanged;
    case CopyWriteBack::Result::Failed:
        break;
    }
    return Result::WriteBackFailed;
}

// Rewrites the journal to name only what is left, or removes it when nothing is.
bool settle(const Journal &journal, const std::vector<JournalCopy> &copies, const std::vector<JournalPieces> &pieces)
{
    if (copies.empty() && pieces.empty()) {
        QFile::remove(journal.file);
        // Asks whether the file is there instead of trusting the result of remove, so a journal
        // that had already vanished counts as removed.
        return !QFileInfo::exists(journal.file);
    }
    Journal left = journal;
    left.copies = copies;
    left.pieces = pieces;
    writeJournalFile(journal.file, left);
    return false;
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

RecoveryReport recoverByWritingBack(const Journal &journal, Staging::Command unlha)
{
    if (!unlha)
        unlha = [](const QString &command) { return runCommand(nullptr, command); };
    RecoveryReport report;
    std::vector<JournalPieces> piecesLeft;
    QStringList unjoined;
    for (const JournalPieces &item : journal.pieces) {
        const Result result = join(item);
        report.outcomes.push_back(outcomeOf(item, result));
        if (result == Result::JoinFailed) {
            piecesLeft.push_back(item);
            // Paths are brought to one form so that the image of the pieces and the path of a copy
            // match even when written differently.
            unjoined << platform::cleanAbsolute(item.image);
        }
    }

    // Worked on as a local list because the archive states in it are updated below. The copies
    // kept are taken from this list, so the rewritten journal carries the updated states too.
    std::vector<JournalCopy> copies = journal.copies;
    std::vector<JournalCopy> copiesLeft;
    for (size_t i = 0; i < copies.size(); ++i) {
        const StagedCopy &copy = copies[i].copy;
        // A copy whose pieces are not in it does not hold the emulator's work.
        bool wrote = false;
        QString reason;
        Result result = unjoined.contains(platform::cleanAbsolute(copy.path())) ? Result::JoinFailed
                                                                                : writeBack(copy, unlha, wrote, reason);
        if (result == Result::WrittenBack) {
            // A change of the archive made here is ours: the other copies taken from it may still go back.
            // (One found already holding its copy says nothing of the archive's other members.)
            const QString key = platform::archiveKey(copy.archivePath);
            // Example: two copies come from one archive. Writing the first changes the archive's
            // size or time, and against its old recorded state the second would be refused as
            // ArchiveChanged. Giving the later entries the state read now prevents that. Without a
            // write of our own the old state must stand, or a change made by someone else would go
            // unnoticed.
            const ArchiveState now = ArchiveState::of(copy.archivePath);
            for (size_t j = i + 1; wrote && j < copies.size(); ++j) {
                if (platform::archiveKey(copies[j].copy.archivePath) == key)
                    copies[j].copy.archive = now;
            }
            // From here the result can become RemoveFailed, which drops the entry from the journal
            // but is still reported.
            result = removeCopy(copy, Result::WrittenBack);
        } else if (result == Result::Gone) {
            // Only clears away empty folders the copy may have left; the outcome stays Gone.
            removeCopy(copy, Result::Gone);
        }
        report.outcomes.push_back(outcomeOf(copies[i], result));
        report.outcomes.back().reason = reason;
        if (isLeft(result))
            copiesLeft.push_back(copies[i]);
    }
    report.journalRemoved = settle(journal, copiesLeft, piecesLeft);
    return report;
}

// journalRemoved keeps its default of false, as the journal file is not touched.
RecoveryReport recoverByKeeping(const Journal &journal)
{
    RecoveryReport report;
    for (const JournalPieces &item : journal.pieces)
        report.outcomes.push_back(outcomeOf(item, Result::Kept));
    for (const JournalCopy &item : journal.copies)
        report.outcomes.push_back(outcomeOf(item, Result::Kept));
    return report;
}

RecoveryReport recoverByDiscarding(const Journal &journal)
{
    RecoveryReport report;
    std::vector<JournalPieces> piecesLeft;
    for (const JournalPieces &item : journal.pieces) {
        // Looked up before the deletion, since afterwards Discarded and Gone could not be told
        // apart.
        const bool any = std::any_of(item.pieces.cbegin(), item.pieces.cend(),
                                     [](const QString &piece) { return QFileInfo::exists(piece); });
        const Result result = removePieces(item) ? (any ? Result::Discarded : Result::Gone) : Result::RemoveFailed;
        report.outcomes.push_back(outcomeOf(item, result));
        // Unlike after a write-back, a file that could not be deleted stays in the journal here,
        // so the next recovery asks about it again.
        if (result == Result::RemoveFailed)
            piecesLeft.push_back(item);
    }
    std::vector<JournalCopy> copiesLeft;
    for (const JournalCopy &item : journal.copies) {
        const bool existed = QFileInfo::exists(item.path());
        const Result result = removeCopy(item.copy, existed ? Result::Discarded : Result::Gone);
        report.outcomes.push_back(outcomeOf(item, result));
        if (result == Result::RemoveFailed)
            copiesLeft.push_back(item);
    }
    report.journalRemoved = settle(journal, copiesLeft, piecesLeft);
    return report;
}

// `told` matters only when the journal is kept. It selects WriteBackFailed, for which
// recoveryReportMessage has a text, while Kept produces none.
RecoveryReport settleUnreadable(const UnreadableJournal &journal, bool discard, bool told)
{
    RecoveryReport report;
    RecoveryOutcome outcome;
    outcome.kind = RecoveryOutcome::Kind::Journal;
    outcome.path = journal.file;
    if (discard) {
        outcome.result =
            QFile::remove(journal.file) || !QFileInfo::exists(journal.file) ? Result::Discarded : Result::RemoveFailed;
        report.journalRemoved = outcome.result == Result::Discarded;
    } else {
        // Kept against the user's wish to write back: said so. Kept on the user's word: the question is enough.
        outcome.result = told ? Result::WriteBackFailed : Result::Kept;
    }
    report.outcomes.push_back(outcome);
    return report;
}

namespace {

// Each entry starts with a line break, so the list can follow a heading directly. A copy appears
// as archive*member. Pieces are listed by their image only when no copy in the same journal has
// that path, so a split copy is not named twice.
QString listedCopies(const std::vector<Journal> &journals)
{
    QString text;
    for (const Journal &journal : journals) {
        QStringList copyPaths;
        for (const JournalCopy &item : journal.copies) {
            text += QLatin1Char('\n') + nativePath(item.copy.archivePath) + QLatin1Char('*') + item.copy.member;
            copyPaths << platform::cleanAbsolute(item.path());
        }
        for (const JournalPieces &item : journal.pieces) {
            if (!copyPaths.contains(platform::cleanAbsolute(item.image)))
                text += QLatin1Char('\n') + nativePath(item.image);
        }
    }
    return text;
}

} // namespace

QString emulatorStillRunningMessage(const std::vector<Journal> &journals)
{
    return QStringLiteral("前回の起動のエミュレーターがまだ動いています。終了後に書き戻します。\n") +
           listedCopies(journals);
}

// The journals' list comes first, then a block for each unreadable one with its file, the refused
// paths and its raw text, so the user can see what would be lost with the record.
QString recoveryQuestion(const std::vector<Journal> &journals, const std::vector<UnreadableJournal> &unreadable)
{
    QString text = recoveryQuestion(journals);
    for (const UnreadableJournal &journal : unreadable) {
        text += QStringLiteral("\n\n次の記録は読めないか一時フォルダーの外を指しているため、使いません"
                               "（破棄すると記録だけを削除します）。\n") +
                nativePath(journal.file);
        for (const QString &path : journal.refused)
            text += QStringLiteral("\n対象外: ") + nativePath(path);
        text += QStringLiteral("\n内容:\n") + journal.text;
    }
    return text;
}

QString recoveryQuestion(const std::vector<Journal> &journals)
{
    // The pieces of a copy are named by the copy; those of a plain image by the image.
    return QStringLiteral("前回の起動で書き戻されなかったファイルがあります。\n") + listedCopies(journals);
}

QString recoveryWriteBackButton()
{
    return QStringLiteral("書き戻す");
}

QString recoveryKeepButton()
{
    return QStringLiteral("残しておく");
}

QString recoveryDiscardButton()
{
    return QStringLiteral("破棄する");
}

QString recoveryDiscardConfirmation()
{
    return QStringLiteral("書き戻されなかったファイルを削除します。前回の起動でエミュレーターが保存した内容は"
                          "失われ、元に戻せません。\nよろしいですか？");
}

// Outcomes that went as asked, Kept among them, fall to the default branch and add nothing, so the
// result is empty when there is nothing to tell.
QString recoveryReportMessage(const RecoveryReport &report)
{
    QStringList paragraphs;
    for (const RecoveryOutcome &outcome : report.outcomes) {
        switch (outcome.result) {
        case Result::ArchiveChanged:
        case Result::ArchiveMissing:
        case Result::ReadOnly:
        case Result::WriteBackFailed: {
            if (outcome.kind == RecoveryOutcome::Kind::Journal) {
                paragraphs << QStringLiteral("次の記録は使えないため、書き戻さずに残してあります。\n") +
                                  nativePath(outcome.path);
                break;
            }
            CopyWriteBack kept;
            // Translated back into the write-back's own result type so that keptCopyMessage can
            // supply the wording. ReadOnly and WriteBackFailed both go in as Failed, with the
            // reason passed along.
            kept.result = outcome.result == Result::ArchiveChanged   ? CopyWriteBack::Result::ArchiveChanged
                          : outcome.result == Result::ArchiveMissing ? CopyWriteBack::Result::ArchiveMissing
                                                                     : CopyWriteBack::Result::Failed;
            kept.reason = outcome.reason;
            paragraphs << keptCopyMessage(kept, outcome.archivePath, outcome.member, outcome.path);
            break;
        }
        case Result::JoinFailed:
            // A copy kept for its pieces is named by the pieces' message.
            if (outcome.kind == RecoveryOutcome::Kind::Pieces)
                paragraphs << DiskPieces::joinFailureMessage(outcome.path, outcome.folder);
            break;
        case Result::RemoveFailed:
            paragraphs << QStringLiteral("テンポラリにイメージが残っている可能性があります。\n") +
                              nativePath(outcome.path);
            break;
        default:
            break;
        }
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace archive
