#pragma once

#include <QList>
#include <QObject>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QFont;

/// The helpers with which the settings dialogs lay out their controls at fixed places: the frame style,
/// the fitting of captions to the font, the fonts under a style sheet, the Tab order and the radio groups.
namespace formlayout {

/// Names a control and puts it at its designed place and size; the designed width is kept for
/// `fitCaptions`.
template <class W> W *place(W *widget, const char *name, int x, int y, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    widget->setProperty("designWidth", width);
    return widget;
}

/// The style sheet of the frames: a group box is drawn with its caption on its top line, as the fixed
/// layouts assume, and the check boxes and radio buttons keep a narrow gap before their caption.
QString frameStyle();

/// Gives a widget the frame style. The controls inside it then no longer inherit its font: follow with
/// `applyDialogFont` once they are made.
void applyFrameStyle(QWidget *widget);

/// Gives every control below `parent` without a font of its own the font `font`. Under a style sheet
/// the widgets do not inherit their parent's font; a control with its own font keeps it, with its inner
/// parts.
void applyDialogFont(QWidget *parent, const QFont &font);

/// The smallest pixel size to which `fitCaption` shrinks a caption.
inline constexpr int minimumPixelSize = 9;

/// Makes a control's whole caption visible in its font: a label, check box or radio button that the font
/// draws wider than designed widens as far as its parent leaves room; a caption still too wide, or a push
/// button's, is drawn a pixel smaller at a time. Starts from the designed width and size each time, so it
/// can run again after the caption changed. Word-wrapped labels and other controls are left as they are.
void fitCaption(QWidget *control);

/// `fitCaption` for every control of a window.
void fitCaptions(QWidget *dialog);

/// Connects a group of radio buttons to a choice of the record: the button that becomes checked
/// writes its value.
template <class Choice>
void bindChoice(QObject *context, Choice &target, std::initializer_list<std::pair<QRadioButton *, Choice>> buttons)
{
    for (const auto &[button, value] : buttons) {
        QObject::connect(button, &QRadioButton::toggled, context, [&target, value = value](bool on) {
            if (on)
                target = value;
        });
    }
}

/// Blocks the signals of these controls for as long as the returned blockers live.
std::vector<std::unique_ptr<QSignalBlocker>> blockSignalsOf(const QList<QWidget *> &controls);

/// Chains the controls in this order for the Tab key.
void chainTabOrder(const QList<QWidget *> &order);

/// Gives the focus to the first stop of the Tab order (in a radio group, its selected button); it
/// arrives when the window is activated.
void focusFirstStop(const QList<QWidget *> &order);

/// Makes a radio button a stop of the Tab key if it is selected, so a radio group is one stop, at its
/// selected button; a click still gives any button the focus.
void setRadioTabStop(QRadioButton *button);

/// Sets the Tab stops of every radio button of a dialog, and keeps them as the selection changes.
void keepRadioTabStops(QWidget *dialog);

/// Sets the Tab stops of every radio button of a dialog again, after the program changed the
/// selection with the buttons' signals blocked.
void updateRadioTabStops(QWidget *dialog);

} // namespace formlayout
