#include "launch/Staging.h"

#include "platform/PathIdentity.h"

#include "archive/StaleTemporaries.h"
#include "platform/FileDescriptor.h"

#include "archive/ArchiveLibrary.h"
#include "archive/LzhBackend.h"
#include "archive/MediaPath.h"
#include "core/Sjis.h"
#include "launch/WriteBack.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace archive {

namespace {

// Removes the empty folders that a member's folder part made inside `dir`, deepest first.
void removeMemberFolders(const QString &dir, const QString &member)
{
    QString folder = QFileInfo(member).path();
    while (!folder.isEmpty() && folder != QLatin1String(".")) {
        if (!QDir().rmdir(dir + folder))
            return;
        folder = QFileInfo(folder).path();
    }
}

// A member name that stays inside the folder it is extracted to: relative, with no ".." part.
bool staysInside(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

QString extractionFailureMessage()
{
    return QStringLiteral("解凍に失敗しました。エミュレーターの起動は中止します");
}

QString withReason(const QString &reason, const QString &message)
{
    return reason.isEmpty() ? message : reason + QLatin1Char('\n') + message;
}

QString leftOverMessage()
{
    return QStringLiteral("テンポラリにイメージが残っている可能性があります。");
}

// A new folder of a copy's own inside `tempdir`: made by this call, so no one else's files are in it.
QString makeOwnFolder(const QString &tempdir)
{
    QByteArray name = QFile::encodeName(tempdir) + "stage-XXXXXX";
    if (!::mkdtemp(name.data()))
        return QString();
    return QFile::decodeName(name) + platform::pathSeparator();
}

} // namespace

ArchiveState ArchiveState::of(const QString &archivePath)
{
    ArchiveState state;
    const QFileInfo info(archivePath);
    if (!info.isFile())
        return state;
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(info.filesystemFilePath(), error);
    if (error)
        return state;
    state.exists = true;
    state.size = info.size();
    state.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return state;
}

Staging::Staging(const QString &tempdir, Command unlha)
    : m_tempdir(tempdir)
    , m_unlha(std::move(unlha))
{
    if (!m_unlha)
        m_unlha = [](const QString &command) { return runCommand(nullptr, command); };
}

QString Staging::failureMarker()
{
    return QStringLiteral("<>");
}

QString Staging::extractCommand(const QString &archivePath, const QString &dir, const QString &member)
{
    return LzhBackend::extractCommand(archivePath, dir, member);
}

QString Staging::writeBackCommand(const QString &archivePath, const QString &dir, const QString &member)
{
    return LzhBackend::writeBackCommand(archivePath, dir, member);
}

QString Staging::memberKey(const QString &member)
{
    return LzhBackend::keyOf(member);
}

QString Staging::keyOf(const QString &archivePath)
{
    return platform::archiveKey(archivePath);
}

int Staging::find(const QString &archiveKey, const QString &member) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if (entry.copy.archiveKey == archiveKey && entry.copy.memberKey == entry.backend->memberKey(member))
            return static_cast<int>(i);
    }
    return -1;
}

int Staging::findStaged(const QString &mediaPath) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].mediaPaths.contains(mediaPath))
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<StagedCopy> Staging::copies() const
{
    std::vector<StagedCopy> copies;
    for (const Entry &entry : m_entries)
        copies.push_back(entry.copy);
    return copies;
}

bool Staging::pathInUse(const QString &path) const
{
    const QString key = platform::cleanAbsolute(path);
    if (m_plainPaths.contains(key))
        return true;
    for (const Entry &entry : m_entries) {
        if (platform::cleanAbsolute(entry.copy.path()) == key)
            return true;
    }
    return false;
}

// Takes the usual place, `tempdir` + member, by creating its name exclusively: an empty file the
// extraction then replaces. False when the name is taken (by a medium of this launch, another launcher's
// copy, a kept copy) or cannot be made; the folders made for it go again then.
bool Staging::claimUsualPlace(StagedCopy &copy, const ArchiveBackend &backend)
{
    const QString name = backend.memberName(copy.member);
    if (!staysInside(name) || pathInUse(copy.path()))
        return false;
    const QString folder = QFileInfo(copy.path()).path();
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray path = QFile::encodeName(copy.path());
    const int fd = platform::retryInterrupted(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
    if (fd < 0) {
        removeMemberFolders(copy.dir, copy.member);
        return false;
    }
    ::close(fd);
    return true;
}

Staging::Staged Staging::stage(const QString &mediaPath, const QString &failureMessage)
{
    QString archivePath;
    if (media::FindLZH(mediaPath, archivePath) == 0) {
        if (!mediaPath.isEmpty())
            m_plainPaths << platform::cleanAbsolute(mediaPath);
        return Staged{mediaPath, {}};
    }
    const QString member = media::memberPart(mediaPath);
    const QString key = keyOf(archivePath);
    if (const int shared = find(key, member); shared >= 0) {
        ++m_entries[shared].users;
        m_entries[shared].mediaPaths << mediaPath;
        return Staged{m_entries[shared].copy.path(), {}};
    }

    StagedCopy copy;
    copy.archiveKey = key;
    // Absolute: the current folder changes during the launch.
    copy.archivePath = platform::cleanAbsolute(archivePath);
    const std::shared_ptr<ArchiveBackend> backend = backendFor(copy.archivePath, m_unlha);
    copy.member = backend->memberName(member);
    copy.memberKey = backend->memberKey(member);
    copy.dir = m_tempdir;
    // Files that killed launchers' write-backs left beside the archive go.
    removeStaleTemporaries(QFileInfo(copy.archivePath).absolutePath());
    // Taken before the extraction: a change made while the member is read out counts as a change too.
    copy.archive = ArchiveState::of(copy.archivePath);
    bool placed = claimUsualPlace(copy, *backend);
    if (!placed) {
        // Without a folder of its own the copy has no place. The usual place belongs to someone else
        // then: nothing may be removed on this failure.
        const QString own = makeOwnFolder(m_tempdir);
        placed = !own.isEmpty();
        if (placed) {
            copy.dir = own;
            copy.ownDir = true;
        }
    }
    if (placed)
        removeStaleTemporaries(copy.dir);
    const BackendResult extracted = placed ? backend->extract(member, copy.dir) : BackendResult{};
    if (!extracted.ok) {
        // Nothing of the failed member stays behind: its place was claimed (or its folder made) for it.
        if (copy.ownDir) {
            QDir(copy.dir).removeRecursively();
        } else if (placed) {
            QFile::remove(copy.path());
            removeMemberFolders(copy.dir, copy.member);
        }
        return Staged{
            failureMarker(),
            withReason(extracted.reason, failureMessage.isEmpty() ? extractionFailureMessage() : failureMessage)};
    }
    m_entries.push_back(Entry{copy, backend, 1, false, false, {mediaPath}});
    return Staged{copy.path(), {}};
}

QStringList Staging::writeBack(const QString &mediaPath, bool controlHeld)
{
    if (controlHeld)
        return discard(mediaPath);
    return release(mediaPath, Release::WriteBack);
}

QStringList Staging::discard(const QString &mediaPath)
{
    return release(mediaPath, Release::Delete);
}

void Staging::keep(const QString &mediaPath)
{
    // Keeping a copy neither writes nor deletes anything, so there is nothing to tell.
    release(mediaPath, Release::Keep);
}

QStringList Staging::release(const QString &mediaPath, Release how)
{
    QString archivePath;
    if (media::FindLZH(mediaPath, archivePath) == 0)
        return {};
    const QString member = media::memberPart(mediaPath);
    int i = findStaged(mediaPath);
    if (i < 0)
        i = find(keyOf(archivePath), member);
    if (i < 0) {
        if (how == Release::Keep)
            return {};
        StagedCopy copy;
        copy.archivePath = platform::cleanAbsolute(archivePath);
        const std::unique_ptr<ArchiveBackend> backend = backendFor(copy.archivePath, m_unlha);
        copy.member = backend->memberName(member);
        copy.dir = m_tempdir;
        copy.archive = ArchiveState::of(copy.archivePath);
        return finish(copy, *backend, how == Release::WriteBack);
    }
    Entry &entry = m_entries[i];
    entry.writeBack = entry.writeBack || how == Release::WriteBack;
    entry.kept = entry.kept || how == Release::Keep;
    entry.mediaPaths.removeOne(mediaPath);
    if (--entry.users > 0)
        return {};
    const Entry done = entry;
    m_entries.erase(m_entries.begin() + i);
    if (done.kept)
        return {};
    return finish(done.copy, *done.backend, done.writeBack);
}

QStringList Staging::finish(const StagedCopy &copy, const ArchiveBackend &backend, bool writeBack)
{
    if (writeBack) {
        // On a failure the archive may not hold the emulator's changes: the copy is all the user has of them.
        const CopyWriteBack outcome = writeCopyBack(copy, backend);
        if (outcome.result == CopyWriteBack::Result::Gone)
            return {writeBackFailureMessage(copy.path())};
        if (outcome.result != CopyWriteBack::Result::WrittenBack)
            return {keptCopyMessage(outcome, copy.archivePath, copy.member, copy.path())};
        // This change of the archive is ours: the other copies taken from it may still go back.
        if (outcome.wrote) {
            const QString key = keyOf(copy.archivePath);
            const ArchiveState now = ArchiveState::of(copy.archivePath);
            for (Entry &other : m_entries) {
                if (other.copy.archiveKey == key)
                    other.copy.archive = now;
            }
        }
    }
    if (!removeCopy(copy))
        return {leftOverMessage()};
    return {};
}

bool Staging::removeCopy(const StagedCopy &copy)
{
    if (!QFile::remove(copy.path()))
        return false;
    removeMemberFolders(copy.dir, copy.member);
    if (copy.ownDir)
        QDir().rmdir(copy.dir);
    return true;
}

QStringList Staging::abandon()
{
    const std::vector<Entry> entries = std::move(m_entries);
    m_entries.clear();
    m_plainPaths.clear();
    QStringList messages;
    for (const Entry &entry : entries) {
        if (!removeCopy(entry.copy))
            messages << leftOverMessage();
    }
    return messages;
}

} // namespace archive
