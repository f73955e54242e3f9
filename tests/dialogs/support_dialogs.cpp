/*
 * Drives and inspects dialog windows for the tests. The free functions send real clicks and Tab
 * presses or walk a window's children and return a list of findings, so an empty list means
 * nothing was found. The fixture wraps the life of a dialog: it swaps the current directory while
 * the dialog is made, then routes file dialog requests to itself until teardown.
 */
#include "support_dialogs.h"

#include "dialogs/FormWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace dialogtest {

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    // A generous limit: on a busy machine the activation can take seconds, and it comes at once otherwise.
    return QTest::qWaitForWindowActive(window, 30000);
}

void click(QWidget *button)
{
    // Aims 8 pixels in from the left, or at the middle of a button narrower than 16: a width of 10
    // gives x = 5.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(8, button->width() / 2), button->height() / 2));
}

QStringList tabChain(QWidget *first, int steps)
{
    QStringList names;
    first->setFocus(Qt::TabFocusReason);
    // Runs once more than it presses Tab, to record the last control reached: 2 steps give 3
    // names. The list is shorter if the focus is lost.
    for (int i = 0; i <= steps; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        names << focused->objectName();
        if (i < steps)
            QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names;
}

QStringList cutCaptions(const QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QString caption;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            caption = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            caption = button->text();
        else
            continue;
        // A push button's size hint holds a minimum width of the style; its text needs less.
        const int needed = qobject_cast<const QPushButton *>(w) ? w->fontMetrics().horizontalAdvance(caption) + 6
                                                                : w->sizeHint().width();
        // geometry() is relative to the direct parent, which may be a nested widget rather than
        // the window.
        const QRect inParent(QPoint(0, 0), w->parentWidget()->size());
        if (needed > w->width() || !inParent.contains(w->geometry()))
            cut << w->objectName() + QStringLiteral(": ") + caption +
                       QStringLiteral(" (%1 > %2)").arg(needed).arg(w->width());
    }
    return cut;
}

QStringList foreignFonts(const QWidget *window)
{
    // QFontInfo reports the font really used after matching, not the one requested. The size 12
    // plays no part, as only families are compared.
    const QString family = QFontInfo(formFont(12)).family();
    QStringList foreign;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        const QString used = QFontInfo(w->font()).family();
        if (used != family)
            foreign << w->objectName() + QStringLiteral(": ") + used;
    }
    return foreign;
}

void FileDialogFixture::setUpDialog(const std::function<void()> &makeDialog)
{
    m_startDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    makeDialog();
    QVERIFY(QDir::setCurrent(m_startDir));
    m_requests.clear();
    m_answers.clear();
    // The handler captures this fixture, so tearDownDialog() must remove it before the fixture
    // goes.
    platform::FileDialog::setHandler([this](const platform::FileDialog::Request &request) {
        m_requests << request;
        return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
    });
}

void FileDialogFixture::tearDownDialog(const std::function<void()> &deleteDialog)
{
    platform::FileDialog::setHandler({});
    deleteDialog();
    m_dir.reset();
}

} // namespace dialogtest
