#pragma once

#include "core/LaunchSettings.h"
#include "emulators/EmulatorRunner.h"

#include <QList>
#include <QString>

#include <memory>

namespace launch {

/// The runner for a launch of `variant` from `startdir`: DOSBox when the emulator's program file
/// (FMSX-DOS.EXE, GO32.EXE) is a DOS executable, else the direct start.
std::unique_ptr<EmulatorRunner> runnerFor(Variant variant, const QString &startdir);

/// True when the program file of one of `variants` in `startdir` is a DOS executable and no DOSBox is
/// found to run it.
bool dosBoxMissing(const QList<Variant> &variants, const QString &startdir);

} // namespace launch
