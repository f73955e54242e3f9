/*
 * Answers questions about paths and folders through Qt, and through POSIX calls where owner, mode
 * or links matter. findStaging() picks one candidate folder from the environment, makes it if
 * needed and checks it, yielding either a path or a message; tempDirectory() and stagingProblem()
 * each run it afresh and take one half. No result is kept between calls, and either call may
 * create folders or tighten a mode.
 */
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
    // lstat() reports a link as a link, so one that points to a directory fails the S_ISDIR test.
    if (lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // Mode 0755 leaves 055 under the mask and is tightened to 0700; a folder already at 0700 needs
    // no chmod().
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

struct Staging
{
    QString dir;     ///< with a separator; empty when unusable
    QString problem; ///< why it is unusable
};

QString problemText(const QString &folder, const char *why)
{
    return QStringLiteral("作業用フォルダーを使えません（%1）。エミュレーターは起動できません。\n")
               .arg(QString::fromUtf8(why)) +
           folder + QStringLiteral("\n環境変数 PINORUN_TEMP で別のフォルダーを指定できます。");
}

// Makes each missing folder of `path` with mode 0700.
bool makeFolders(const QByteArray &path)
{
    struct stat st
    {
    };
    qsizetype at = 0;
    for (;;) {
        // The search starts behind the leading slash: "/a/b" is handled as "/a", then "/a/b".
        at = path.indexOf('/', at + 1);
        const QByteArray part = at < 0 ? path : path.left(at);
        // EEXIST is accepted because another process may make the folder between stat() and
        // mkdir().
        if (stat(part.constData(), &st) != 0 && mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at < 0)
            return true;
    }
}

Staging findStaging()
{
    const QByteArray named = qgetenv("PINORUN_TEMP");
    QByteArray folder;
    bool makeAll = false;
    if (!named.isEmpty()) {
        folder = named;
        if (!folder.startsWith('/'))
            return {QString(), problemText(QFile::decodeName(folder), "PINORUN_TEMP は絶対パスで指定してください")};
    } else {
        // An unset or empty variable also lacks the leading slash and leads to HOME.
        QByteArray state = qgetenv("XDG_STATE_HOME");
        // A relative XDG_STATE_HOME is to be ignored.
        if (!state.startsWith('/')) {
            const QByteArray home = qgetenv("HOME");
            if (!home.startsWith('/'))
                return {QString(), problemText(QStringLiteral("~/.local/state/pinorun/staging"), "HOME がありません")};
            state = home + "/.local/state";
        }
        folder = state + "/pinorun/staging";
        makeAll = true;
    }
    // A trailing slash would make lstat() follow a link, and the check for links would no longer
    // hold.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    const QString shown = QFile::decodeName(folder);
    if (makeAll ? !makeFolders(folder) : (mkdir(folder.constData(), 0700) != 0 && errno != EEXIST))
        return {QString(), problemText(shown, "作れません")};
    if (!isPrivateDirectory(folder))
        return {QString(), problemText(shown, "自分だけのフォルダーではありません")};
    // The privacy check looks at group and other bits only; a folder of mode 0500 passes it but is
    // refused here.
    if (access(folder.constData(), R_OK | W_OK | X_OK) != 0)
        return {QString(), problemText(shown, "書き込めません")};
    return {shown + QLatin1Char('/'), QString()};
}

} // namespace

QString tempDirectory()
{
    return findStaging().dir;
}

QString stagingProblem()
{
    return findStaging().problem;
}

QString earlierTempDirectory()
{
    const QByteArray path =
        QFile::encodeName(QDir::tempPath()) + "/pinorun-" + QByteArray::number(static_cast<qulonglong>(geteuid()));
    struct stat st
    {
    };
    // Unlike isPrivateDirectory(), this changes nothing: a looser mode simply gives an empty
    // result.
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return QString();
    return QFile::decodeName(path) + QLatin1Char('/');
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
    // Qt's own buffer has to reach the kernel first, since fsync() covers only what the kernel
    // holds.
    return file.flush() && fd >= 0 && fsync(fd) == 0;
}

} // namespace platform
