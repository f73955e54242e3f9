/*
 * Hands SettingsDialog a fixed caption and client size, nothing more.
 */
#include "Sys.h"

TForm6::TForm6(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form6"), QStringLiteral("システムの設定"), 380, 356)
{
}
