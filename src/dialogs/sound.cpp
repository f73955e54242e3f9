#include "sound.h"

TForm5::TForm5(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form5"), QStringLiteral("サウンド"), 379, 351)
{
}
