/*
 * Turns paths into comparable text: while a file exists, archiveKey() gives one key for its
 * spellings and symbolic links.
 */
#include "PathIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString archiveKey(const QString &archivePath)
{
    const QString canonical = QFileInfo(archivePath).canonicalFilePath();
    return canonical.isEmpty() ? cleanAbsolute(archivePath) : canonical;
}

} // namespace platform
