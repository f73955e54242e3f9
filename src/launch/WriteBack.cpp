#include "launch/WriteBack.h"

#include "archive/StaleTemporaries.h"

#include "core/Sjis.h"
#include "platform/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace archive {

namespace {

using Result = CopyWriteBack::Result;

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray piece = fa.read(1 << 20);
        if (piece.isEmpty() || piece != fb.read(piece.size()))
            return false;
    }
    return fb.atEnd();
}

// True when the archive's member already holds exactly the copy. The member is taken out into a folder
// of its own outside the staging folder and compared byte for byte.
bool archiveHoldsCopy(const StagedCopy &copy, const ArchiveBackend &backend)
{
    const QTemporaryDir check;
    if (!check.isValid())
        return false;
    const QString dir = check.path() + QLatin1Char('/');
    return backend.extract(copy.member, dir).ok &&
           sameBytes(dir + sjis::fileSystemName(backend.memberName(copy.member)), copy.path());
}

// Whether the archive open as `fd` is still the one its path names.
bool sameFile(int fd, const QString &path)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return fd >= 0 && ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

QString memberText(const QString &archivePath, const QString &member)
{
    return QDir::toNativeSeparators(archivePath) + QLatin1Char('*') + member;
}

} // namespace

CopyWriteBack writeCopyBack(const StagedCopy &copy, const ArchiveBackend &backend)
{
    CopyWriteBack outcome;
    // Files that killed launchers' write-backs left beside the archive go, whether or not this one writes.
    removeStaleTemporaries(QFileInfo(copy.archivePath).absolutePath());
    const QFileInfo copyFile(copy.path());
    if (!copyFile.exists() && !copyFile.isSymLink()) {
        outcome.result = Result::Gone;
        return outcome;
    }
    // Two launchers writing back into one archive take turns: the check below and the write-back are one
    // step for them. Each write-back replaces the archive by a new file, so the one that waited finds
    // the archive changed and keeps its copy instead of writing over the other's save.
    const platform::UniqueFd turn(platform::retryInterrupted(
        [&] { return ::open(QFile::encodeName(copy.archivePath).constData(), O_RDONLY | O_CLOEXEC); }));
    if (turn.valid())
        platform::retryInterrupted([&] { return ::flock(turn.get(), LOCK_EX); });
    const ArchiveState now = ArchiveState::of(copy.archivePath);
    if (!now.exists) {
        outcome.result = Result::ArchiveMissing;
        return outcome;
    }
    if (!QFileInfo(copy.archivePath).permission(QFileDevice::WriteOwner)) {
        outcome.result = Result::ReadOnly;
        outcome.reason = backend.readOnlyReason();
        return outcome;
    }
    if (now != copy.archive || !sameFile(turn.get(), copy.archivePath)) {
        outcome.result = archiveHoldsCopy(copy, backend) ? Result::WrittenBack : Result::ArchiveChanged;
        return outcome;
    }
    outcome.wrote = true;
    const BackendResult written = backend.writeBack(copy.member, copy.dir);
    outcome.result = written.ok ? Result::WrittenBack : Result::Failed;
    outcome.reason = written.reason;
    return outcome;
}

QString writeBackFailureMessage(const QString &copyPath)
{
    return QStringLiteral("圧縮に失敗しました。書庫は更新されていない可能性があります。\n") +
           QDir::toNativeSeparators(copyPath);
}

QString keptCopyMessage(const CopyWriteBack &outcome, const QString &archivePath, const QString &member,
                        const QString &copyPath)
{
    QString text;
    switch (outcome.result) {
    case Result::ArchiveChanged:
        return QStringLiteral("書庫が前回の起動の後に変更されているため、書き戻しませんでした。"
                              "イメージは次の場所に残してあります。\n") +
               memberText(archivePath, member) + QLatin1Char('\n') + QDir::toNativeSeparators(copyPath);
    case Result::ArchiveMissing:
        return QStringLiteral("書庫が見つからないため、書き戻しませんでした。"
                              "イメージは次の場所に残してあります。\n") +
               memberText(archivePath, member) + QLatin1Char('\n') + QDir::toNativeSeparators(copyPath);
    case Result::ReadOnly:
    case Result::Failed:
        text = writeBackFailureMessage(copyPath);
        return outcome.reason.isEmpty() ? text : outcome.reason + QLatin1Char('\n') + text;
    default:
        return QString();
    }
}

} // namespace archive
