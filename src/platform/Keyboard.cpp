#include "Keyboard.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

namespace platform {

namespace {
std::optional<bool> &controlOverride()
{
    static std::optional<bool> held;
    return held;
}
} // namespace

void setControlKeyOverride(std::optional<bool> held)
{
    controlOverride() = held;
}

bool controlKeyHeld()
{
    if (controlOverride())
        return *controlOverride();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace platform

namespace platform {

namespace {

/// Watches the keys of the menu bar's window (an application-wide filter: the focus may be anywhere in
/// it) and drives the bar's keyboard mode.
/// The menu bar's look for `MenuBarKeys`: the toolkit's own Alt handling is off (it differs between
/// platforms and has no F10), and the item chosen from the keyboard is drawn highlighted as an open one is
/// (the Fusion style highlights an item only while its menu is open).
class MenuBarKeyStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuBarItem && widget && widget->hasFocus() && (option->state & State_Selected)) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem chosen(*item);
                chosen.state |= State_Sunken;
                QProxyStyle::drawControl(element, &chosen, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

class MenuBarKeys : public QObject
{
public:
    explicit MenuBarKeys(QMenuBar *bar)
        : QObject(bar)
        , m_bar(bar)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        case QEvent::MouseButtonPress:
            m_altAlone = false;
            return false;
        default:
            return false;
        }
        // A key event travels from the focused widget up through its parents: it is looked at once.
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *window = m_bar->window();
        if (!widget || widget != (QApplication::focusWidget() ? QApplication::focusWidget() : window) ||
            widget->window() != window || !window->isEnabled() || !window->isActiveWindow())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::KeyRelease) {
            if (key->key() == Qt::Key_Alt && m_altAlone && !key->isAutoRepeat()) {
                m_altAlone = false;
                toggle();
                return true;
            }
            return false;
        }
        if (key->key() == Qt::Key_Alt) {
            if (!key->isAutoRepeat())
                m_altAlone = true;
            return false;
        }
        m_altAlone = false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
            toggle();
            return true;
        }
        if (widget != m_bar)
            return false;
        if (key->key() == Qt::Key_Escape) {
            leave();
            return true;
        }
        if (!m_bar->activeAction())
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            QAction *chosen = m_bar->activeAction();
            if (chosen->menu()) {
                // The item's menu opens once this key is done with, its first entry chosen; Esc there
                // comes back to the bar.
                QTimer::singleShot(0, m_bar, [bar = m_bar, chosen] {
                    bar->setActiveAction(chosen);
                    if (QMenu *menu = chosen->menu(); menu->isVisible() && !menu->actions().isEmpty())
                        menu->setActiveAction(menu->actions().constFirst());
                });
                return true;
            }
            // A command: the focus goes back first, then the command runs (it may open a window).
            leave();
            chosen->trigger();
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool inMenuMode() const { return QApplication::focusWidget() == m_bar && m_bar->activeAction(); }

    void toggle()
    {
        if (inMenuMode())
            leave();
        else
            enter();
    }

    void enter()
    {
        QAction *first = nullptr;
        for (QAction *action : m_bar->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
                first = action;
                break;
            }
        }
        if (!first)
            return;
        m_returnTo = QApplication::focusWidget();
        m_bar->setFocus(Qt::MenuBarFocusReason);
        highlight(m_bar->actionGeometry(first).center());
    }

    /// Highlights the item at `pos` (none outside the items) as the pointer resting there would: no menu
    /// opens, and Left and Right then move the highlight alone.
    void highlight(const QPoint &pos)
    {
        QMouseEvent rest(QEvent::MouseMove, pos, m_bar->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_bar, &rest);
    }

    void leave()
    {
        highlight(QPoint(-1, -1));
        if (m_returnTo && m_returnTo->isEnabled() && m_returnTo->isVisible())
            m_returnTo->setFocus(Qt::MenuBarFocusReason);
        else
            m_bar->clearFocus();
        m_returnTo = nullptr;
    }

    QMenuBar *m_bar;
    QPointer<QWidget> m_returnTo;
    bool m_altAlone = false;
};

} // namespace

void enableMenuBarKeys(QMenuBar *bar)
{
    auto *style = new MenuBarKeyStyle;
    style->setParent(bar);
    bar->setStyle(style);
    new MenuBarKeys(bar);
}

} // namespace platform
