/*
 * Lays out dialog controls at fixed places and adapts them to the font in use, working on live
 * widgets without keeping state of its own. What must survive from one run to the next is stored
 * on the widgets as dynamic properties: designed width, designed pixel size and a scale's text.
 * Fonts come first, since fitting captions and lining up scales both measure text; placing one
 * control after another then relies on the fitted widths. The remaining helpers set the Tab chain,
 * the first focus and the single Tab stop of a radio group.
 */
#include "FormLayout.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace formlayout {

QString frameStyle()
{
    return QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0px 1px; }"
        "QRadioButton, QCheckBox { spacing: 3px; }");
}

void applyFrameStyle(QWidget *widget)
{
    widget->setStyleSheet(frameStyle());
}

void applyDialogFont(QWidget *parent, const QFont &font)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->testAttribute(Qt::WA_SetFont))
            continue;
        // Setting the font also marks the control as having its own, so a second run passes over
        // it and everything below it.
        w->setFont(font);
        applyDialogFont(w, font);
    }
}

namespace {

/// The width a control needs to show its whole caption in its current font.
int neededWidth(QWidget *w)
{
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        // A push button's size hint holds a minimum width of the style; its text needs less.
        return button->fontMetrics().horizontalAdvance(button->text()) + 6;
    }
    return w->sizeHint().width();
}

/// Remembers a control's designed width and font size the first time it is fitted, so a later fitting
/// (after a caption change) starts again from the design.
std::pair<int, int> designOf(QWidget *w)
{
    // A width stored earlier by place() or lineUpScale() wins over the current one, which may
    // already be a fitted width.
    if (!w->property("designWidth").isValid())
        w->setProperty("designWidth", w->width());
    // The pixel size is -1 for a font set in points; fitCaption() then neither restores nor
    // shrinks the font.
    if (!w->property("designPixelSize").isValid())
        w->setProperty("designPixelSize", w->font().pixelSize());
    return {w->property("designWidth").toInt(), w->property("designPixelSize").toInt()};
}

} // namespace

void fitCaption(QWidget *w)
{
    const auto *label = qobject_cast<QLabel *>(w);
    const bool pushButton = qobject_cast<QPushButton *>(w);
    if (!(label && !label->wordWrap()) && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w) &&
        !pushButton)
        return;
    const auto [designWidth, designPixelSize] = designOf(w);
    // Applies the style and its style sheet first, so that the font and size hints measured below
    // are the final ones.
    w->ensurePolished();
    // Undoes the shrinking of an earlier run, so a shorter caption gets its full size back.
    if (designPixelSize > 0 && w->font().pixelSize() != designPixelSize) {
        QFont font = w->font();
        font.setPixelSize(designPixelSize);
        w->setFont(font);
    }
    // A caption widens as far as its frame leaves room (a push button keeps its size), then, when it is
    // still wider than that, is drawn a pixel smaller at a time.
    const int room = pushButton ? designWidth : std::max(designWidth, w->parentWidget()->width() - w->x() - 2);
    // With a designed width of 40 at x 150 in a parent 200 wide, the room is 48: a caption needing
    // 45 gets 45, one needing 60 gets 48 and is shrunk below.
    w->resize(std::max(designWidth, std::min(neededWidth(w), room)), w->height());
    for (int px = designPixelSize - 1; px >= minimumPixelSize && neededWidth(w) > w->width(); --px) {
        QFont font = w->font();
        font.setPixelSize(px);
        w->setFont(font);
    }
}

void fitCaptions(QWidget *dialog)
{
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        // The search also descends into child windows, whose controls are left out here.
        if (w->window() == dialog)
            fitCaption(w);
    }
}

int tickX(const QSlider *slider, int value)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = slider->invertedAppearance() != (option.direction == Qt::RightToLeft);
    // The option carries the asked value instead of the slider's current one, so the slider itself
    // need not move.
    option.sliderPosition = value;
    option.sliderValue = value;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // The handle travels over the groove less its own length; the ticks are drawn under its middle.
    QStyle *style = slider->style();
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const int span = std::max(0, groove.width() - handle.width());
    // With a groove of 100 from x 0, a handle of 10 and a range of 0 to 9, the span is 90 and
    // value 3 gives 0 + 5 + 30 = 35; upside down it gives 65.
    return groove.x() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(option.minimum, option.maximum, value, span, option.upsideDown);
}

void lineUpScale(QLabel *scale, const QSlider *slider, const QList<int> &values)
{
    // The text is saved before it is cleared below; a later run reads the numbers from the
    // property.
    if (!scale->property("scaleText").isValid())
        scale->setProperty("scaleText", scale->text());
    const QString text = scale->property("scaleText").toString();
    const QStringList numbers = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    scale->setText(QString());
    scale->setAccessibleName(text);

    QWidget *parent = scale->parentWidget();
    struct Mark
    {
        QLabel *label;
        int left;
    };
    std::vector<Mark> marks;
    int left = parent->width();
    int right = 0;
    // Numbers and values are paired by position, and a surplus on either side is ignored.
    for (qsizetype i = 0; i < numbers.size() && i < values.size(); ++i) {
        const QString name = scale->objectName() + QLatin1Char('_') + QString::number(i);
        // A later run finds the label by its numbered name and reuses it instead of stacking a
        // second one on top.
        auto *label = scale->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
        if (!label) {
            label = new QLabel(numbers.at(i), scale);
            label->setObjectName(name);
            // A child added to a parent that is already visible stays hidden until it is shown.
            label->show();
        }
        label->setFont(scale->font());
        label->setAlignment(Qt::AlignCenter);
        const int width = label->sizeHint().width();
        label->setProperty("designWidth", width);
        label->resize(width, scale->height());
        const int centre = slider->mapTo(parent, QPoint(tickX(slider, values.at(i)), 0)).x();
        // A label 20 wide centred at 195 in a parent of 200 moves from 185 to 180. The inner
        // maximum keeps the upper bound from falling below 0, which std::clamp requires.
        const int labelLeft = std::clamp(centre - width / 2, 0, std::max(0, parent->width() - width));
        marks.push_back({label, labelLeft});
        left = std::min(left, labelLeft);
        right = std::max(right, labelLeft + width);
    }
    if (marks.empty())
        return;
    scale->setGeometry(left, scale->y(), right - left, scale->height());
    scale->setProperty("designWidth", scale->width());
    // The marks are in the parent's coordinates, so the scale's left edge, known only after the
    // loop, is subtracted.
    for (const Mark &mark : marks)
        mark.label->move(mark.left - left, 0);
}

void placeAfter(const QWidget *caption, QWidget *follower)
{
    // Reads the caption's present width, so it has to run after fitCaption(); both widgets are
    // taken to share a parent.
    follower->move(caption->x() + caption->width() + captionGap, follower->y());
}

std::optional<QString> breakOnlyAfter(const QString &text, const QFontMetrics &metrics, int width,
                                      const QString &breakAfter)
{
    QStringList lines;
    QString rest = text;
    // At 10 pixels a character and a width of 60, "ab/cd/efg" broken after "/" gives "ab/cd/" and
    // "efg". The last character is no candidate for a cut, so each round leaves a shorter,
    // non-empty rest and the loop ends.
    while (metrics.horizontalAdvance(rest) > width) {
        // The longest head that fits and ends with a break character.
        qsizetype cut = -1;
        for (qsizetype i = 0; i < rest.size() - 1; ++i) {
            if (breakAfter.contains(rest.at(i)) && metrics.horizontalAdvance(rest.left(i + 1)) <= width)
                cut = i + 1;
        }
        if (cut < 0)
            return std::nullopt;
        lines << rest.left(cut);
        rest = rest.mid(cut);
    }
    lines << rest;
    return lines.join(QLatin1Char('\n'));
}

void chainTabOrder(const QList<QWidget *> &order)
{
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

void focusFirstStop(const QList<QWidget *> &order)
{
    for (QWidget *w : order) {
        const auto *radio = qobject_cast<QRadioButton *>(w);
        // If no control qualifies, the focus stays where it was.
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && (!radio || radio->isChecked())) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void setRadioTabStop(QRadioButton *button)
{
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void keepRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        setRadioTabStop(button);
        // Both the button losing the selection and the one gaining it emit toggled, so the stop
        // moves along. The button is also the context object, which ends the connection with it.
        QObject::connect(button, &QRadioButton::toggled, button, [button] { setRadioTabStop(button); });
    }
}

void updateRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>())
        setRadioTabStop(button);
}

} // namespace formlayout
