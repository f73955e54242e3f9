#pragma once

#include "core/LaunchSettings.h"
#include "emulators/fmsx/OptionText.h"
#include "emulators/Launch.h"

#include <QString>

/// The step of a launch that starts the emulator and waits for its end, behind an interface of its own:
/// one runner per way of starting an emulator.
namespace launch {

/// The drives of an emulator that takes other disks and tapes while it runs (openMSX): disk A, disk B and
/// the tape.
class RunningDrives
{
public:
    virtual ~RunningDrives() = default;
    /// What the drive holds now as the emulator last told it: an absolute path, empty for an empty drive.
    virtual QString contents(Medium medium) const = 0;
    /// Puts the file at `path` into the drive, or empties the drive with an empty path, and waits for the
    /// emulator's answer (event-driven; the windows are drawn meanwhile, user input waits). Empty when done,
    /// else the emulator's reason.
    virtual QString change(Medium medium, const QString &path) = 0;
};

/// Told by a runner whose emulator takes media changes while it runs.
class RunObserver
{
public:
    virtual ~RunObserver() = default;
    /// The emulator runs and its drives can be changed, until `drivesGone`.
    virtual void drivesReady(RunningDrives &drives) = 0;
    /// What a drive holds changed (a change of ours, or one the user made in the emulator itself): see
    /// `contents`. Called from the event loop, never while the emulator's output is being read.
    virtual void driveChanged(Medium medium) = 0;
    /// The emulator has ended: its drives are gone.
    virtual void drivesGone() = 0;
};

/// Everything a runner may need for one run. The media are staged; for the fMSX emulators the option
/// text is built and written into FMSX.CFG in `startdir` already (openMSX takes neither).
struct RunRequest
{
    Variant variant = Variant::None;
    QString startdir; ///< the emulators' folder, without a trailing separator; the current directory
    QString tempdir;  ///< the launcher's temporary folder, with its trailing separator
    const LaunchSettings &settings;
    const option::StagedPaths &staged; ///< the staged media, before any splitting into pieces
    QString optionText;                ///< the text of FMSX.CFG, without its CR LF
    RunObserver *observer = nullptr;   ///< told of the drives while the emulator runs, where it can tell
};

/// What a run came to.
struct RunResult
{
    bool ran = false; ///< the emulator started and ran to its end
    QString message;  ///< shown to the user when not empty
};

/// Starts the emulator of a request and waits, event-driven, until it has ended: the caller's windows
/// keep being served meanwhile and nothing spins.
class EmulatorRunner
{
public:
    virtual ~EmulatorRunner() = default;
    /// Called once per launch, with the media staged and before the option text is built (the request's
    /// `optionText` is empty): how the option text gives the paths it carries. By default they go as
    /// they are.
    virtual option::PathMapper prepare(const RunRequest &request)
    {
        (void)request;
        return {};
    }
    /// What keeps the settings from being run, checked before anything of the launch happens: a message
    /// to show instead of the launch, or empty.
    virtual QString checkBeforeLaunch(const LaunchSettings &) const { return QString(); }
    /// The text of the head box shown before a launch. `request` holds the head of the option text in
    /// `optionText` and the paths the media are expected to be staged at. By default the head itself.
    virtual QString shownHead(const RunRequest &request) const { return request.optionText; }
    virtual RunResult run(const RunRequest &request) = 0;
    /// Called after the run and the joining of split disk images, before anything is written back, on
    /// every path of a launch: removes what the run left in `tempdir`. Nothing by default.
    virtual void cleanup() {}
};

/// Starts the emulator's command line ("FMSX-DOS.EXE @FMSX.CFG", "GO32 FMSXAT.EXE") directly in
/// `startdir`. A start that fails reports "エミュレーターが異常です".
class DirectRunner final : public EmulatorRunner
{
public:
    RunResult run(const RunRequest &request) override;
};

} // namespace launch
