/*
 * Shows the run log in one window that is shared by all calls: the file is opened first, so a
 * missing log leaves any open window as it was.
 */
#include "RunLogWindow.h"

#include "platform/MessageBox.h"

#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

QWidget *showRunLog(QWidget *parent, const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        platform::MessageBox::plain(QStringLiteral("起動の記録はまだありません。"));
        return nullptr;
    }
    // Closing the window deletes it, and the QPointer then turns null, so the next call builds a
    // new one. `parent` matters only at that moment.
    static QPointer<QPlainTextEdit> view;
    if (!view) {
        view = new QPlainTextEdit(parent);
        view->setObjectName(QStringLiteral("runlog_view"));
        view->setWindowFlag(Qt::Window);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view->setWindowTitle(QStringLiteral("起動の記録"));
        view->resize(640, 420);
    }
    view->setPlainText(QString::fromUtf8(file.readAll()));
    // The newest launch is at the end.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // A reused window may be hidden behind others, so it is also raised and activated.
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}
