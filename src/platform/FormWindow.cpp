/*
 * Provides the fixed-size windows of the program, their font and their placement. The font family
 * comes from the override if one is set, else from a list tried in order of preference. A window
 * takes its font and size in the constructor, centres itself at its first show and reports each
 * close through a signal.
 */
#include "FormWindow.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace platform {

namespace {

/// The family set by `setFormFamily`; the chosen one when empty.
QString &familyOverride()
{
    static QString family;
    return family;
}

QString firstInstalledFamily()
{
    for (const QString &family : formFamilies()) {
        // The font database answers a missing name with a substitute; only an exact match counts.
        if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0)
            return family;
    }
    return QString();
}

} // namespace

QStringList formFamilies()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")};
}

QString formFamily()
{
    if (!familyOverride().isEmpty())
        return familyOverride();
    // Probed once per run, and an empty result is kept too; clearing the override returns to this
    // same choice.
    static const QString chosen = firstInstalledFamily();
    return chosen;
}

void setFormFamily(const QString &family)
{
    familyOverride() = family;
}

QFont formFont(int pixelHeight)
{
    QFont font;
    const QString family = formFamily();
    // With no listed family installed, Qt gets the whole list and picks its own substitute.
    if (family.isEmpty())
        font.setFamilies(formFamilies());
    else
        font.setFamily(family);
    font.setPixelSize(pixelHeight);
    return font;
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    // The frame size counts only when it is at least as wide as the window; otherwise the window's
    // own size is used.
    const QSize size = frame.isValid() && frame.width() >= window->width() ? frame : window->size();
    // A 400x300 window in a 1920x1040 area at the origin goes to (760, 370).
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

FormWindow::FormWindow(const QString &objectName, const QString &caption, int clientWidth, int clientHeight,
                       QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(formFont(12));
    setFixedSize(clientWidth, clientHeight);
    setAutoFillBackground(true);
}

void FormWindow::showEvent(QShowEvent *event)
{
    if (m_centreOnShow) {
        // Cleared so that later shows leave the window where the user moved it.
        m_centreOnShow = false;
        centreOnScreen(this);
    }
    QWidget::showEvent(event);
}

// `FormClose` runs first and cannot refuse the close, since the event is accepted afterwards
// regardless. Qt hides the window only after this handler returns, so slots directly connected to
// `closed()` run before that.
void FormWindow::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    QWidget::closeEvent(event);
    emit closed();
}

} // namespace platform
