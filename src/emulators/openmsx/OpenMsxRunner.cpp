#include "emulators/openmsx/OpenMsxRunner.h"

#include "emulators/Launch.h"
#include "emulators/openmsx/OpenMsxRun.h"

#include <utility>

namespace launch {

openmsx::OpenMsxExtras openMsxExtras(const LaunchSettings &settings)
{
    openmsx::OpenMsxExtras extras;
    extras.machine = settings.openmsxMachine.trimmed();
    extras.diskExtension = settings.openmsxDiskExtension.trimmed();
    return extras;
}

OpenMsxRunner::OpenMsxRunner(QString program)
    : m_program(std::move(program))
{
}

QString OpenMsxRunner::checkBeforeLaunch(const LaunchSettings &settings) const
{
    return openmsx::mediaCheck(settings, openMsxExtras(settings));
}

RunResult OpenMsxRunner::run(const RunRequest &request)
{
    if (m_program.isEmpty())
        return RunResult{false, startFailureMessage()};
    const openmsx::RunOutcome outcome =
        openmsx::runSettings(m_program, request.settings, request.staged, openMsxExtras(request.settings),
                             request.startdir, request.tempdir);
    return RunResult{outcome.started, outcome.message};
}

} // namespace launch
