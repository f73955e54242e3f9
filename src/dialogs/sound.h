/*
 * Declares a settings dialog constructed over a caller's modifiable TLaunchSettings.
 */
#pragma once

#include "SettingsDialog.h"

class TForm5 : public SettingsDialog
{
    Q_OBJECT
public:
    explicit TForm5(TLaunchSettings &settings);
};
