#pragma once

// Former names of the settings record's header and type, for the launch code until it uses the new ones.
#include "core/LaunchSettings.h"

using TLaunchSettings = LaunchSettings;
