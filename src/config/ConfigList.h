#pragma once

#include "core/LaunchSettings.h"

#include <QPoint>
#include <QString>
#include <QStringList>

/// The directory of named configurations as the list on the main window sees it: which names it
/// holds at start-up, deleting one, and the rules of the list's selection and dragging.
namespace config {

/// The directory of the configuration files, relative to the current directory.
inline constexpr char configDirectory[] = "cfgs";

/// A drag of the list starts once the pointer has moved this many pixels, horizontally or vertically,
/// from where the button was pressed.
inline constexpr int dragThreshold = 5;

/// Creates the directory `cfgs` under the current directory when it is missing. Returns whether the
/// directory exists afterwards.
bool ensureConfigDirectory();

/// The names of the files in `directory`, in the order the directory listing returns them (never
/// sorted): plain files, hidden and read-only ones included; directories, devices, pipes and sockets
/// left out.
QStringList listConfigNames(const QString &directory);

/// Deletes the file of a configuration. Fails, leaving everything as it was, when no such file
/// exists, when the name is not a file name, or when the file is read-only.
bool removeConfig(const QString &name);

/// What became of writing a configuration: written, or why not, in words for the user.
struct SaveOutcome
{
    bool written = false;
    QString reason; ///< empty when written
};

/// Writes the settings as the configuration `name` (the file `cfgs/` + name). Nothing is written, and
/// the reason says why, for a name the file system refuses, a missing `cfgs` folder, a read-only file
/// (protected whoever runs the program) or a file that cannot be written.
SaveOutcome saveNamedConfig(const QString &name, const LaunchSettings &settings);

/// The row to select after the item at `removedRow` was taken out of a list that now holds
/// `remainingCount` items: the item that took its place, else the one before it; -1 for none.
int rowAfterRemoval(int removedRow, int remainingCount);

/// Whether moving the pointer from `pressed` to `now` with the button held starts a drag.
bool startsDrag(const QPoint &pressed, const QPoint &now);

} // namespace config
