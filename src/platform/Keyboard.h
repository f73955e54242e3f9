#pragma once

#include <optional>

class QMenuBar;

namespace platform {

/// Whether the Control key is held down at this moment.
bool controlKeyHeld();

/// Test seam: a fixed answer for controlKeyHeld(), or no value for the real keyboard state.
void setControlKeyOverride(std::optional<bool> held);

/// The menu bar's keyboard mode, the same on every platform: F10, or Alt pressed and released alone,
/// moves the focus to `bar` with its first item highlighted; Left and Right move through the items, Enter
/// (or Space, Down) chooses one, and Esc, F10 or Alt again leave it, the focus going back to where it
/// was. The keys act while `bar`'s window is active and enabled.
void enableMenuBarKeys(QMenuBar *bar);

} // namespace platform
