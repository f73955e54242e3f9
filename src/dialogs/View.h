/*
 * Declares the screen settings dialog, constructed on a caller's TLaunchSettings.
 */
#pragma once

#include "SettingsDialog.h"

class TForm3 : public SettingsDialog
{
    Q_OBJECT
public:
    explicit TForm3(TLaunchSettings &settings);
};
