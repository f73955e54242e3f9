/*
 * Derives a settings form that adds only a constructor.
 */
#pragma once

#include "SettingsDialog.h"

class TForm6 : public SettingsDialog
{
    Q_OBJECT
public:
    explicit TForm6(TLaunchSettings &settings);
};
