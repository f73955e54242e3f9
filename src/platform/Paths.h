#pragma once

#include <QString>

class QFileDevice;

/// File-system services in the terms the launcher uses: the current directory, the temporary
/// directory, existence tests and the short (8.3) form of a path.
namespace platform {

QString currentDirectory();
bool setCurrentDirectory(const QString &dir);

/// The launcher's staging folder (`tempdir`), with a trailing separator: the folder the environment
/// variable PINORUN_TEMP names, else `$XDG_STATE_HOME/pinorun/staging` (`~/.local/state/pinorun/staging`).
/// It lies on persistent storage, so a reboot during a run loses no save, and it is private: a real
/// folder (no link) of the user, mode 0700 (tightened when it is looser). The default folder is made
/// when missing; a PINORUN_TEMP folder must exist (its parent at least, for the folder itself to be made).
/// Checked again on every call. Empty when it cannot be had: stagingProblem() then says why; no other
/// place is ever taken instead.
QString tempDirectory();

/// Why tempDirectory() is empty, as the message for the user; empty when it is usable.
QString stagingProblem();

/// The temporary folder of earlier versions (`pinorun-UID` in the system's temporary folder), with a
/// trailing separator, when it is there and private to the user; else empty.
QString earlierTempDirectory();

bool fileExists(const QString &path);
bool directoryExists(const QString &path);

/// The short (8.3) form of an existing file's path; on platforms without short names, the path itself.
QString shortPath(const QString &path);

/// The platform's path separator as text ("/" or "\\").
QString pathSeparator();

/// Flushes an open file's written bytes to the storage device. False when that failed.
bool syncToDisk(QFileDevice &file);

} // namespace platform
