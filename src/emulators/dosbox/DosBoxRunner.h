#pragma once

#include "emulators/dosbox/DosBoxRun.h"
#include "emulators/EmulatorRunner.h"

#include <QString>

#include <memory>
#include <optional>

namespace launch {

/// Runs a DOS emulator (the real FMSX-DOS.EXE, GO32.EXE) through DOSBox, one dos::DosBoxRun per launch:
/// prepare() makes the run's folder and gives the option text the DOS forms of its paths, run() starts
/// DOSBox on the emulator's command line and waits for it, cleanup() removes the run's folder.
///
/// A run that cannot be started, and one after which the program's exit level is missing (the program
/// never ran to its end), report "エミュレーターが異常です".
class DosBoxRunner final : public EmulatorRunner
{
public:
    /// `dosBox` is the DOSBox program (platform::findDosBox()); empty when none was found.
    explicit DosBoxRunner(const QString &dosBox);
    ~DosBoxRunner() override;

    option::PathMapper prepare(const RunRequest &request) override;
    RunResult run(const RunRequest &request) override;
    void cleanup() override;

    /// The DOS program's exit level after run(); nothing when it never ran to its end.
    std::optional<int> exitLevel() const { return m_level; }

private:
    QString m_dosBox;
    std::unique_ptr<dos::DosBoxRun> m_run;
    std::optional<int> m_level;
};

} // namespace launch
