/*
 * Builds and runs the sound dialog, where choices go into m_settings as they are made. The
 * constructor places and connects the controls, then loads the record with signals blocked. Beside
 * the stored sound mode there is a second path: an event filter on the mode buttons watches for
 * focus, and the button entered applies its row of soundModeRules, which enables or disables the
 * quality, effect and channel fields. That path changes only what is enabled and leaves m_settings
 * alone. Controls must exist before they are chained, connected or loaded.
 */
#include "sound.h"

#include "IntField.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// Coordinates are relative to the widget's parent, which also owns it. The widget is returned so
// that creating, placing and assigning fit in one expression.
template <class W>
W *place(W *widget, const char *name, int x, int y, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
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
        w->ensurePolished();
        const int designed = w->property("designWidth").toInt();
        // Auto shows the limit: at x 112 in a frame 185 wide, room is 71, so a caption wanting 90
        // gets 71 and one wanting 50 keeps its designed 65.
        const int room = w->parentWidget()->width() - w->x() - 2;
        w->resize(std::max(designed, std::min(w->sizeHint().width(), room)), w->height());
    }
}

/// Which sound controls a sound mode uses: the quality, the effects (reverb, chorus, stereo) and the
/// speaker's channel priority.
struct SoundModeRule
{
    SoundMode mode;
    bool quality;
    bool effects;
    bool channels;
};

// applySoundModeRule looks a mode up here, so a new mode needs a row and a larger array size; a
// mode without a row would leave the controls as they are. SB switches on the quality alone,
// SB_AWE32 adds the effects, and Auto turns on all three.
constexpr std::array<SoundModeRule, 7> soundModeRules{{
    {SoundMode::NoSound, false, false, false},
    {SoundMode::Speaker, false, false, true},
    {SoundMode::Adlib, false, false, false},
    {SoundMode::SB, true, false, false},
    {SoundMode::GU, false, false, false},
    {SoundMode::SB_AWE32, true, true, false},
    {SoundMode::Auto, true, true, true},
}};

/// Chains the controls in this order for the Tab key.
void chainTabOrder(const QList<QWidget *> &order)
{
    // Each step links one neighbouring pair, so A, B, C gives A-B and then B-C. Testing i + 1
    // against the size makes an empty or one-element list do nothing.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

/// Gives the focus to the first stop of the Tab order (in a radio group, its selected button); it
/// arrives when the window is activated.
void focusFirstStop(const QList<QWidget *> &order)
{
    for (QWidget *w : order) {
        const auto *radio = qobject_cast<QRadioButton *>(w);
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

void keepRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        setRadioTabStop(button);
        QObject::connect(button, &QRadioButton::toggled, button, [button] { setRadioTabStop(button); });
    }
}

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
        // Skipping a widget with its own font also skips its children, because the recursion sits
        // below this test.
        if (!w || w->isWindow() || w->testAttribute(Qt::WA_SetFont))
            continue;
        w->setFont(font);
        applyDialogFont(w, font);
    }
}

} // namespace

// applyDialogFont follows buildControls, when the fields already have their own fonts;
// keepRadioTabStops follows loading, so it starts from the loaded selection.
TForm5::TForm5(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form5"), QStringLiteral("サウンド"), 379, 351)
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

void TForm5::buildControls()
{
    GroupBox1 = place(new QGroupBox(QStringLiteral("音源モードの選択"), this), "GroupBox1", 8, 16, 185, 113);
    Speaker = place(new QRadioButton(QStringLiteral("本体スピーカー"), GroupBox1), "Speaker", 8, 16, 105, 17);
    NoSound = place(new QRadioButton(QStringLiteral("音なし"), GroupBox1), "NoSound", 112, 16, 57, 17);
    SB = place(new QRadioButton(QStringLiteral("SoundBlaster"), GroupBox1), "SB", 8, 40, 89, 17);
    Adlib = place(new QRadioButton(QStringLiteral("Adlib"), GroupBox1), "Adlib", 112, 40, 57, 17);
    SB_AWE32 = place(new QRadioButton(QStringLiteral("SB AWE32"), GroupBox1), "SB_AWE32", 8, 64, 81, 17);
    Auto = place(new QRadioButton(QStringLiteral("自動選択"), GroupBox1), "Auto", 112, 64, 65, 17);
    GU = place(new QRadioButton(QStringLiteral("Gravis Ultrasound"), GroupBox1), "GU", 8, 88, 113, 17);

    GroupBox2 = place(new QGroupBox(QStringLiteral("FM音源エミュレーション"), this), "GroupBox2", 200, 16, 161, 113);
    OFF = place(new QRadioButton(QStringLiteral("OFF"), GroupBox2), "OFF", 24, 16, 113, 17);
    OPL2 = place(new QRadioButton(QStringLiteral("OPL2(Adlib)"), GroupBox2), "OPL2", 24, 40, 129, 17);
    MPU401 = place(new QRadioButton(QStringLiteral("MPU401（GM音源）"), GroupBox2), "MPU401", 24, 64, 113, 17);
    OPLMPU = place(new QRadioButton(QStringLiteral("OPLとMPU401"), GroupBox2), "OPLMPU", 24, 88, 97, 17);

    Label2 = place(new QLabel(QStringLiteral("起動時のボリューム"), this), "Label2", 56, 144, 102, 12);
    Volume = place(new QSlider(Qt::Horizontal, this), "Volume", 16, 160, 169, 33);
    Volume->setRange(ranges::Volume.min, ranges::Volume.max);
    Volume->setPageStep(2);
    Volume->setTickInterval(1);
    Volume->setTickPosition(QSlider::TicksBelow);
    Volume->setAccessibleName(Label2->text());
    Label2->setBuddy(Volume);
    Label1 =
        place(new QLabel(QStringLiteral("0           5          10         15"), this), "Label1", 24, 192, 156, 12);

    Scc = place(new QCheckBox(QStringLiteral("SCCをエミュレートする。"), this), "Scc", 208, 168, 145, 17);

    // Makes the number field for a caption, which becomes its accessible name, with the field as
    // the label's buddy, so the label must exist first. The field is handed the settings text
    // itself, and bindControls makes no connection for these four.
    auto field = [this](QLabel *label, const char *name, QString &text, const IntFieldRange &range, QRect rect) {
        auto *f = place(new IntField(text, range, this), name, rect.x(), rect.y(), rect.width(), rect.height());
        f->setFont(platform::formFont(29));
        f->setAccessibleName(label->text());
        label->setBuddy(f);
        return f;
    };
    lasi = place(new QLabel(QStringLiteral("音質の設定"), this), "lasi", 40, 216, 60, 12);
    Onsitu = field(lasi, "Onsitu", m_settings.Onsitu, ranges::Onsitu, {40, 232, 65, 39});
    lako = place(new QLabel(QStringLiteral("コーラス"), this), "lako", 168, 216, 43, 12);
    korasu = field(lako, "korasu", m_settings.korasu, ranges::korasu, {152, 232, 81, 39});
    last = place(new QLabel(QStringLiteral("ステレオ"), this), "last", 280, 216, 43, 12);
    Stereo = field(last, "Stereo", m_settings.Stereo, ranges::Stereo, {264, 232, 81, 39});

    lacha = place(new QLabel(QStringLiteral("音源チャネルの優先順位設定"), this), "lacha", 56, 288, 152, 12);
    channels = place(new QLineEdit(this), "channels", 32, 304, 193, 23);
    channels->setFont(platform::formFont(15));
    channels->setAccessibleName(lacha->text());
    lacha->setBuddy(channels);
    rari = place(new QLabel(QStringLiteral("リバーブ"), this), "rari", 280, 288, 44, 12);
    ribabu = field(rari, "ribabu", m_settings.ribabu, ranges::ribabu, {264, 304, 81, 39});

    for (QRadioButton *button : {NoSound, Speaker, Adlib, SB, GU, SB_AWE32, Auto})
        button->installEventFilter(this);
}

// Auto leads the list, yet the first stop is the selected mode button, as the unselected ones have
// no Tab focus.
QList<QWidget *> TForm5::tabOrder() const
{
    // The frames pass the focus on to their buttons; a radio group is one stop at its checked button.
    return {Auto, GU,     Speaker, NoSound, SB,     Adlib,  SB_AWE32, Volume, Scc,
            OFF,  MPU401, OPLMPU,  OPL2,    Onsitu, Stereo, ribabu,   korasu, channels};
}

void TForm5::bindControls()
{
    const std::pair<QRadioButton *, SoundMode> modes[] = {
        {NoSound, SoundMode::NoSound}, {Speaker, SoundMode::Speaker},   {Adlib, SoundMode::Adlib}, {SB, SoundMode::SB},
        {GU, SoundMode::GU},           {SB_AWE32, SoundMode::SB_AWE32}, {Auto, SoundMode::Auto},
    };
    for (const auto &[button, mode] : modes) {
        // mode = mode copies the value into the lambda; the local table no longer exists when the
        // signal fires.
        connect(button, &QRadioButton::toggled, this, [this, mode = mode](bool on) {
            // toggled also fires for the button being deselected, and taking its mode would store
            // the old choice.
            if (on)
                m_settings.soundmode = mode;
        });
    }
    const std::pair<QRadioButton *, FmMode> fmModes[] = {
        {OFF, FmMode::OFF}, {OPL2, FmMode::OPL2}, {MPU401, FmMode::MPU401}, {OPLMPU, FmMode::OPLMPU}};
    for (const auto &[button, mode] : fmModes) {
        connect(button, &QRadioButton::toggled, this, [this, mode = mode](bool on) {
            if (on)
                m_settings.fmmode = mode;
        });
    }
    connect(Volume, &QSlider::valueChanged, this, [this](int value) { m_settings.Volume = value; });
    connect(Scc, &QCheckBox::toggled, this, [this](bool on) { m_settings.Scc = on; });
    connect(channels, &QLineEdit::textChanged, this, [this](const QString &text) { m_settings.channels = text; });
}

QRadioButton *TForm5::soundModeButton(SoundMode mode) const
{
    switch (mode) {
    case SoundMode::NoSound:
        return NoSound;
    case SoundMode::Speaker:
        return Speaker;
    case SoundMode::Adlib:
        return Adlib;
    case SoundMode::SB:
        return SB;
    case SoundMode::GU:
        return GU;
    case SoundMode::SB_AWE32:
        return SB_AWE32;
    case SoundMode::Auto:
        return Auto;
    }
    // Reached only for a value outside the cases above. Returning a real button matters because
    // loadFromSettings dereferences the result unchecked by any null test.
    return Auto;
}

QRadioButton *TForm5::fmModeButton(FmMode mode) const
{
    switch (mode) {
    case FmMode::OFF:
        return OFF;
    case FmMode::OPL2:
        return OPL2;
    case FmMode::MPU401:
        return MPU401;
    case FmMode::OPLMPU:
        return OPLMPU;
    }
    return OFF;
}

void TForm5::loadFromSettings()
{
    const QList<QWidget *> controls{NoSound, Speaker, Adlib,  SB,  GU,     SB_AWE32, Auto,   OFF,    OPL2,
                                    MPU401,  OPLMPU,  Volume, Scc, Onsitu, Stereo,   ribabu, korasu, channels};
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // One blocker per control, held until the function returns. Without them the setters would run
    // the bindControls handlers and write into the record while it is being read; a Volume outside
    // the slider's range would come back clamped.
    for (QWidget *w : controls)
        blockers.push_back(std::make_unique<QSignalBlocker>(w));

    // Checks the button but does not apply the mode's rule; that waits for a mode button to
    // receive the focus in eventFilter.
    soundModeButton(m_settings.soundmode)->setChecked(true);
    fmModeButton(m_settings.fmmode)->setChecked(true);
    Volume->setValue(m_settings.Volume);
    Scc->setChecked(m_settings.Scc);
    Onsitu->setText(m_settings.Onsitu);
    Stereo->setText(m_settings.Stereo);
    ribabu->setText(m_settings.ribabu);
    korasu->setText(m_settings.korasu);
    channels->setText(m_settings.channels);
    // The blocked toggled signals could not move the Tab stops, so the radio buttons are refreshed
    // directly.
    updateRadioTabStops(this);
}

// Captions are enabled together with their fields. Texts and m_settings keep their values, so
// returning to a mode makes the earlier entries usable again.
void TForm5::applySoundModeRule(SoundMode mode)
{
    for (const SoundModeRule &rule : soundModeRules) {
        if (rule.mode != mode)
            continue;
        lasi->setEnabled(rule.quality);
        Onsitu->setEnabled(rule.quality);
        for (QWidget *w : std::initializer_list<QWidget *>{rari, ribabu, lako, korasu, last, Stereo})
            w->setEnabled(rule.effects);
        lacha->setEnabled(rule.channels);
        channels->setEnabled(rule.channels);
    }
}

// This and the six handlers below differ only in the mode they name; eventFilter picks one by the
// button entered. The NoSound row is all false, so every field the rules govern is disabled.
void TForm5::NoSoundEnter()
{
    applySoundModeRule(SoundMode::NoSound);
}

void TForm5::SpeakerEnter()
{
    applySoundModeRule(SoundMode::Speaker);
}

void TForm5::AdlibEnter()
{
    applySoundModeRule(SoundMode::Adlib);
}

// Enables Onsitu with its caption, and disables ribabu, korasu, Stereo and channels.
void TForm5::SBEnter()
{
    applySoundModeRule(SoundMode::SB);
}

void TForm5::GUEnter()
{
    applySoundModeRule(SoundMode::GU);
}

void TForm5::SB_AWE32Enter()
{
    applySoundModeRule(SoundMode::SB_AWE32);
}

void TForm5::AutoEnter()
{
    applySoundModeRule(SoundMode::Auto);
}

// Sees the events of the sound mode buttons, on which buildControls installed it. The type is
// tested first because the cast to QFocusEvent is valid only for a focus event.
bool TForm5::eventFilter(QObject *watched, QEvent *event)
{
    // A sound-mode button receiving the focus from the user (a click, Tab, the arrow keys) applies its
    // rule, also when it is already selected. The window regaining the activation is no such entry.
    if (event->type() == QEvent::FocusIn && focusMovesInsideWindow(*static_cast<QFocusEvent *>(event))) {
        if (watched == NoSound)
            NoSoundEnter();
        else if (watched == Speaker)
            SpeakerEnter();
        else if (watched == Adlib)
            AdlibEnter();
        else if (watched == SB)
            SBEnter();
        else if (watched == GU)
            GUEnter();
        else if (watched == SB_AWE32)
            SB_AWE32Enter();
        else if (watched == Auto)
            AutoEnter();
    }
    // The handlers do not consume the event: the base class's answer decides whether the button
    // still receives it.
    return SettingsDialog::eventFilter(watched, event);
}

void TForm5::showEvent(QShowEvent *event)
{
    // The variant switch may have relabelled controls while the dialog was hidden.
    fitCaptions(this);
    // focusWidget is null until a control in the dialog has been given the focus, so a reopened
    // dialog returns to where the user was.
    if (!focusWidget())
        focusFirstStop(tabOrder());
    SettingsDialog::showEvent(event);
}
