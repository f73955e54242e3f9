/*
 * Shows a help page from the program's resources in a single window that later calls fill again
 * and bring to the front.
 */
#include "HelpViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>

namespace platform {

QWidget *showHelpContents(const QString &helpFile)
{
    // Becomes null if the window is destroyed elsewhere, so the next call builds a new one.
    static QPointer<QTextBrowser> viewer;
    if (!viewer) {
        viewer = new QTextBrowser;
        viewer->setObjectName(QStringLiteral("helpViewer"));
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer->setOpenExternalLinks(false);
        viewer->resize(520, 480);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            viewer->move(screen->availableGeometry().center() - viewer->rect().center());
    }
    // Only the last suffix is dropped: "a.b.hlp" gives "a.b". Without a matching page, the window
    // shows `helpFile` itself as plain text.
    const QString base = QFileInfo(helpFile).completeBaseName();
    viewer->setWindowTitle(base + QStringLiteral(" ヘルプ"));
    QFile file(QStringLiteral(":/help/") + base + QStringLiteral(".html"));
    if (file.open(QIODevice::ReadOnly))
        viewer->setHtml(QString::fromUtf8(file.readAll()));
    else
        viewer->setPlainText(helpFile);
    viewer->moveCursor(QTextCursor::Start);
    viewer->show();
    viewer->raise();
    return viewer;
}

} // namespace platform
