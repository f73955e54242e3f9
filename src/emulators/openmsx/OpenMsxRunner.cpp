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
    const QStringList arguments =
        openmsx::arguments(request.settings, request.staged, openMsxExtras(request.settings), request.startdir);
    openmsx::Runner runner;
    const bool started = runner.start(m_program, arguments, request.startdir, request.tempdir);
    runner.waitForFinished();
    const openmsx::RunOutcome outcome = runner.finish();
    return RunResult{started, outcome.message};
}

} // namespace launch
