#include "LaunchSettings.h"

#include <QStringList>

int LaunchSettings::debugMask() const
{
    return (bit0 ? 1 : 0) | (bit1 ? 2 : 0) | (bit2 ? 4 : 0) | (bit3 ? 8 : 0) | (bit4 ? 16 : 0);
}

const QStringList &mapperTypes()
{
    static const QStringList types{
        QStringLiteral("Konami 8k"),  QStringLiteral("Konami 16k"), QStringLiteral("Konami5 8k"),
        QStringLiteral("Konami4 8k"), QStringLiteral("Ascii 8k"),   QStringLiteral("Ascii 16k"),
    };
    return types;
}
