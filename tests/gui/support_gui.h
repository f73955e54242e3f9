#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

/// Helpers shared by the tests of the main window.
namespace guitest {

/// The emulators' program files whose presence the main window tests at start-up.
QStringList emulatorPrograms();

/// Waits until the window is the one that has the platform's focus. A dialog above the main window
/// counts as active as soon as the main window is, before its own activation arrives, so waiting for
/// `isActiveWindow()` is not enough.
[[nodiscard]] bool waitForFocus(QWidget *window);

/// Creates or empties a file and writes `bytes` into it; a test failure when it cannot be opened.
void writeFile(const QString &path, const QByteArray &bytes = QByteArray());

} // namespace guitest
