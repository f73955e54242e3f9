/*
 * Turns a launch request into a run of openMSX and into the texts shown before it. The check, the
 * shown command line and the run each build their extras through `openMsxExtras`, so for the same
 * settings and discovery state they agree on the disk interface. When the settings name none, that
 * helper asks `chosenDiskInterface`, which reads the shared discovery catalog.
 */
#include "emulators/openmsx/OpenMsxRunner.h"

#include "emulators/Launch.h"
#include "emulators/openmsx/OpenMsxCatalog.h"
#include "emulators/openmsx/OpenMsxRun.h"

#include <utility>

namespace launch {

QString chosenDiskInterface(const LaunchSettings &settings)
{
    if (!settings.openmsxDiskExtension.trimmed().isEmpty() || (settings.diskA.isEmpty() && settings.diskB.isEmpty()))
        return QString();
    // Holds only the machine: calling `openMsxExtras` here would come straight back to this
    // function.
    openmsx::OpenMsxExtras named;
    named.machine = settings.openmsxMachine.trimmed();
    // An unknown answer counts as having a drive, so an interface is added only to a machine known
    // to lack one.
    if (openmsx::machineHasDiskDrive(openmsx::machineFor(settings, named)).value_or(true))
        return QString();
    const openmsx::Discovery &discovery = openmsx::Discovery::instance();
    if (!discovery.isReady())
        return QString();
    const QList<openmsx::Hardware> interfaces = discovery.catalog().diskInterfaces();
    return interfaces.isEmpty() ? QString() : interfaces.first().name;
}

openmsx::OpenMsxExtras openMsxExtras(const LaunchSettings &settings)
{
    openmsx::OpenMsxExtras extras;
    extras.machine = settings.openmsxMachine.trimmed();
    extras.diskExtension = settings.openmsxDiskExtension.trimmed();
    if (extras.diskExtension.isEmpty())
        extras.diskExtension = chosenDiskInterface(settings);
    return extras;
}

OpenMsxRunner::OpenMsxRunner(QString program)
    : m_program(std::move(program))
{
}

QString OpenMsxRunner::checkBeforeLaunch(const LaunchSettings &settings) const
{
    const QString unusable = openmsx::unusableMachineMessage(m_program, settings.openmsxMachine);
    if (!unusable.isEmpty())
        return unusable;
    return openmsx::mediaCheck(settings, openMsxExtras(settings));
}

QString OpenMsxRunner::shownHead(const RunRequest &request) const
{
    const QString program = m_program.isEmpty() ? QStringLiteral("openmsx") : m_program;
    QString head = openmsx::commandLineText(program, request.settings, request.staged, openMsxExtras(request.settings),
                                            request.startdir, request.tempdir);
    // Asked again because the extras do not tell whether the interface was named in the settings
    // or chosen here.
    const QString chosen = chosenDiskInterface(request.settings);
    if (!chosen.isEmpty())
        head += QStringLiteral("\nディスクドライブのない機種なので、ディスクインターフェース「%1」を使います。")
                    .arg(chosen);
    return head;
}

RunResult OpenMsxRunner::run(const RunRequest &request)
{
    if (m_program.isEmpty())
        return RunResult{false, startFailureMessage()};
    const openmsx::RunOutcome outcome =
        openmsx::runSettings(m_program, request.settings, request.staged, openMsxExtras(request.settings),
                             request.startdir, request.tempdir, {}, request.observer);
    return RunResult{outcome.started, outcome.message};
}

} // namespace launch
