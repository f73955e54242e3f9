#pragma once

#include "emulators/EmulatorRunner.h"
#include "emulators/openmsx/OpenMsxArguments.h"

#include <QString>

namespace launch {

/// What a launch of openMSX needs beyond the settings record, taken from the record's openMSX settings.
/// With a disk set on a machine without a disk drive and no disk interface named, the first usable
/// disk interface that openMSX's discovery found (none while it is not ready).
openmsx::OpenMsxExtras openMsxExtras(const LaunchSettings &settings);

/// The disk interface `openMsxExtras` chose itself; empty when the settings name one or need none.
QString chosenDiskInterface(const LaunchSettings &settings);

/// Starts openMSX with the argument list of the settings and the staged media (no shell, no response
/// file) in `startdir` and waits, event-driven, for its end. A machine whose ROMs are missing and a
/// disk on a machine without a disk drive are refused before the launch; a failed start or openMSX
/// stopping on an error reports the failure message with openMSX's own line.
class OpenMsxRunner final : public EmulatorRunner
{
public:
    /// `program`: the openMSX program (see openmsx::findProgram); empty makes every run a failed start.
    explicit OpenMsxRunner(QString program);

    QString checkBeforeLaunch(const LaunchSettings &settings) const override;
    QString shownHead(const RunRequest &request) const override;
    RunResult run(const RunRequest &request) override;

private:
    QString m_program;
};

} // namespace launch
