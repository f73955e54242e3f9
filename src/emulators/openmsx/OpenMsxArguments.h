#pragma once

#include "core/LaunchSettings.h"
#include "emulators/fmsx/OptionText.h"

#include <QList>
#include <QString>
#include <QStringList>

/// openMSX as an emulator: its argument list built from the settings record, the staged media and the
/// few things openMSX needs that the record does not hold.
namespace openmsx {

/// What a launch of openMSX needs beyond the settings record.
struct OpenMsxExtras
{
    /// The machine to emulate; empty for the C-BIOS machine that fits `MSXModel` and `ifreq`.
    QString machine;
    /// An extension with a disk interface, added when a disk is set; empty for none.
    QString diskExtension;
    /// The window's scale factor 1 to 4; 0 leaves openMSX's own.
    int scaleFactor = 0;
    /// Start in full screen.
    bool fullscreen = false;
};

/// The C-BIOS machine for an MSX model ("msx", "msx2", "msx2+", any case, blanks around ignored) and a
/// refresh rate: `C-BIOS_MSX1`, `C-BIOS_MSX2` or `C-BIOS_MSX2+`, with "_JP" at 60 Hz. An unknown model
/// gives the MSX2+ machine.
QString defaultMachine(const QString &msxModel, InterruptFrequency ifreq);

/// The machine a launch uses: the extras' machine when one is named, else the default.
QString machineFor(const LaunchSettings &s, const OpenMsxExtras &extras);

/// openMSX's ROM type for an item of the mapper lists (`type1`, `type2`): "8kB", "16kB", "KonamiSCC",
/// "Konami", "ASCII8", "ASCII16"; empty for no item selected (openMSX then guesses).
QString romType(int mapperItem);

/// The name of the script a user may keep in the emulators' folder; passed to openMSX after our own
/// options when it is there.
inline constexpr const char *userScriptName = "openmsx.tcl";

/// A text as one Tcl word: every character that Tcl could read as syntax is escaped.
QString tclWord(const QString &text);

/// The Tcl commands that carry the record's settings, in the order they are given. The first one keeps
/// openMSX from saving them into the user's own settings.
QStringList tclCommands(const LaunchSettings &s, const OpenMsxExtras &extras);

/// The whole argument list (program name not included): the machine, the cartridges with their ROM
/// types, the extensions the settings ask for (a slot expander first when they and the cartridges
/// need more than the machine's two cartridge slots), the disks, the tape, the Tcl settings, the
/// words of `ext`, and the user's script from `startdir` when it exists.
QStringList arguments(const LaunchSettings &s, const option::StagedPaths &staged, const OpenMsxExtras &extras,
                      const QString &startdir);

} // namespace openmsx
