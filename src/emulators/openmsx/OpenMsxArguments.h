#pragma once

#include "core/LaunchSettings.h"
#include "emulators/fmsx/OptionText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// openMSX as an emulator: its argument list and its settings script built from the settings record,
/// the staged media and the few things openMSX needs that the record does not hold.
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
    /// The renderer to run with: the one of the user's openMSX settings. Run through its control
    /// connection, openMSX starts with none (no window); empty gives openMSX's default renderer.
    QString renderer{};
};

/// The files a run of openMSX gets from the launcher, all in the run's own folder.
struct RunFiles
{
    /// The launcher's settings script, given as the first `-script`; empty for none.
    QString settingsScript;
    /// What `-machine` names when the run uses a machine description of its own (the chosen machine
    /// with the memory asked); empty for the chosen machine itself.
    QString machine;
    /// Where openMSX records the sound output; empty for the record's own name. openMSX adds ".wav"
    /// to a name without it, so such a name is recorded here and moved to its place after the run.
    QString soundRecording;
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

/// The name of the script a user may keep in the emulators' folder; passed to openMSX after the
/// launcher's own settings when it is there, so that it has the last word.
inline constexpr const char *userScriptName = "openmsx.tcl";

/// A text as one Tcl word: every character that Tcl could read as syntax is escaped.
QString tclWord(const QString &text);

/// A text read as the words of a POSIX shell: blanks separate words; single quotes keep everything
/// up to the next single quote; double quotes keep everything but a backslash before `"`, `\`, `$`
/// or a backquote; a backslash outside quotes keeps the next character. No substitutions. An open
/// quote runs to the end of the text.
QStringList shellWords(const QString &text);

/// Words joined into a line a shell reads back as the same words (each quoted only when it needs it).
QString shellLine(const QStringList &words);

/// `CPUスピード` in percent: the number typed beside the track bar, or the track bar's position when the text
/// is no number; clamped to openMSX's 1 to 10000.
int speedPercent(const LaunchSettings &s);

/// The memory the RAM pages ask for, in kilobytes (16 KB per page); 0 for none given.
int ramKilobytes(const LaunchSettings &s);

/// Where the sound output goes: the music output file as given, a relative name against `startdir`; empty for
/// none.
QString soundOutPath(const LaunchSettings &s, const QString &startdir);

/// The Tcl commands of the launcher's settings script, in order. The first one keeps openMSX from
/// saving them into the user's own settings. `recording` is the file openMSX records the sound
/// output into (see RunFiles); empty for none.
QStringList tclCommands(const LaunchSettings &s, const OpenMsxExtras &extras, const QString &recording);

/// The settings script's text: the commands, one a line.
QByteArray settingsScript(const QStringList &commands);

/// The cartridge slots a launch needs beyond the machine's two: true when the cartridges and the disk
/// interface do not fit in slots A and B, and a slot expander goes into slot B.
bool needsSlotExpander(const option::StagedPaths &staged, const QString &diskExtension);

/// The whole argument list (program name not included): the machine, a slot expander in slot B when
/// the cartridges and the disk interface need more than the machine's two cartridge slots (the second
/// cartridge then goes into the expander's first slot), the cartridges with their ROM types, the disk
/// interface, the disks, the tape, the launcher's settings script, the user's script from `startdir`
/// when it exists, and the words of the extra options.
QStringList arguments(const LaunchSettings &s, const option::StagedPaths &staged, const OpenMsxExtras &extras,
                      const QString &startdir, const RunFiles &files = {});

/// A machine description with its main memory set to `kilobytes`: the size of its one memory mapper
/// changed, or its plain 64 KB RAM made a memory mapper of that size. Nothing when the description
/// has no such memory, or several mappers.
std::optional<QByteArray> withMemory(const QByteArray &description, int kilobytes);

/// The main memory a machine description gives, in kilobytes: its memory mapper's size, or the size of
/// its plain RAM; 0 when it cannot tell.
int memoryKilobytes(const QByteArray &description);

} // namespace openmsx
