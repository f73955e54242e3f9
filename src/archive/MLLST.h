#pragma once

#include "platform/FormWindow.h"

/// The archive member chooser `Form8`.
class TForm8 : public platform::FormWindow
{
    Q_OBJECT
public:
    TForm8();
};
