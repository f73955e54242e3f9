/*
 * Declares the dialog for debug messages, joystick and file choices.
 */
#pragma once

#include "SettingsDialog.h"

class TForm4 : public SettingsDialog
{
    Q_OBJECT
public:
    explicit TForm4(TLaunchSettings &settings);
};
