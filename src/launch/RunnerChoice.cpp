/*
 * Chooses how an emulator is started, from its variant and the kind of its program file. Both
 * public functions ask isDosEmulator(), so the missing-DOSBox check agrees with the runner chosen.
 */
#include "launch/RunnerChoice.h"

#include "emulators/dosbox/DosBoxRunner.h"
#include "emulators/Launch.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "emulators/openmsx/OpenMsxRunner.h"
#include "platform/DosBox.h"

namespace launch {

namespace {

bool isDosEmulator(Variant variant, const QString &startdir)
{
    return variant != Variant::None && variant != Variant::OpenMsx &&
           !platform::dosProgram(commandLine(variant), startdir).isEmpty();
}

} // namespace

std::unique_ptr<EmulatorRunner> runnerFor(Variant variant, const QString &startdir)
{
    if (variant == Variant::OpenMsx)
        return std::make_unique<OpenMsxRunner>(openmsx::findProgram());
    if (isDosEmulator(variant, startdir))
        return std::make_unique<DosBoxRunner>(platform::findDosBox());
    return std::make_unique<DirectRunner>();
}

bool dosBoxMissing(const QList<Variant> &variants, const QString &startdir)
{
    for (Variant variant : variants) {
        // The first DOS variant settles the answer, as the search for DOSBox does not depend on
        // the variant.
        if (isDosEmulator(variant, startdir))
            return platform::findDosBox().isEmpty();
    }
    return false;
}

} // namespace launch
