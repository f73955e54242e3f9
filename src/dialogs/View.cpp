/*
 * Builds and runs the screen settings dialog, whose buttons, boxes and slider write into
 * m_settings as the user changes them. The constructor lays the controls out at fixed pixel
 * positions, connects them, and then loads the stored values with signals blocked so that loading
 * writes nothing back. The helpers in the unnamed namespace share a designWidth property between
 * placing and widening, and keep a radio group to a single Tab stop. tabOrder feeds both the Tab
 * chain and the choice of the first focus when the dialog is shown.
 */
#include "View.h"

#include "IntField.h"
#include "core/SettingsRules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

template <class W>
W *place(W *widget, const char *name, int x, int y, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    // fitCaptions reads this back as the lower limit of the width, so the designed width survives
    // later resizing.
    widget->setProperty("designWidth", width);
    return widget;
}

/// Frames drawn with their caption on the top line, as the dialog's layout assumes.
const QString dialogStyle = QStringLiteral(
    "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0px 1px; }"
    "QRadioButton, QCheckBox { spacing: 3px; }");

/// Widens captions that the font draws wider than designed, within their parent.
void fitCaptions(QWidget *dialog)
{
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!qobject_cast<QLabel *>(w) && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w))
            continue;
        // Polishing applies the style sheet and the final font first; sizeHint below would
        // otherwise measure the caption without them.
        w->ensurePolished();
        const int designed = w->property("designWidth").toInt();
        // The 2 pixels keep the caption off the parent's right edge. For s240, x is 96 in a frame
        // 169 wide, so room is 71.
        const int room = w->parentWidget()->width() - w->x() - 2;
        // Starts from the designed width and not the current one, so repeated calls do not add up.
        // With 65 designed and 71 of room, a hint of 80 gives 71 and a hint of 50 gives 65.
        w->resize(std::max(designed, std::min(w->sizeHint().width(), room)), w->height());
    }
}

/// Connects a group of radio buttons to a choice of the record.
template <class Choice>
void bindChoice(QObject *context, Choice &target, std::initializer_list<std::pair<QRadioButton *, Choice>> buttons)
{
    for (const auto &[button, value] : buttons) {
        // target is captured by reference and must outlive the connection, which ends when context
        // is destroyed. value is copied, since the list is gone by the time the signal fires.
        QObject::connect(button, &QRadioButton::toggled, context, [&target, value = value](bool on) {
            // A change of selection fires toggled twice, for the button going off and for the one
            // going on; only the latter carries the new choice.
            if (on)
                target = value;
        });
    }
}

/// Chains the controls in this order for the Tab key.
void chainTabOrder(const QList<QWidget *> &order)
{
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

/// Gives the focus to the first stop of the Tab order (in a radio group, its selected button); it
/// arrives when the window is activated.
void focusFirstStop(const QList<QWidget *> &order)
{
    for (QWidget *w : order) {
        const auto *radio = qobject_cast<QRadioButton *>(w);
        // Disabled controls, those without Tab focus and unselected radio buttons are passed over.
        // If nothing qualifies, the focus stays as it was.
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && (!radio || radio->isChecked())) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

/// A radio group is one stop of the Tab key, at its selected button.
void setRadioTabStop(QRadioButton *button)
{
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// Sets the present state and then follows each later change of selection. Call it once per dialog,
// as every call adds another connection per button.
void keepRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        setRadioTabStop(button);
        QObject::connect(button, &QRadioButton::toggled, button, [button] { setRadioTabStop(button); });
    }
}

// Needed after buttons were checked with their signals blocked, when the connections made by
// keepRadioTabStops have not run.
void updateRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>())
        setRadioTabStop(button);
}

/// Gives every control without a font of its own the dialog's font. Under a style sheet the widgets
/// do not inherit their parent's font; a control with its own font keeps it, with its inner parts.
void applyDialogFont(QWidget *parent, const QFont &font)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->testAttribute(Qt::WA_SetFont))
            continue;
        w->setFont(font);
        applyDialogFont(w, font);
    }
}

} // namespace

// The order matters: fonts, Tab order and connections need the controls from buildControls, and
// fitCaptions comes last to measure with the final fonts.
TForm3::TForm3(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form3"), QStringLiteral("画面の設定"), 380, 351)
{
    setStyleSheet(dialogStyle);
    buildControls();
    applyDialogFont(this, font());
    chainTabOrder(tabOrder());
    bindControls();
    loadFromSettings();
    keepRadioTabStops(this);
    fitCaptions(this);
}

// A control inside a frame is placed relative to that frame: Hz50 at 24, 24 in GroupBox2 at 16, 16
// ends up at 40, 40 in the dialog. Radio buttons with the same parent exclude one another, so the
// frames also define the groups.
void TForm3::buildControls()
{
    GroupBox2 = place(new QGroupBox(QStringLiteral("割り込み周波数"), this), "GroupBox2", 16, 16, 105, 89);
    Hz50 = place(new QRadioButton(QStringLiteral("50Hz"), GroupBox2), "Hz50", 24, 24, 49, 17);
    Hz60 = place(new QRadioButton(QStringLiteral("60Hz"), GroupBox2), "Hz60", 24, 56, 57, 17);

    GroupBox1 = place(new QGroupBox(QStringLiteral("ポジションエミュレート"), this), "GroupBox1", 144, 16, 217, 89);
    notuse = place(new QRadioButton(QStringLiteral("行わない"), GroupBox1), "notuse", 16, 16, 73, 17);
    y = place(new QRadioButton(QStringLiteral("垂直方向"), GroupBox1), "y", 120, 16, 73, 17);
    x = place(new QRadioButton(QStringLiteral("水平方向"), GroupBox1), "x", 16, 56, 73, 17);
    all = place(new QRadioButton(QStringLiteral("全方向"), GroupBox1), "all", 120, 56, 65, 17);

    Sync = place(new QCheckBox(QStringLiteral("同期のエミュレートを行う。"), this), "Sync", 8, 128, 161, 17);
    sprite = place(new QCheckBox(QStringLiteral("スプライトをすべて表示する。"), this), "sprite", 8, 152, 169, 17);
    vga = place(new QCheckBox(QStringLiteral("VGAモードを許可する。"), this), "vga", 8, 176, 169, 17);

    GroupBox3 = place(new QGroupBox(QStringLiteral("ビデオモードの選択"), this), "GroupBox3", 192, 120, 169, 81);
    s200 = place(new QRadioButton(QStringLiteral("320*200"), GroupBox3), "s200", 16, 24, 65, 17);
    s240 = place(new QRadioButton(QStringLiteral("320*240"), GroupBox3), "s240", 96, 24, 65, 17);
    s480 = place(new QRadioButton(QStringLiteral("640*480"), GroupBox3), "s480", 16, 56, 65, 17);
    s212 = place(new QRadioButton(QStringLiteral("256*212"), GroupBox3), "s212", 96, 56, 65, 17);

    Label4 = place(new QLabel(QStringLiteral("画面リフレッシュ遅延"), this), "Label4", 232, 208, 107, 12);
    Linedelay = place(new IntField(m_settings.Linedelay, ranges::Linedelay, this), "Linedelay", 224, 224, 121, 50);
    Linedelay->setFont(platform::formFont(40));
    Linedelay->setAccessibleName(Label4->text());
    Label4->setBuddy(Linedelay);

    GroupBox4 = place(new QGroupBox(QStringLiteral("チップセット"), this), "GroupBox4", 8, 224, 193, 41);
    vesa = place(new QRadioButton(QStringLiteral("VESA"), GroupBox4), "vesa", 8, 16, 57, 17);
    s3 = place(new QRadioButton(QStringLiteral("S3"), GroupBox4), "s3", 64, 16, 49, 17);
    auto_ = place(new QRadioButton(QStringLiteral("自動認識"), GroupBox4), "auto", 112, 16, 73, 17);

    label1 = place(new QLabel(QStringLiteral(" 1画面更新間の割り込み発生数 "), this), "label1", 16, 272, 167, 12);
    uperiod = place(new IntField(m_settings.uperiod, ranges::uperiod, this), "uperiod", 40, 288, 121, 50);
    uperiod->setFont(platform::formFont(40));
    uperiod->setAccessibleName(label1->text().trimmed());
    label1->setBuddy(uperiod);

    Label3 = place(new QLabel(QStringLiteral("ガンマ補正"), this), "Label3", 248, 280, 56, 12);
    gamma_val = place(new QLabel(this), "gamma_val", 304, 280, 14, 12);
    gamma_val->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gamma_val->setBackgroundRole(QPalette::HighlightedText);
    gamma_val->setAutoFillBackground(true);
    gamma = place(new QSlider(Qt::Horizontal, this), "gamma", 200, 296, 153, 25);
    // Set before loading, because the slider forces setValue into its current range.
    gamma->setRange(ranges::gamma.min, ranges::gamma.max);
    gamma->setPageStep(2);
    gamma->setTickInterval(10);
    gamma->setTickPosition(QSlider::TicksBelow);
    gamma->setAccessibleName(Label3->text());
    Label3->setBuddy(gamma);
    Label2 = place(new QLabel(QStringLiteral("0     1     2      3     4     5"), this), "Label2", 208, 328, 140, 12);
}

// The constructor chains this list and showEvent searches it for the first stop, so both follow
// one order. The controls must already exist.
QList<QWidget *> TForm3::tabOrder() const
{
    // The frames pass the focus on to their buttons; a radio group is one stop at its checked button.
    return {Sync, sprite, vga,  uperiod, notuse, x,     y,  all,   Hz50,     Hz60,
            s480, s240,   s212, s200,    vesa,   auto_, s3, gamma, Linedelay};
}

void TForm3::bindControls()
{
    bindChoice(this, m_settings.ifreq, {{Hz50, Ifreq::Hz50}, {Hz60, Ifreq::Hz60}});
    bindChoice(this, m_settings.position,
               {{notuse, Position::notuse}, {x, Position::x}, {y, Position::y}, {all, Position::all}});
    bindChoice(this, m_settings.videomode,
               {{s200, VideoMode::s200}, {s240, VideoMode::s240}, {s480, VideoMode::s480}, {s212, VideoMode::s212}});
    bindChoice(this, m_settings.chipset, {{vesa, Chipset::vesa}, {s3, Chipset::s3}, {auto_, Chipset::autodetect}});
    connect(Sync, &QCheckBox::toggled, this, [this](bool on) { m_settings.Sync = on; });
    connect(sprite, &QCheckBox::toggled, this, [this](bool on) { m_settings.sprite = on; });
    connect(vga, &QCheckBox::toggled, this, [this](bool on) { m_settings.vga = on; });
    connect(gamma, &QSlider::valueChanged, this, [this](int value) { m_settings.gamma = value; });
    // valueChanged above stores the number; this signal, fired by user actions on the slider,
    // refreshes the text.
    connect(gamma, &QSlider::actionTriggered, this, &TForm3::gammaChange);
}

void TForm3::loadFromSettings()
{
    const QList<QWidget *> controls{Hz50, Hz60, notuse, x,    y,      all, s200,      s240,    s480, s212,
                                    vesa, s3,   auto_,  Sync, sprite, vga, Linedelay, uperiod, gamma};
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // The blockers hold until the function returns. Without them, setting a control would run the
    // bindControls lambdas and write into the record being read; a gamma outside the range, for
    // instance, would be replaced by the slider's clamped value.
    for (QWidget *w : controls)
        blockers.push_back(std::make_unique<QSignalBlocker>(w));

    (m_settings.ifreq == Ifreq::Hz50 ? Hz50 : Hz60)->setChecked(true);
    // Checking one button unchecks the others of its frame even with signals blocked. A value
    // without a case would leave the group unchanged.
    switch (m_settings.position) {
    case Position::notuse:
        notuse->setChecked(true);
        break;
    case Position::x:
        x->setChecked(true);
        break;
    case Position::y:
        y->setChecked(true);
        break;
    case Position::all:
        all->setChecked(true);
        break;
    }
    switch (m_settings.videomode) {
    case VideoMode::s200:
        s200->setChecked(true);
        break;
    case VideoMode::s240:
        s240->setChecked(true);
        break;
    case VideoMode::s480:
        s480->setChecked(true);
        break;
    case VideoMode::s212:
        s212->setChecked(true);
        break;
    }
    switch (m_settings.chipset) {
    case Chipset::vesa:
        vesa->setChecked(true);
        break;
    case Chipset::s3:
        s3->setChecked(true);
        break;
    case Chipset::autodetect:
        auto_->setChecked(true);
        break;
    }
    Sync->setChecked(m_settings.Sync);
    sprite->setChecked(m_settings.sprite);
    vga->setChecked(m_settings.vga);
    Linedelay->setText(m_settings.Linedelay);
    uperiod->setText(m_settings.uperiod);
    gamma->setValue(m_settings.gamma);
    // The stored text is shown as it is, not worked out again from the slider.
    gamma_val->setText(m_settings.gamma_val);
    updateRadioTabStops(this);
}

// A page step from 20 to 22 arrives with sliderPosition at 22 and value still at 20, so reading
// value would give the text of the step before. The text is stored beside the number for the next
// load.
void TForm3::gammaChange()
{
    // The action has moved the slider's position; its value follows after this handler.
    const QString text = settings::gammaText(gamma->sliderPosition());
    gamma_val->setText(text);
    m_settings.gamma_val = text;
}

void TForm3::showEvent(QShowEvent *event)
{
    // The variant switch may have relabelled controls while the dialog was hidden.
    fitCaptions(this);
    // A dialog shown again keeps the control that had the focus last; only one without any gets
    // the first stop.
    if (!focusWidget())
        focusFirstStop(tabOrder());
    SettingsDialog::showEvent(event);
}
