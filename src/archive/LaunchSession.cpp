#include "LaunchSession.h"

#include "platform/Paths.h"

#include <QDir>

namespace launch {

LaunchSession::LaunchSession(LaunchHost &host, EmulatorRunner &runner, const LaunchSettings &settings, Variant variant,
                             const QString &startdir, const QString &tempdir, archive::Staging::Command unlha)
    : m_host(host)
    , m_runner(runner)
    , m_settings(settings)
    , m_variant(variant)
    , m_startdir(startdir)
    , m_tempdir(tempdir)
    , m_staging(tempdir, std::move(unlha))
{
}

bool LaunchSession::run()
{
    // Settings the emulator cannot run (openMSX: a disk on a machine without a drive) stop the launch
    // before it begins.
    const QString refusal = m_runner.checkBeforeLaunch(m_settings);
    if (!refusal.isEmpty()) {
        m_host.showMessage(refusal);
        return false;
    }

    // 1. The head, shown before anything else happens.
    const QString head = option::head(m_settings);
    m_host.showMessage(head);

    // 2. A failed extraction abandons the launch; the main window was never disabled.
    if (!stageMedia())
        return false;
    if (m_variant != Variant::None)
        runEmulator(head);
    putMediaBack();
    return true;
}

bool LaunchSession::stageMedia()
{
    for (size_t i = 0; i < media.size(); ++i) {
        const Medium medium = media[i];
        m_mediaPaths[i] = mediaPath(m_settings, medium);
        const archive::Staging::Staged staged = m_staging.stage(m_mediaPaths[i]);
        if (staged.failed()) {
            m_host.showMessage(staged.failure);
            show(m_staging.abandon());
            return false;
        }
        stagedPath(m_staged, medium) = staged.path;
    }
    return true;
}

void LaunchSession::runEmulator(const QString &head)
{
    // openMSX takes its settings as arguments: no option text, no FM-PAC ROM to rename, no FMSX.CFG.
    if (m_variant == Variant::OpenMsx) {
        platform::setCurrentDirectory(m_startdir);
        runAndReport(QString());
        return;
    }
    // 3. The option text; for fMSX-AT large disk images are split into pieces here.
    const QString text = option::optionText(m_settings, head, m_staged, m_variant,
                                            [this](const QString &disk) { return splitDisk(disk); });
    // 4.-6. In the emulators' folder: the FM-PAC ROM's name, then FMSX.CFG. Failures go unreported.
    platform::setCurrentDirectory(m_startdir);
    bringFmPacRom(m_startdir, m_variant);
    option::writeResponseFile(QDir(m_startdir).filePath(QLatin1String(responseFileName)), text);

    runAndReport(text);
}

void LaunchSession::runAndReport(const QString &optionText)
{
    // 7.-9. Run the emulator with the main window disabled.
    m_host.setMainWindowEnabled(false);
    const RunResult result =
        m_runner.run(RunRequest{m_variant, m_startdir, m_tempdir, m_settings, m_staged, optionText});
    if (!result.message.isEmpty())
        m_host.showMessage(result.message);
}

void LaunchSession::putMediaBack()
{
    // 10. fMSX-AT: the pieces back into the disk images. An image whose join failed does not hold the
    // emulator's work (its pieces do): a copy of an archive member then goes neither back nor away.
    QStringList unjoined;
    if (m_variant == Variant::AT) {
        for (const QString &disk : {m_staged.DiskA, m_staged.DiskB}) {
            if (!disk.isEmpty() && !joinDisk(disk))
                unjoined << disk;
        }
    }
    // 11.
    m_host.setMainWindowEnabled(true);
    // 12. Disk and tape images back into their archives; ROM images only deleted.
    for (size_t i = 0; i < media.size(); ++i) {
        const Medium medium = media[i];
        if (unjoined.contains(stagedPath(m_staged, medium)))
            m_staging.keep(m_mediaPaths[i]);
        else if (writtenBack(medium))
            show(m_staging.writeBack(m_mediaPaths[i], m_host.controlKeyHeld()));
        else
            show(m_staging.discard(m_mediaPaths[i]));
    }
}

QString LaunchSession::splitDisk(const QString &diskPath)
{
    return m_pieces.split(diskPath, m_tempdir);
}

bool LaunchSession::joinDisk(const QString &diskPath)
{
    if (m_pieces.join(diskPath) != DiskPieces::JoinResult::Failed)
        return true;
    m_host.showMessage(DiskPieces::joinFailureMessage(diskPath, m_pieces.keptFolder(diskPath)));
    return false;
}

void LaunchSession::show(const QStringList &messages)
{
    for (const QString &message : messages)
        m_host.showMessage(message);
}

} // namespace launch
