#pragma once

#include "core/LaunchSettings.h"
#include "emulators/fmsx/OptionText.h"

#include <QString>

#include <array>

/// The steps of a launch that need no window: the media in their order, the emulator's command line,
/// the FM-PAC ROM file's name, the response file.
namespace launch {

/// The five media of a launch, in the order they are staged and put back.
enum class Medium { DiskA, DiskB, Slot1, Slot2, Tape };
inline constexpr std::array<Medium, 5> media{Medium::DiskA, Medium::DiskB, Medium::Slot1, Medium::Slot2, Medium::Tape};

/// The media path of a medium: the text of its box in the media dialog.
const QString &mediaPath(const LaunchSettings &s, Medium m);
/// The staged path of a medium among the staged paths of a launch.
QString &stagedPath(option::StagedPaths &staged, Medium m);
const QString &stagedPath(const option::StagedPaths &staged, Medium m);
/// Disk and tape images are written back into their archives after the run; ROM images only deleted.
bool writtenBack(Medium m);

/// The response file, in the emulators' folder.
inline constexpr const char *responseFileName = "FMSX.CFG";

/// The command line that starts an emulator: "FMSX-DOS.EXE @FMSX.CFG" or "GO32 FMSXAT.EXE"; empty for
/// Variant::None and for openMSX, which starts by its argument list.
QString commandLine(Variant variant);

/// Gives the FM-PAC ROM file in `dir` the name the emulator expects: FMPAC.ROM for fMSX-DOS,
/// FMBIOS.ROM for fMSX-AT, renaming the other name when only that one is present. False when a
/// rename was due and failed.
bool bringFmPacRom(const QString &dir, Variant variant);

/// The message of a start that failed.
QString startFailureMessage();

} // namespace launch
