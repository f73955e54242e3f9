#pragma once

class QWidget;

namespace platform {

/// Moves a top-level window to the centre of its screen (works with or without a window manager).
void centreOnScreen(QWidget *window);

} // namespace platform
