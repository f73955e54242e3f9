#pragma once

#include "core/DiskSplit.h"
#include "core/EmulatorRunner.h"
#include "core/Launch.h"
#include "core/LaunchSettings.h"
#include "core/OptionText.h"
#include "Staging.h"

#include <QString>
#include <QStringList>

#include <array>

namespace launch {

/// What a launch needs of the window that started it.
class LaunchHost
{
public:
    virtual ~LaunchHost() = default;
    /// Shows a plain message box (no icon, one OK button) and returns when the user has closed it.
    virtual void showMessage(const QString &text) = 0;
    /// Enables or disables the main window: disabled, no input reaches it while the emulator runs.
    virtual void setMainWindowEnabled(bool enabled) = 0;
    /// Whether the Control key is held down at this moment.
    virtual bool controlKeyHeld() const = 0;
};

/// One launch, from the head shown to the media put back. Settings the runner refuses (its check
/// before the launch) are reported and nothing else happens. Then:
///
/// 1. the head of the option text, shown before anything else happens;
/// 2. the five media staged in their order; a failed extraction abandons the launch here, taking back
///    what was extracted, with the main window left enabled;
/// 3. with an fMSX emulator chosen, the option text, for fMSX-AT with the large disk images split into
///    pieces;
/// 4.-6. in the emulators' folder, made current again: the FM-PAC ROM file's name, then FMSX.CFG (failures
///    of either go unreported); openMSX needs neither;
/// 7.-9. the emulator run by the runner with the main window disabled;
/// 10. fMSX-AT: the pieces joined back into their disk images;
/// 11. the main window enabled;
/// 12. disk and tape images written back into their archives (only discarded with Control held), ROM
///    images discarded. A copy whose pieces could not be joined back is neither written back nor deleted.
///
/// The settings are read as they are during the launch. Every message goes to the host, in order.
class LaunchSession
{
public:
    /// `startdir` without a trailing separator, `tempdir` with one. `unlha` runs the archive library's
    /// commands (see Staging).
    LaunchSession(LaunchHost &host, EmulatorRunner &runner, const LaunchSettings &settings, Variant variant,
                  const QString &startdir, const QString &tempdir, archive::Staging::Command unlha = {});

    /// Runs the launch to its end; the windows keep being served while the emulator runs. False when the
    /// launch was abandoned while staging the media.
    bool run();

    /// The disk option value of a staged disk image for fMSX-AT: split into pieces in `tempdir` when it
    /// is larger than one piece.
    QString splitDisk(const QString &diskPath);
    /// Joins the pieces of a split disk image back into it; false when that failed (its message shown,
    /// the pieces kept).
    bool joinDisk(const QString &diskPath);

private:
    bool stageMedia();
    void runEmulator(const QString &head);
    void runAndReport(const QString &optionText);
    void putMediaBack();
    void show(const QStringList &messages);

    LaunchHost &m_host;
    EmulatorRunner &m_runner;
    const LaunchSettings &m_settings;
    Variant m_variant;
    QString m_startdir;
    QString m_tempdir;
    archive::Staging m_staging;
    DiskPieces m_pieces;
    /// The media paths given to `stage`, in staging order; the same texts are put back after the run.
    std::array<QString, media.size()> m_mediaPaths;
    option::StagedPaths m_staged;
};

} // namespace launch
