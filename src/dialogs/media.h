/*
 * Declares a SettingsDialog subclass constructed on a caller's TLaunchSettings.
 */
#pragma once

#include "SettingsDialog.h"

class TForm2 : public SettingsDialog
{
    Q_OBJECT
public:
    explicit TForm2(TLaunchSettings &settings);
};
