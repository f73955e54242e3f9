/*
 * Carries one launch through DOSBox with a single run object as shared state: preparing creates it
 * and hands out a mapper tied to it, running turns its exit level into the result, cleanup
 * destroys it.
 */
#include "emulators/dosbox/DosBoxRunner.h"

#include "emulators/Launch.h"

namespace launch {

DosBoxRunner::DosBoxRunner(const QString &dosBox)
    : m_dosBox(dosBox)
{
}

DosBoxRunner::~DosBoxRunner() = default;

option::PathMapper DosBoxRunner::prepare(const RunRequest &request)
{
    m_run = std::make_unique<dos::DosBoxRun>(m_dosBox, request.startdir, request.tempdir);
    // Without the run's folder the paths go as they are; the start then fails and says so.
    if (!m_run->prepare())
        return {};
    // Looks m_run up at each call, so after cleanup() the mapper gives an empty text; it must not
    // outlive this runner.
    return [this](const QString &hostPath) { return m_run ? m_run->dosPath(hostPath) : QString(); };
}

RunResult DosBoxRunner::run(const RunRequest &request)
{
    m_level.reset();
    // A failed prepare() still leaves m_run set, so the calls below have an object to ask.
    if (!m_run)
        prepare(request);
    RunResult result;
    if (m_run->start(commandLine(request.variant))) {
        m_run->waitForFinished();
        m_level = m_run->exitLevel();
    }
    result.ran = m_level.has_value();
    if (!result.ran)
        result.message = m_run->problem().isEmpty() ? startFailureMessage() : m_run->problem();
    return result;
}

void DosBoxRunner::cleanup()
{
    m_run.reset();
}

} // namespace launch
