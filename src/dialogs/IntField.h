#pragma once

#include "core/LaunchSettings.h"

#include <QAbstractSpinBox>
#include <QString>

#include <functional>

class QFocusEvent;

/// True when a focus change runs a field's rule on leaving: the focus moved to another control of the
/// same window. Switching to another window, or a popup menu opening, leaves the field untouched.
bool focusMovesInsideWindow(const QFocusEvent &event);

/// The integer field of the settings dialogs: a text with up/down buttons, bound to a text of the
/// settings record.
///
/// - The text may be empty or out of range while the field has the focus; it reads as the whole
///   number it spells, or the range's minimum.
/// - `setValue` (a program's set) clamps into the range and rewrites the text.
/// - The up/down buttons and the Up and Down keys add or subtract 1 within the range.
/// - Typed characters other than the digits, "+", "-" and the decimal separator are refused with a
///   beep.
/// - When the focus moves to another control of the window, the field's rule on leaving runs, then
///   the text falls back into the range; the text is rewritten only when the value changed.
///
/// Every change of the text is written into the bound record text at once.
class IntField : public QAbstractSpinBox
{
    Q_OBJECT
public:
    IntField(QString &boundText, const IntFieldRange &range, QWidget *parent = nullptr);
    /// With its own rule on leaving, `leaveRule`, in place of the one its range implies.
    IntField(QString &boundText, const IntFieldRange &range, const IntFieldRange &leaveRule, QWidget *parent);

    const IntFieldRange &range() const { return m_range; }

    /// The whole number of the text, or the range's minimum.
    int value() const;
    /// A program's set: clamps into the range and rewrites the text.
    void setValue(int value);
    /// Shows a text as it is (the record's text when a dialog loads the settings).
    void setText(const QString &text);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

    /// Test seam: while set, a refused character calls this instead of sounding the beep.
    static void setBeepHandler(std::function<void()> handler);

signals:
    /// The focus moved from the field to another control of its window; the rule has run.
    void exited();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool isAllowedCharacter(QChar c) const;
    void writeThrough(const QString &text);

    QString &m_bound;
    IntFieldRange m_range;
    IntFieldRange m_leaveRule;
};
