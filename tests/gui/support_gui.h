#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Helpers shared by the tests of the main window.
namespace guitest {

/// The emulators' program files whose presence the main window tests at start-up.
QStringList emulatorPrograms();

/// Creates or empties a file and writes `bytes` into it; a test failure when it cannot be opened.
void writeFile(const QString &path, const QByteArray &bytes = QByteArray());

} // namespace guitest
