/*
 * Centres a window in the part of its screen left free by panels.
 */
#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    // A frame that is invalid or narrower than the window is ignored and the window's own size
    // used.
    const QSize size = frame.isValid() && frame.width() >= window->width() ? frame : window->size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace platform
