#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

/// The archive library, loaded by the name "UNLHA32.DLL" at the start of each job and freed at its end.
namespace archive {

/// The library's name, as the launcher loads it.
inline constexpr const char *libraryName = "UNLHA32.DLL";

/// The command job: runs one command text (Windows-31J on the way in) and returns the library's
/// result, 0 for success. When the library cannot be loaded, shows "UNLHA32.DLLが存在しません。" and
/// returns a failure; a library without `Unlha` fails without a message.
int runCommand(void *hwnd, const QString &command);

/// Hears how far a command has come: the bytes done and the total (the library tells them for extractions).
using CommandProgress = std::function<void(uint64_t done, uint64_t total)>;

/// Sets what the commands this thread runs from now on tell their progress to; null: nothing. The caller keeps
/// it alive until it sets another.
void setCommandProgress(const CommandProgress *progress);

struct Listing
{
    bool libraryLoaded = false; ///< false: the message was shown, nothing was listed
    bool canOpen = false;       ///< false: the library has no `UnlhaOpenArchive`; nothing was listed
    bool opened = false;        ///< false: the archive could not be opened (no message)
    QStringList members;        ///< the members in the library's order
};

/// The listing job: the members of an archive with the wildcard "*.*".
Listing listMembers(void *hwnd, const QString &archivePath);

/// The message shown when the library cannot be loaded.
QString missingLibraryMessage();

/// Shows a message to the user: this layer has no windows, so the window layers give it the way to show
/// `missingLibraryMessage` (a plain message box). Without one the message is not shown; the job still fails.
/// A job on another thread than the application's shows it on the application's thread and waits for it.
void setMessageShower(std::function<void(const QString &)> show);

} // namespace archive
