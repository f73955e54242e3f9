// The launch: staging the media, the option text, running the emulator, putting the media back.
#include "Unit1.h"

#include "archive/ArchiveLibrary.h"
#include "archive/Staging.h"
#include "core/Launch.h"
#include "core/OptionText.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QDir>
#include <QPointer>

#include <array>
#include <memory>

struct TForm1::LaunchState
{
    explicit LaunchState(TForm1 *form)
        : staging(form->tempdir(), [form](const QString &command) { return form->UnLha(form, command); })
    {
    }

    archive::Staging staging;
    /// The media paths given to `melt`, in staging order; the same texts are put back after the run.
    std::array<QString, launch::media.size()> mediaPaths;
    option::StagedPaths staged;
};

TForm1::LaunchState &TForm1::launchState()
{
    if (!m_launch)
        m_launch = std::make_shared<LaunchState>(this);
    return *m_launch;
}

void TForm1::kido()
{
    // The wait below serves the event loop; no second launch may begin inside it.
    if (m_launching)
        return;
    m_launching = true;
    const Variant variant = selectedVariant();
    // Disabling the window for the run takes the focus away; it comes back to the same control.
    const QPointer<QWidget> focused = focusWidget();

    // 1. The head, shown before anything else happens.
    const QString head = option::head(m_settings);
    platform::MessageBox::plain(head);

    // 2. Stage the media; a failed extraction abandons the launch and takes back what was extracted.
    m_launch = std::make_shared<LaunchState>(this);
    startDiskPieces();
    LaunchState &state = *m_launch;
    for (size_t i = 0; i < launch::media.size(); ++i) {
        const launch::Medium medium = launch::media[i];
        state.mediaPaths[i] = launch::mediaPath(m_settings, medium);
        const QString staged = melt(state.mediaPaths[i]);
        if (staged == archive::Staging::failureMarker()) {
            state.staging.abandon();
            m_launch.reset();
            m_launching = false;
            return;
        }
        launch::stagedPath(state.staged, medium) = staged;
    }

    if (variant != Variant::None) {
        // 3. The option text; for fMSX-AT large disk images are split into pieces here.
        const QString text = option::optionText(m_settings, head, state.staged, variant,
                                                [this](const QString &disk) { return bunfiles(disk); });
        // 4.-6. In the emulators' folder: the FM-PAC ROM's name, then FMSX.CFG. Failures go unreported.
        platform::setCurrentDirectory(m_startdir);
        launch::bringFmPacRom(m_startdir, variant);
        option::writeResponseFile(QDir(m_startdir).filePath(QLatin1String(launch::responseFileName)), text);

        // 7.-9. Run the emulator with the main window disabled, serving the windows until it ends.
        setEnabled(false);
        platform::Process emulator;
        if (!emulator.start(launch::commandLine(variant), m_startdir))
            platform::MessageBox::plain(launch::startFailureMessage());
        emulator.waitForFinished();
    }

    restoreMedia(variant);
    m_launching = false;
    // The focus comes back with the window: no control counts as entered by the user.
    if (focused && isEnabled() && !focused->hasFocus())
        focused->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::restoreMedia(Variant variant)
{
    LaunchState &state = *m_launch;
    // 10. fMSX-AT: the pieces back into the disk images. An image whose join failed does not hold the
    // emulator's work (its pieces do): a copy of an archive member then goes neither back nor away.
    QStringList unjoined;
    if (variant == Variant::AT) {
        for (const QString &disk : {state.staged.DiskA, state.staged.DiskB}) {
            if (!disk.isEmpty() && !ketfiles(disk))
                unjoined << disk;
        }
    }
    // 11.
    setEnabled(true);
    // 12. Disk and tape images back into their archives; ROM images only deleted.
    for (size_t i = 0; i < launch::media.size(); ++i) {
        const launch::Medium medium = launch::media[i];
        if (unjoined.contains(launch::stagedPath(state.staged, medium)))
            state.staging.keep(state.mediaPaths[i]);
        else if (launch::writtenBack(medium))
            comp(state.mediaPaths[i]);
        else
            dele(state.mediaPaths[i]);
    }
    m_launch.reset();
}

QString TForm1::melt(const QString &mediaPath)
{
    return launchState().staging.melt(mediaPath);
}

void TForm1::comp(const QString &mediaPath)
{
    launchState().staging.comp(mediaPath);
}

void TForm1::dele(const QString &mediaPath)
{
    launchState().staging.dele(mediaPath);
}

int TForm1::UnLha(void *hwnd, const QString &command)
{
    return archive::runCommand(hwnd, command);
}
