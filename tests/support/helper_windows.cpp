// A test program of the test support's own, run by support_world: each test function shows a window no
// test answers, or reports the world it runs in, so support_world can see what the guard makes of it.

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>

class HelperWindows : public QObject
{
    Q_OBJECT

private slots:
    void world()
    {
        for (const char *name : {"PINORUN_TEST_WORLD", "TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            qInfo("%s=%s", name, qgetenv(name).constData());
    }
    void box()
    {
        using namespace platform::MessageBox;
        const Button pressed = show(nullptr, QStringLiteral("ちょっと"), QStringLiteral("不意の問い"), Icon::Question,
                                    {Button::Yes, Button::No, Button::Cancel});
        qInfo("answered %s", pressed == Button::Cancel ? "Cancel" : "something else");
    }
    void fileDialog()
    {
        platform::FileDialog::Request request;
        request.kind = platform::FileDialog::Kind::Save;
        request.title = QStringLiteral("名前を付けて保存");
        request.fileName = QStringLiteral("DISK.DSK");
        qInfo("answered %s", platform::FileDialog::run(nullptr, request) ? "a file" : "a cancel");
    }
    void modalDialog()
    {
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("Form7"));
        dialog.setWindowTitle(QStringLiteral("手で開いた窓"));
        qInfo("ended with %d", dialog.exec());
    }
    void directMessageBox()
    {
        QMessageBox::warning(nullptr, QStringLiteral("直の箱"), QStringLiteral("シームを通らない箱"));
        qInfo("closed");
    }
};

QTEST_MAIN(HelperWindows)
#include "helper_windows.moc"
