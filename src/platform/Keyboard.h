#pragma once

#include <optional>

namespace platform {

/// Whether the Control key is held down at this moment.
bool controlKeyHeld();

/// Test seam: a fixed answer for controlKeyHeld(), or no value for the real keyboard state.
void setControlKeyOverride(std::optional<bool> held);

} // namespace platform
