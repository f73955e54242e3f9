#pragma once

#include <QStringList>

class QWidget;

/// Helpers shared by the tests of the settings dialogs.
namespace dialogtest {

/// Shows a window and waits until it is the active window (focus events need an active window).
[[nodiscard]] bool showActive(QWidget *window);

/// Clicks a button where its indicator or caption begins (a check box takes clicks on its
/// indicator and caption only).
void click(QWidget *button);

/// Gives `first` the focus as a Tab would, then presses Tab `steps` times; the object names of the
/// focused controls, `first` included.
QStringList tabChain(QWidget *first, int steps);

/// The captioned controls of a window (labels, buttons, check boxes, radio buttons) whose caption the
/// font draws wider than the control, or that reach outside their parent; "name: caption" each.
QStringList cutCaptions(const QWidget *window);

/// The controls of a window whose font is not of the program's font family; "name: family" each.
QStringList foreignFonts(const QWidget *window);

} // namespace dialogtest
