#include "View.h"

TForm3::TForm3(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form3"), QStringLiteral("画面の設定"), 380, 351)
{
}
