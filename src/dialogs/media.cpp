/*
 * Passes the name, title and 382 by 353 size to SettingsDialog.
 */
#include "media.h"

TForm2::TForm2(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form2"), QStringLiteral("メディアの設定"), 382, 353)
{
}
