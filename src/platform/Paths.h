#pragma once

#include <QString>

class QFileDevice;

/// File-system services in the terms the launcher uses: the current directory, the temporary
/// directory, existence tests and the short (8.3) form of a path.
namespace platform {

QString currentDirectory();
bool setCurrentDirectory(const QString &dir);

/// The launcher's temporary directory, with a trailing separator. On POSIX it is a private directory
/// of the user (mode 0700) under the system's temporary directory, created on first use and reused.
/// Returns an empty text when no safe directory could be had.
QString tempDirectory();

bool fileExists(const QString &path);
bool directoryExists(const QString &path);

/// The short (8.3) form of an existing file's path; on platforms without short names, the path itself.
QString shortPath(const QString &path);

/// The platform's path separator as text ("/" or "\\").
QString pathSeparator();

/// Flushes an open file's written bytes to the storage device. False when that failed.
bool syncToDisk(QFileDevice &file);

} // namespace platform
