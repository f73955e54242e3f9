#include "IntField.h"

#include <algorithm>

#include "core/SettingsRules.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QWheelEvent>

namespace {
std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

void beep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}
} // namespace

bool focusMovesInsideWindow(const QFocusEvent &event)
{
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

IntField::IntField(QString &boundText, const IntFieldRange &range, QWidget *parent)
    : IntField(boundText, range, settings::leaveRule(range), parent)
{
}

IntField::IntField(QString &boundText, const IntFieldRange &range, const IntFieldRange &leaveRule, QWidget *parent)
    : QAbstractSpinBox(parent)
    , m_bound(boundText)
    , m_range(range)
    , m_leaveRule(leaveRule)
{
    // A number needs no input method; with it on, composed characters would bypass the key filter.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhPreferLatin);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(boundText);
    connect(lineEdit(), &QLineEdit::textChanged, this, &IntField::writeThrough);
}

void IntField::setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

int IntField::value() const
{
    return settings::readIntField(text(), m_range);
}

void IntField::setValue(int value)
{
    setText(settings::intFieldText(value, m_range));
}

void IntField::setText(const QString &text)
{
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
    writeThrough(text);
}

void IntField::writeThrough(const QString &text)
{
    m_bound = text;
}

void IntField::stepBy(int steps)
{
    // Like a program's set: one step from the number shown, then clamped (so "500" in a field up
    // to 200 steps to 200).
    const qint64 stepped = static_cast<qint64>(value()) + (steps > 0 ? 1 : -1);
    const int next = static_cast<int>(std::clamp<qint64>(stepped, m_range.min, m_range.max));
    setText(QString::number(next));
    if (hasFocus())
        selectAll();
}

QAbstractSpinBox::StepEnabled IntField::stepEnabled() const
{
    if (isReadOnly() || !isEnabled())
        return StepNone;
    // A step is possible wherever it changes the number, also from outside the range.
    const int v = value();
    StepEnabled enabled = StepNone;
    if (v != m_range.max)
        enabled |= StepUpEnabled;
    if (v != m_range.min)
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State IntField::validate(QString &input, int &pos) const
{
    // Any text is kept as typed; the key filter refuses the characters that are not allowed, and
    // leaving the field corrects the number.
    Q_UNUSED(input);
    Q_UNUSED(pos);
    return QValidator::Acceptable;
}

void IntField::fixup(QString &input) const
{
    Q_UNUSED(input);
}

bool IntField::isAllowedCharacter(QChar c) const
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    if (c == QLatin1Char('+') || c == QLatin1Char('-'))
        return true;
    return QLocale().decimalPoint() == QString(c);
}

void IntField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        QAbstractSpinBox::keyPressEvent(event);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only single steps: the page keys are not the field's.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        beep();
        event->accept();
        return;
    default:
        break;
    }
    const Qt::KeyboardModifiers shortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString typed = event->text();
    if (!(event->modifiers() & shortcutModifiers) && !typed.isEmpty()) {
        for (const QChar c : typed) {
            // Control characters (backspace, escape, ...) edit the text as in any edit.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                continue;
            if (!isAllowedCharacter(c)) {
                beep();
                event->accept();
                return;
            }
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void IntField::focusOutEvent(QFocusEvent *event)
{
    const bool leaving = focusMovesInsideWindow(*event);
    if (leaving) {
        const QString after = settings::textAfterLeaving(text(), m_range, m_leaveRule);
        if (after != text())
            setText(after);
    }
    QAbstractSpinBox::focusOutEvent(event);
    if (leaving)
        emit exited();
}

void IntField::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
