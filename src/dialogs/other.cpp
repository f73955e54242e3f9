#include "other.h"

TForm4::TForm4(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form4"), QStringLiteral("その他の設定"), 378, 355)
{
}
