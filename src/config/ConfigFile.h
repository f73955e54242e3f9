#pragma once

#include "core/LaunchSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

/// A named configuration: 46 lines of Windows-31J text ended by CR LF, one setting per line, in the
/// directory `cfgs` under the current directory. The line's position alone says which setting it holds
/// (core/SettingsTable.h declares which). The settings that have no line follow as named entries
/// `NAME=value` (`DiskB=...`, `openMSX.machine=...`), written only when set, which a reader of 46 lines
/// ignores; any other line after the 46th is kept and written back as it was.
namespace config {

inline constexpr int lineCount = 46;

/// Called when line 1 has been read, with the variant it names (`Dos`, `AT` or `OpenMsx`), before any later line
/// is applied, so that the variant switch runs first and the file's own values win over it.
using VariantSwitch = std::function<void(Variant)>;

/// The file's bytes for the settings: 46 lines, then an entry for each setting without a line that is
/// set, then the kept lines.
QByteArray writeConfig(const LaunchSettings &settings);

/// Reads the 46 lines from the device and applies each to the record before the next is read, then
/// the lines after them: an entry sets its setting (one the file does not hold is emptied), any other
/// line is kept in `keptFileLines`, except that an openMSX configuration of the earlier form holds its
/// machine and disk interface as plain lines 47 and 48. A line ends at CR (an LF right after it is
/// consumed); a bare LF belongs to the line; the end of the data, a read error or a 0x1A byte ends the
/// file, and every later line of the 46 is empty. A null device reads as empty lines. The refresh
/// delay is not touched.
void readConfig(QIODevice *device, LaunchSettings &settings, const VariantSwitch &onVariant);
void readConfig(const QByteArray &bytes, LaunchSettings &settings, const VariantSwitch &onVariant);

/// Whether a configuration name names a file directly inside `cfgs`: not empty, not "." or "..", and
/// without a path separator ("/"; on Windows also "\" and the drive or stream colon ":"). Any other
/// name is treated as one the file system refuses.
bool isConfigFileName(const QString &name);

/// The relative path of a configuration's file: "cfgs/" followed by the name, unchanged.
QString configPath(const QString &name);

/// Writes the settings into the file of the name: into a new file beside it that replaces it once it
/// is whole, so a failed save leaves an existing file as it was. Failures are silent; returns false when
/// the file could not be written (also for a name that is not a file name, for which nothing is touched).
bool saveConfig(const QString &name, const LaunchSettings &settings);

enum class LoadResult { Loaded, Missing };

/// Reads the file of the name into the settings. `Missing` when no file of that name exists (or the
/// name is not a file name): then nothing is read and no setting changes. A file that exists but
/// cannot be opened reads as 46 empty lines.
LoadResult loadConfig(const QString &name, LaunchSettings &settings, const VariantSwitch &onVariant);

} // namespace config
