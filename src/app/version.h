#pragma once

// Former names of the About box's header and class, for the launch tests until they use the new ones.
#include "app/AboutBox.h"

using TAboutBox = AboutBox;
