#include "support_gui.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace guitest {

QStringList emulatorPrograms()
{
    return {QStringLiteral("FMSX-DOS.EXE"), QStringLiteral("FMSXAT.EXE"), QStringLiteral("GO32.EXE")};
}

bool waitForFocus(QWidget *window)
{
    // A generous limit: on a busy machine the focus can take seconds to arrive, and it comes at once otherwise.
    return QTest::qWaitFor(
        [window] {
            return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle() &&
                   window->isActiveWindow();
        },
        30000);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace guitest
