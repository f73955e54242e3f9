#include "launch/Staging.h"

#include "platform/PathIdentity.h"

#include "archive/ArchiveLibrary.h"
#include "archive/MediaPath.h"
#include "archive/zip/ZipArchive.h"
#include "core/Sjis.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>

namespace archive {

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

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

QString writeBackFailureMessage(const StagedCopy &copy)
{
    return QStringLiteral("圧縮に失敗しました。書庫は更新されていない可能性があります。\n") +
           QDir::toNativeSeparators(copy.path());
}

QString extractionFailureMessage()
{
    return QStringLiteral("解凍に失敗しました。エミュレーターの起動は中止します");
}

// A ZIP refusal that the usual message does not explain (encryption, size, multi-part) goes first.
QString withZipReason(zip::Error error, const QString &message)
{
    const QString reason = zip::message(error);
    return reason.isEmpty() ? message : reason + QLatin1Char('\n') + message;
}

// A ZIP member's name with '/' between folders, as the ZIP back end extracts it.
QString zipName(const QString &member)
{
    QString name = member;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// A ZIP member's name as the ZIP back end finds members: '/' between folders, ASCII letters in lower case.
QString zipMemberKey(const QString &member)
{
    QString key = zipName(member);
    for (QChar &c : key) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() - 'A' + 'a');
    }
    return key;
}

QString leftOverMessage()
{
    return QStringLiteral("テンポラリにイメージが残っている可能性があります。");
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
    return QStringLiteral("e ") + quoted(archivePath) + QLatin1Char(' ') + quoted(dir) + QLatin1Char(' ') +
           quoted(member);
}

QString Staging::writeBackCommand(const QString &archivePath, const QString &dir, const QString &member)
{
    return QStringLiteral("f ") + quoted(archivePath) + QLatin1Char(' ') + quoted(dir) + QLatin1Char(' ') +
           quoted(member) + QStringLiteral(" -c1");
}

QString Staging::memberKey(const QString &member)
{
    // The library compares the Windows-31J bytes of names; a double-byte character's second byte may
    // look like an ASCII letter and is compared exactly all the same.
    QByteArray bytes = sjis::encode(member);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (sjis::isLeadByte(c))
            ++i;
        else if (c >= 'A' && c <= 'Z')
            bytes[i] = static_cast<char>(c - 'A' + 'a');
    }
    return QString::fromLatin1(bytes);
}

QString Staging::keyOf(const QString &archivePath)
{
    return platform::archiveKey(archivePath);
}

int Staging::find(const QString &archiveKey, const QString &member) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if (entry.copy.archiveKey == archiveKey &&
            entry.copy.memberKey == (entry.zip ? zipMemberKey(member) : memberKey(member)))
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

Staging::Staged Staging::stage(const QString &mediaPath)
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
        return Staged{m_entries[shared].copy.path(), {}};
    }

    StagedCopy copy;
    copy.archiveKey = key;
    copy.archivePath = archivePath;
    // The back end goes by the archive's content, whatever its name.
    const bool isZip = zip::isZip(archivePath);
    copy.member = isZip ? zipName(member) : member;
    copy.memberKey = isZip ? zipMemberKey(member) : memberKey(member);
    copy.dir = m_tempdir;
    // Taken before the extraction: a change made while the member is read out counts as a change too.
    copy.archive = ArchiveState::of(archivePath);
    bool placed = true;
    // The usual place is taken by another medium of this launch, or by a file left there earlier
    // (such as a copy kept after a failed write-back): extract into a folder of this copy's own.
    if (pathInUse(copy.path()) || QFileInfo::exists(copy.path())) {
        QTemporaryDir own(m_tempdir + QStringLiteral("stage-XXXXXX"));
        own.setAutoRemove(false);
        // Without a folder of its own the copy has no place. The usual place belongs to someone else
        // then, and an invalid QTemporaryDir has no path: nothing may be removed on this failure.
        placed = own.isValid();
        if (placed) {
            copy.dir = QDir::toNativeSeparators(own.path()) + platform::pathSeparator();
            copy.ownDir = true;
        }
    }
    zip::Error zipError = zip::Error::Ok;
    bool ok = placed;
    if (ok && isZip) {
        zipError = zip::extract(archivePath, copy.member, copy.dir);
        ok = zipError == zip::Error::Ok;
    } else if (ok) {
        ok = m_unlha(extractCommand(archivePath, copy.dir, member)) == 0;
    }
    if (!ok) {
        // Nothing of the failed member stays behind. Its path was free before, so whatever is there
        // now came from the failed extraction. The ZIP back end leaves no file of a failed member, only
        // the folders it made, and makes none for a name that could reach outside `tempdir`.
        const bool zipFolders = isZip && zipError != zip::Error::UnsafeName;
        if (copy.ownDir) {
            QDir(copy.dir).removeRecursively();
        } else if (placed && (QFile::remove(copy.path()) || zipFolders)) {
            removeMemberFolders(copy.dir, copy.member);
        }
        return Staged{failureMarker(), withZipReason(zipError, extractionFailureMessage())};
    }
    m_entries.push_back(Entry{copy, 1, false, false, isZip});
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
    const int i = find(keyOf(archivePath), member);
    if (i < 0) {
        if (how == Release::Keep)
            return {};
        StagedCopy copy;
        const bool isZip = zip::isZip(archivePath);
        copy.archivePath = archivePath;
        copy.member = isZip ? zipName(member) : member;
        copy.dir = m_tempdir;
        copy.archive = ArchiveState::of(archivePath);
        return finish(copy, isZip, how == Release::WriteBack);
    }
    Entry &entry = m_entries[i];
    entry.writeBack = entry.writeBack || how == Release::WriteBack;
    entry.kept = entry.kept || how == Release::Keep;
    if (--entry.users > 0)
        return {};
    const Entry done = entry;
    m_entries.erase(m_entries.begin() + i);
    if (done.kept)
        return {};
    return finish(done.copy, done.zip, done.writeBack);
}

// Whether the write-back must not be tried: the archive is marked read-only, or someone else wrote it
// since the member was extracted.
bool Staging::writeBackFails(const StagedCopy &copy)
{
    const QFileInfo archive(copy.archivePath);
    return !archive.permission(QFileDevice::WriteOwner) || ArchiveState::of(copy.archivePath) != copy.archive;
}

QStringList Staging::finish(const StagedCopy &copy, bool isZip, bool writeBack)
{
    if (writeBack) {
        // On a failure the archive may not hold the emulator's changes: the copy is all the user has of them.
        if (writeBackFails(copy))
            return {writeBackFailureMessage(copy)};
        if (isZip) {
            const zip::Error error = zip::writeBack(copy.archivePath, copy.member, copy.path()).error;
            if (error != zip::Error::Ok)
                return {withZipReason(error, writeBackFailureMessage(copy))};
        } else if (m_unlha(writeBackCommand(copy.archivePath, copy.dir, copy.member)) != 0) {
            return {writeBackFailureMessage(copy)};
        }
        // This change of the archive is ours: the other copies taken from it may still go back.
        const QString key = keyOf(copy.archivePath);
        const ArchiveState now = ArchiveState::of(copy.archivePath);
        for (Entry &other : m_entries) {
            if (other.copy.archiveKey == key)
                other.copy.archive = now;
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
