/*
 * Puts a message or question to the user in a modal QMessageBox, or hands it to a callback that
 * answers in the window's place. Both forms of show() ask handler() first and build a window only
 * when neither slot holds a function; the plain() forms end in the first show(). The caller gets
 * back one of the buttons it offered, or Ok when it offered none.
 */
#include "MessageBox.h"

#include "Screen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>
#include <QMessageBox>
#include <QPushButton>

namespace platform::MessageBox {

namespace {
Handler &installed()
{
    static Handler h;
    return h;
}

Handler &fallback()
{
    static Handler h;
    return h;
}

// The handler that answers instead of a window: a test's own, else the test program's guard.
const Handler &handler()
{
    // The result may itself be empty, so callers test it before the call: calling an empty
    // std::function throws.
    return installed() ? installed() : fallback();
}

QMessageBox::StandardButton toStandard(Button b)
{
    switch (b) {
    case Button::Ok:
        return QMessageBox::Ok;
    case Button::Yes:
        return QMessageBox::Yes;
    case Button::No:
        return QMessageBox::No;
    case Button::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(Icon i)
{
    switch (i) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void setHandler(Handler h)
{
    // An empty handler uninstalls the present one, and the fallback slot answers again.
    installed() = std::move(h);
}

void setFallbackHandler(Handler h)
{
    fallback() = std::move(h);
}

Button show(QWidget *parent, const QString &caption, const QString &text, Icon icon, const QList<Button> &buttons)
{
    // The code below relies on first(), which needs a non-empty list.
    const QList<Button> offered = buttons.isEmpty() ? QList<Button>{Button::Ok} : buttons;
    if (handler()) {
        const Button answer = handler()(Shown{caption, text, icon, offered, {}});
        // An answer that was not offered becomes the first button: with {Yes, No} offered, Cancel
        // turns into Yes.
        return offered.contains(answer) ? answer : offered.first();
    }
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::NoButton, parent);
    QMessageBox::StandardButtons set;
    for (Button b : offered)
        set |= toStandard(b);
    box.setStandardButtons(set);
    box.setDefaultButton(toStandard(offered.first()));
    // The buttons must be in the box before one can be named for Escape. {Yes, No, Cancel} gives
    // Cancel, {Ok} gives Ok.
    box.setEscapeButton(toStandard(offered.contains(Button::Cancel) ? Button::Cancel : offered.first()));
    // However short its text, the box is wide enough to show its title in the title bar.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        // A caption 150 pixels wide asks for 270; one of 50 asks for 170 and is raised to 200.
        const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 120;
        // The spacer has no height and spans a new last row, so it widens the layout from which
        // the box takes its size.
        grid->addItem(new QSpacerItem(std::max(200, titleWidth), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // A box without a visible owner (the start-up error, say) stands in the middle of the screen.
    if (!parent || !parent->isVisible()) {
        box.adjustSize();
        centreOnScreen(&box);
    }
    const int r = box.exec();
    for (Button b : offered) {
        if (r == toStandard(b))
            return b;
    }
    return offered.contains(Button::Cancel) ? Button::Cancel : offered.first();
}

Button show(QWidget *parent, const QString &caption, const QString &text, Icon icon, const QList<Button> &buttons,
            const QStringList &labels)
{
    // Beyond this check the list is not empty and each index into `buttons` is also valid in
    // `labels`.
    if (buttons.isEmpty() || labels.size() != buttons.size())
        return show(parent, caption, text, icon, buttons);
    const Button escape = buttons.contains(Button::Cancel) ? Button::Cancel : buttons.first();
    if (handler()) {
        const Button answer = handler()(Shown{caption, text, icon, buttons, labels});
        return buttons.contains(answer) ? answer : buttons.first();
    }
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::NoButton, parent);
    // Runs parallel to `buttons`: the same index means the same choice in both lists.
    QList<QPushButton *> pushButtons;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The roles keep the buttons in the order given; Escape is handled by the escape button.
        pushButtons << box.addButton(labels.at(i), QMessageBox::ActionRole);
    }
    box.setDefaultButton(pushButtons.first());
    box.setEscapeButton(pushButtons.at(buttons.indexOf(escape)));
    if (!parent || !parent->isVisible()) {
        box.adjustSize();
        centreOnScreen(&box);
    }
    box.exec();
    // With custom buttons exec() returns no standard button value, so the pressed button is found
    // by its pointer; no match gives -1 and thus `escape`.
    const qsizetype pressed = pushButtons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    return pressed >= 0 ? buttons.at(pressed) : escape;
}

void plain(const QString &text)
{
    plain(text, Icon::None);
}

void plain(const QString &text, Icon icon)
{
    show(QApplication::activeWindow(), QApplication::applicationDisplayName(), text, icon, {Button::Ok});
}

} // namespace platform::MessageBox
