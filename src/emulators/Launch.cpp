/*
 * Maps each medium to its field in the settings or staged paths, and a variant to its command line
 * and ROM file name. The functions share no state, and only bringFmPacRom touches the disk.
 * DirectRunner::run takes its command line and failure message from here.
 */
#include "emulators/Launch.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace launch {

const QString &mediaPath(const LaunchSettings &s, Medium m)
{
    switch (m) {
    case Medium::DiskA:
        return s.diskA;
    case Medium::DiskB:
        return s.diskB;
    case Medium::Slot1:
        return s.slot1;
    case Medium::Slot2:
        return s.slot2;
    case Medium::Tape:
        return s.tape;
    }
    // Reached only by a value outside the enumerators; a reference result still needs an object to
    // refer to.
    return s.tape;
}

QString &stagedPath(option::StagedPaths &staged, Medium m)
{
    switch (m) {
    case Medium::DiskA:
        return staged.diskA;
    case Medium::DiskB:
        return staged.diskB;
    case Medium::Slot1:
        return staged.slot1;
    case Medium::Slot2:
        return staged.slot2;
    case Medium::Tape:
        return staged.tape;
    }
    return staged.tape;
}

const QString &stagedPath(const option::StagedPaths &staged, Medium m)
{
    // The cast lets both overloads share one switch; nothing is written through it, and the result
    // is const again.
    return stagedPath(const_cast<option::StagedPaths &>(staged), m);
}

bool writtenBack(Medium m)
{
    return m != Medium::Slot1 && m != Medium::Slot2;
}

QString commandLine(Variant variant)
{
    switch (variant) {
    case Variant::Dos:
        return QStringLiteral("FMSX-DOS.EXE @FMSX.CFG");
    case Variant::AT:
        return QStringLiteral("GO32 FMSXAT.EXE");
    case Variant::OpenMsx: // started by its argument list
    case Variant::None:
        break;
    }
    return QString();
}

bool bringFmPacRom(const QString &dir, Variant variant)
{
    if (variant != Variant::Dos && variant != Variant::AT)
        return true;
    const QDir folder(dir);
    const QString dosName = folder.filePath(QStringLiteral("FMPAC.ROM"));
    const QString atName = folder.filePath(QStringLiteral("FMBIOS.ROM"));
    const QString &wanted = variant == Variant::Dos ? dosName : atName;
    const QString &other = variant == Variant::Dos ? atName : dosName;
    // With both files present neither is touched, and with neither present there is nothing to
    // rename; both cases count as success.
    if (!platform::fileExists(other) || platform::fileExists(wanted))
        return true;
    return QFile::rename(other, wanted);
}

QString startFailureMessage()
{
    return QStringLiteral("エミュレーターが異常です");
}

} // namespace launch
