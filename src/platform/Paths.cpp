#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString currentDirectory()
{
    QString dir = QDir::currentPath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

bool setCurrentDirectory(const QString &dir)
{
    return QDir::setCurrent(dir);
}

namespace {

// A directory we may use: a real directory (no symbolic link), owned by us, reachable by nobody else.
bool isPrivateDirectory(const QByteArray &path)
{
    struct stat st
    {
    };
    if (lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString makeTempDirectory()
{
    const QByteArray base = QFile::encodeName(QDir::tempPath());
    const QByteArray preferred = base + "/pinorun-" + QByteArray::number(static_cast<qulonglong>(geteuid()));
    if (mkdir(preferred.constData(), 0700) == 0 || errno == EEXIST) {
        if (isPrivateDirectory(preferred))
            return QFile::decodeName(preferred) + QLatin1Char('/');
    }
    // Someone else holds the usual name: take a fresh private directory instead.
    QByteArray templ = preferred + "-XXXXXX";
    if (mkdtemp(templ.data()))
        return QFile::decodeName(templ) + QLatin1Char('/');
    return QString();
}

} // namespace

QString tempDirectory()
{
    // Made once and reused; checked again on every call, so a directory replaced behind our back (by
    // a link to somewhere else, say) is never handed out.
    static QString base;
    static QString dir;
    const QString nowBase = QDir::tempPath();
    if (dir.isEmpty() || base != nowBase || !isPrivateDirectory(QFile::encodeName(dir.chopped(1)))) {
        base = nowBase;
        dir = makeTempDirectory();
    }
    return dir;
}

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool directoryExists(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString shortPath(const QString &path)
{
    return path;
}

QString pathSeparator()
{
    return QStringLiteral("/");
}

bool syncToDisk(QFileDevice &file)
{
    const int fd = file.handle();
    return file.flush() && fd >= 0 && fsync(fd) == 0;
}

} // namespace platform
