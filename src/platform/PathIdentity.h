#pragma once

#include <QString>

/// How the launcher tells that two paths name the same file.
namespace platform {

/// The path made absolute (against the current directory) with "." and ".." components and doubled
/// separators removed; links are not resolved, and the file need not exist.
QString cleanAbsolute(const QString &path);

/// The key under which an archive is known: its canonical path (links resolved) while it exists, else its
/// clean absolute path. Journals store archives by it and recovery matches them by it, so every part of the
/// launcher takes the key from here.
QString archiveKey(const QString &archivePath);

} // namespace platform
