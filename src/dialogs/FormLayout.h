#pragma once

#include <QList>
#include <QObject>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <optional>

class QFont;
class QFontMetrics;
class QLabel;
class QSlider;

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

/// The x of the tick of `value` on a horizontal slider, in the slider's own coordinates: where the
/// slider's style puts the middle of the handle at that value, which is where it draws the tick.
int tickX(const QSlider *slider, int value);

/// Lines the numbers of a scale up under a horizontal slider's ticks. The scale's text holds the
/// numbers separated by blanks, one for each of `values`; each becomes a label of its own (in the
/// scale's font), centred under the tick of its value, and the scale spans them, inside its parent.
/// The scale's text and accessible name become that text. Can run again after the font or the
/// slider changed; to be run once the scale has its font.
void lineUpScale(QLabel *scale, const QSlider *slider, const QList<int> &values);

/// The gap in pixels that `placeAfter` leaves between a caption and what follows it.
inline constexpr int captionGap = 4;

/// Puts `follower` on the same line right after `caption`, `captionGap` pixels from its end, so the
/// two never touch however wide the font draws the caption.
void placeAfter(const QWidget *caption, QWidget *follower);

/// Breaks a text into lines of at most `width` pixels in the font of `metrics`, only after one of the
/// `breakAfter` characters; a text that fits stays one line. A piece with no such break that still
/// does not fit stays whole (nullopt then: the text cannot be broken this way).
std::optional<QString> breakOnlyAfter(const QString &text, const QFontMetrics &metrics, int width,
                                      const QString &breakAfter);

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
