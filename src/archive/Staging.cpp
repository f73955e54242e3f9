#include "Staging.h"

#include "ArchiveLibrary.h"
#include "MediaPath.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace archive {

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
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

} // namespace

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
    return QStringLiteral("e ") + quoted(archivePath) + QLatin1Char(' ') + quoted(dir) + QLatin1Char(' ')
         + quoted(member);
}

QString Staging::writeBackCommand(const QString &archivePath, const QString &dir, const QString &member)
{
    return QStringLiteral("f ") + quoted(archivePath) + QLatin1Char(' ') + quoted(dir) + QLatin1Char(' ')
         + quoted(member) + QStringLiteral(" -c1");
}

QString Staging::keyOf(const QString &archivePath)
{
    const QString canonical = QFileInfo(archivePath).canonicalFilePath();
    return canonical.isEmpty() ? cleanAbsolute(archivePath) : canonical;
}

int Staging::find(const QString &archiveKey, const QString &member) const
{
    for (size_t i = 0; i < m_copies.size(); ++i) {
        if (m_copies[i].archiveKey == archiveKey && m_copies[i].member == member)
            return static_cast<int>(i);
    }
    return -1;
}

bool Staging::pathInUse(const QString &path) const
{
    const QString key = cleanAbsolute(path);
    if (m_plainPaths.contains(key))
        return true;
    for (const Copy &copy : m_copies) {
        if (cleanAbsolute(copy.path()) == key)
            return true;
    }
    return false;
}

QString Staging::melt(const QString &mediaPath)
{
    QString archivePath;
    if (media::FindLZH(mediaPath, archivePath) == 0) {
        if (!mediaPath.isEmpty())
            m_plainPaths << cleanAbsolute(mediaPath);
        return mediaPath;
    }
    const QString member = media::memberPart(mediaPath);
    const QString key = keyOf(archivePath);
    if (const int shared = find(key, member); shared >= 0) {
        ++m_copies[shared].users;
        return m_copies[shared].path();
    }

    Copy copy;
    copy.archiveKey = key;
    copy.archivePath = archivePath;
    copy.member = member;
    copy.dir = m_tempdir;
    copy.users = 1;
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
    const bool ok = placed && m_unlha(extractCommand(archivePath, copy.dir, member)) == 0;
    if (!ok) {
        // Nothing of the failed member stays behind. Its path was free before, so whatever is there
        // now came from the failed extraction.
        if (copy.ownDir) {
            QDir(copy.dir).removeRecursively();
        } else if (placed && QFile::remove(copy.path())) {
            removeMemberFolders(copy.dir, member);
        }
        platform::MessageBox::plain(QStringLiteral("解凍に失敗しました。エミュレーターの起動は中止します"));
        return failureMarker();
    }
    m_copies.push_back(copy);
    return copy.path();
}

void Staging::comp(const QString &mediaPath)
{
    if (platform::controlKeyHeld()) {
        dele(mediaPath);
        return;
    }
    release(mediaPath, Release::WriteBack);
}

void Staging::dele(const QString &mediaPath)
{
    release(mediaPath, Release::Delete);
}

void Staging::release(const QString &mediaPath, Release how)
{
    QString archivePath;
    if (media::FindLZH(mediaPath, archivePath) == 0)
        return;
    const QString member = media::memberPart(mediaPath);
    const int i = find(keyOf(archivePath), member);
    if (i < 0) {
        Copy copy;
        copy.archivePath = archivePath;
        copy.member = member;
        copy.dir = m_tempdir;
        finish(copy, how == Release::WriteBack);
        return;
    }
    Copy &copy = m_copies[i];
    copy.writeBack = copy.writeBack || how == Release::WriteBack;
    if (--copy.users > 0)
        return;
    const Copy done = copy;
    m_copies.erase(m_copies.begin() + i);
    finish(done, done.writeBack);
}

void Staging::finish(const Copy &copy, bool writeBack)
{
    if (writeBack && m_unlha(writeBackCommand(copy.archivePath, copy.dir, copy.member)) != 0) {
        // The archive may not hold the emulator's changes: the copy is all the user has of them.
        platform::MessageBox::plain(QStringLiteral("圧縮に失敗しました。書庫は更新されていない可能性があります。\n")
                                    + QDir::toNativeSeparators(copy.path()));
        return;
    }
    if (!removeCopy(copy))
        platform::MessageBox::plain(QStringLiteral("テンポラリにイメージが残っている可能性があります。"));
}

bool Staging::removeCopy(const Copy &copy)
{
    if (!QFile::remove(copy.path()))
        return false;
    removeMemberFolders(copy.dir, copy.member);
    if (copy.ownDir)
        QDir().rmdir(copy.dir);
    return true;
}

void Staging::abandon()
{
    const std::vector<Copy> copies = std::move(m_copies);
    m_copies.clear();
    m_plainPaths.clear();
    for (const Copy &copy : copies) {
        if (!removeCopy(copy))
            platform::MessageBox::plain(QStringLiteral("テンポラリにイメージが残っている可能性があります。"));
    }
}

} // namespace archive
