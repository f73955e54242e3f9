#include "emulators/EmulatorRunner.h"

#include "emulators/Launch.h"
#include "platform/Process.h"

namespace launch {

RunResult DirectRunner::run(const RunRequest &request)
{
    platform::Process emulator;
    RunResult result;
    result.ran = emulator.start(commandLine(request.variant), request.startdir);
    if (!result.ran)
        result.message = startFailureMessage();
    // Returns at once when nothing was started.
    emulator.waitForFinished();
    return result;
}

} // namespace launch
