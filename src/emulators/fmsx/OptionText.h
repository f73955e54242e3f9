#pragma once

#include "core/LaunchSettings.h"

#include <QString>

#include <functional>

/// The emulators' option text: the one line of options written into `FMSX.CFG` before every launch.
namespace option {

/// The media paths of one launch as the staging step left them: empty for a medium that is not set,
/// the plain path, or the path of the extracted copy in `tempdir`.
struct StagedPaths
{
    QString diskA, diskB, slot1, slot2, tape;
};

/// Row 1: "-rom A,B", A the absolute item index of `type1`, B the item index of `type2` as it is.
QString head(const LaunchSettings &s);

/// For fMSX-AT each non-empty staged disk path is passed through this (the split operation).
using DiskConverter = std::function<QString(const QString &stagedDiskPath)>;

/// How the option text names a file: the path as the emulator reaches it, for a DOS program run through
/// DOSBox its DOS form. Empty when it cannot be given; the path then goes as it is.
using PathMapper = std::function<QString(const QString &hostPath)>;

/// The whole option text: the head, the common media and options, then the rows of the selected
/// emulator. Empty for Variant::None. fMSX-DOS disk paths are given in their short form when a file of
/// that name exists; fMSX-AT disk paths are what `atDisk` returns for them (unchanged without one).
///
/// With `paths`, every path the text carries (the media, fMSX-AT's pieces, the font, the sound log, the
/// serial files but not "stdin" and "stdout") is given as `paths` returns it instead.
QString optionText(const LaunchSettings &s, const QString &head, const StagedPaths &staged, Variant variant,
                   const DiskConverter &atDisk, const PathMapper &paths = {});

/// FMSX.CFG: the text in Windows-31J, then CR LF; created or truncated. False on an I/O error.
bool writeResponseFile(const QString &path, const QString &text);

} // namespace option
