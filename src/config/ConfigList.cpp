/*
 * Works on the files of the configuration folder by relative path, so the current directory must
 * stay the same between calls. Names pass isConfigFileName() before configPath() turns them into a
 * path, which keeps deleting and saving inside the folder. Saving checks the obstacles it can name
 * first, then leaves the writing to saveConfig(). No state is kept here; each call asks the file
 * system afresh.
 */
#include "ConfigList.h"

#include "ConfigFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace config {

bool ensureConfigDirectory()
{
    const QString dir = QString::fromLatin1(configDirectory);
    if (QFileInfo(dir).isDir())
        return true;
    // A plain file holding this name makes mkdir() fail, so the result is false.
    return QDir().mkdir(dir);
}

QStringList listConfigNames(const QString &directory)
{
    // QDirIterator walks the entries as the file system returns them; QDir::Files without
    // QDir::System leaves out devices, pipes, sockets and dangling links.
    QStringList names;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

bool removeConfig(const QString &name)
{
    if (!isConfigFileName(name))
        return false;
    const QString path = configPath(name);
    if (!QFileInfo(path).isFile())
        return false;
    // A read-only file is protected from deletion, whoever runs the program.
    if (!QFile::permissions(path).testFlag(QFileDevice::WriteOwner))
        return false;
    return QFile::remove(path);
}

SaveOutcome saveNamedConfig(const QString &name, const LaunchSettings &settings)
{
    const auto failed = [](const QString &reason) { return SaveOutcome{false, reason}; };
    if (!isConfigFileName(name))
        return failed(QStringLiteral("この名前はファイル名に使えません。"));
    // The limit counts encoded bytes, not characters: in UTF-8, 86 kana of three bytes make 258
    // and are refused.
    if (QFile::encodeName(name).size() > 255)
        return failed(QStringLiteral("名前が長すぎます。"));
    if (!QFileInfo(QString::fromLatin1(configDirectory)).isDir())
        return failed(QStringLiteral("設定ファイルのフォルダ「cfgs」がありません。"));
    const QFileInfo file(configPath(name));
    if (file.isDir())
        return failed(QStringLiteral("同じ名前のフォルダがあります。"));
    if (file.exists() && !QFile::permissions(file.filePath()).testFlag(QFileDevice::WriteOwner))
        return failed(QStringLiteral("ファイルが読み取り専用です。"));
    if (!saveConfig(name, settings))
        return failed(QStringLiteral("ファイルに書き込めませんでした。"));
    return SaveOutcome{true, QString()};
}

// Removing row 2 of three leaves two items, and 2 < 2 fails, so row 1 is selected; removing the
// only item gives -1.
int rowAfterRemoval(int removedRow, int remainingCount)
{
    if (removedRow < remainingCount)
        return removedRow;
    return remainingCount - 1;
}

// The axes are measured separately: a move of (4, 4) starts nothing, (0, -5) does.
bool startsDrag(const QPoint &pressed, const QPoint &now)
{
    return std::abs(now.x() - pressed.x()) >= dragThreshold || std::abs(now.y() - pressed.y()) >= dragThreshold;
}

} // namespace config
