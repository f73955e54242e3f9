#pragma once

#include "platform/FormWindow.h"

/// The save-as dialog `form7`: a name and two buttons.
class Tform7 : public platform::FormWindow
{
    Q_OBJECT
public:
    Tform7();
};
