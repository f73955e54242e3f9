/*
 * Derives plain values from the launch settings: the debug mask, the mapper list, whose order
 * gives the stored indices their meaning, and the emulator names.
 */
#include "LaunchSettings.h"

#include <QStringList>

int LaunchSettings::debugMask() const
{
    // Each flag owns one bit, so weights 1 and 4 on give 5.
    return (debugWeight1 ? 1 : 0) | (debugWeight2 ? 2 : 0) | (debugWeight4 ? 4 : 0) | (debugWeight8 ? 8 : 0) |
           (debugWeight16 ? 16 : 0);
}

const QStringList &mapperTypes()
{
    static const QStringList types{
        QStringLiteral("Konami 8k"),  QStringLiteral("Konami 16k"), QStringLiteral("Konami5 8k"),
        QStringLiteral("Konami4 8k"), QStringLiteral("Ascii 8k"),   QStringLiteral("Ascii 16k"),
    };
    return types;
}

QString emulatorName(Variant variant)
{
    switch (variant) {
    case Variant::Dos:
        return QStringLiteral("fMSX-DOS");
    case Variant::AT:
        return QStringLiteral("fMSX-AT");
    case Variant::OpenMsx:
        return QStringLiteral("openMSX");
    case Variant::None:
        break;
    }
    return QString();
}
