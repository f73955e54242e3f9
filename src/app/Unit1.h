#pragma once

// Former names of the main window's header and class, for the launch code until it moves to its own class.
#include "app/MainWindow.h"
#include "core/TLaunchSettings.h"

#ifndef TForm1
#define TForm1 MainWindow
#endif
