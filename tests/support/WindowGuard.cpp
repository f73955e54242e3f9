// The guard of every test program with windows: a message box or file dialog that no test answers fails
// the running test at once with what it says, and a modal window left open for a few seconds is closed
// again and fails the test with its name. No test waits on a window nobody will close.

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

using platform::MessageBox::Button;

// How long a modal window may stay open before the watchdog closes it: a test answers its windows
// through the seams at once, so this is only ever reached by a window nobody will close.
int modalLimitMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("PINORUN_TEST_MODAL_SECONDS", &ok);
    return (ok && seconds > 0 ? seconds : 5) * 1000;
}

QString buttonName(Button b)
{
    switch (b) {
    case Button::Ok:
        return QStringLiteral("OK");
    case Button::Yes:
        return QStringLiteral("Yes");
    case Button::No:
        return QStringLiteral("No");
    case Button::Cancel:
        return QStringLiteral("Cancel");
    }
    return QStringLiteral("?");
}

void fail(const QString &message)
{
    // The failure is the running test's, however deep in the program the window was asked for.
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

Button unexpectedBox(const platform::MessageBox::Shown &box)
{
    QStringList buttons;
    for (qsizetype i = 0; i < box.buttons.size(); ++i)
        buttons << (i < box.labels.size() ? box.labels.at(i) : buttonName(box.buttons.at(i)));
    fail(QStringLiteral("a message box no test expected: title \"%1\", text \"%2\", buttons [%3]")
             .arg(box.caption, box.text, buttons.join(QStringLiteral(", "))));
    // Answered as Escape would: the program goes on along its cancel path and the test ends.
    return box.buttons.contains(Button::Cancel) ? Button::Cancel : box.buttons.value(0, Button::Ok);
}

std::optional<QString> unexpectedFileDialog(const platform::FileDialog::Request &request)
{
    fail(QStringLiteral("a file dialog no test expected: %1 \"%2\" in \"%3\", proposing \"%4\"")
             .arg(request.kind == platform::FileDialog::Kind::Open ? QStringLiteral("open") : QStringLiteral("save"),
                  request.title, request.initialFolder, request.fileName));
    return std::nullopt;
}

QString describe(QWidget *window)
{
    QString name =
        window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName();
    name += QStringLiteral(" (%1, title \"%2\"")
                .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
    if (auto *box = qobject_cast<QMessageBox *>(window)) {
        QStringList buttons;
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        name += QStringLiteral(", text \"%1\", buttons [%2]").arg(box->text(), buttons.join(QStringLiteral(", ")));
    }
    return name + QLatin1Char(')');
}

// Looks at the modal window on top a few times a second (timers fire inside a modal window's own event
// loop too); one that stays open past the limit is closed and fails the test.
class ModalWatchdog : public QObject
{
public:
    explicit ModalWatchdog(QObject *parent)
        : QObject(parent)
        , m_limitMs(modalLimitMs())
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalWatchdog::check);
        m_timer.start(200);
    }

private:
    void check()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != m_watched) {
            m_watched = modal;
            m_closing = false;
            m_since.start();
            return;
        }
        if (!modal || m_since.elapsed() < m_limitMs)
            return;
        if (!m_closing) {
            fail(QStringLiteral("a modal window stayed open for %1 s and was closed by the test watchdog: %2")
                     .arg(m_limitMs / 1000)
                     .arg(describe(modal)));
            m_closing = true;
            m_since.start();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        // It would not close: hidden, its modal loop ends.
        modal->hide();
    }

    QTimer m_timer;
    QPointer<QWidget> m_watched;
    QElapsedTimer m_since;
    bool m_closing = false;
    const int m_limitMs;
};

void installGuard()
{
    platform::MessageBox::setFallbackHandler(unexpectedBox);
    platform::FileDialog::setFallbackHandler(unexpectedFileDialog);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        new ModalWatchdog(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installGuard)
