#include "SoundDialog.h"

#include "FormLayout.h"
#include "IntField.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <array>

using namespace formlayout;

namespace {

/// Which sound controls a sound mode uses: the quality, the effects (reverb, chorus, stereo) and the
/// speaker's channel priority.
struct SoundModeRule
{
    SoundMode mode;
    bool quality;
    bool effects;
    bool channels;
};

constexpr std::array<SoundModeRule, 7> soundModeRules{{
    {SoundMode::NoSound, false, false, false},
    {SoundMode::Speaker, false, false, true},
    {SoundMode::Adlib, false, false, false},
    {SoundMode::SB, true, false, false},
    {SoundMode::GU, false, false, false},
    {SoundMode::SB_AWE32, true, true, false},
    {SoundMode::Auto, true, true, true},
}};

} // namespace

SoundDialog::SoundDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form5"), QStringLiteral("サウンド"), 379, 351)
{
    setUpControls();
}

void SoundDialog::buildControls()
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

    auto field = [this](QLabel *label, const char *name, QString &text, const IntFieldRange &range, QRect rect) {
        auto *f = place(new IntField(text, range, this), name, rect.x(), rect.y(), rect.width(), rect.height());
        f->setFont(formFont(29));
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
    channels->setFont(formFont(15));
    channels->setAccessibleName(lacha->text());
    lacha->setBuddy(channels);
    rari = place(new QLabel(QStringLiteral("リバーブ"), this), "rari", 280, 288, 44, 12);
    ribabu = field(rari, "ribabu", m_settings.ribabu, ranges::ribabu, {264, 304, 81, 39});

    for (QRadioButton *button : {NoSound, Speaker, Adlib, SB, GU, SB_AWE32, Auto})
        button->installEventFilter(this);

    // The frames pass the focus on to their buttons; a radio group is one stop at its checked button.
    setTabStops({Auto, GU, Speaker, NoSound, SB, Adlib, SB_AWE32, Volume, Scc, OFF, MPU401, OPLMPU, OPL2, Onsitu,
                 Stereo, ribabu, korasu, channels});
}

void SoundDialog::bindControls()
{
    bindChoice(this, m_settings.soundmode,
               {{NoSound, SoundMode::NoSound},
                {Speaker, SoundMode::Speaker},
                {Adlib, SoundMode::Adlib},
                {SB, SoundMode::SB},
                {GU, SoundMode::GU},
                {SB_AWE32, SoundMode::SB_AWE32},
                {Auto, SoundMode::Auto}});
    bindChoice(this, m_settings.fmmode,
               {{OFF, FmMode::OFF}, {OPL2, FmMode::OPL2}, {MPU401, FmMode::MPU401}, {OPLMPU, FmMode::OPLMPU}});
    connect(Volume, &QSlider::valueChanged, this, [this](int value) { m_settings.Volume = value; });
    connect(Scc, &QCheckBox::toggled, this, [this](bool on) { m_settings.Scc = on; });
    connect(channels, &QLineEdit::textChanged, this, [this](const QString &text) { m_settings.channels = text; });
}

QRadioButton *SoundDialog::soundModeButton(SoundMode mode) const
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
    return Auto;
}

QRadioButton *SoundDialog::fmModeButton(FmMode mode) const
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

void SoundDialog::loadFromSettings()
{
    const auto blockers = blockSignalsOf({NoSound, Speaker, Adlib, SB, GU, SB_AWE32, Auto, OFF, OPL2, MPU401, OPLMPU,
                                          Volume, Scc, Onsitu, Stereo, ribabu, korasu, channels});

    soundModeButton(m_settings.soundmode)->setChecked(true);
    fmModeButton(m_settings.fmmode)->setChecked(true);
    Volume->setValue(m_settings.Volume);
    Scc->setChecked(m_settings.Scc);
    Onsitu->setText(m_settings.Onsitu);
    Stereo->setText(m_settings.Stereo);
    ribabu->setText(m_settings.ribabu);
    korasu->setText(m_settings.korasu);
    channels->setText(m_settings.channels);
    updateRadioTabStops(this);
}

void SoundDialog::applySoundModeRule(SoundMode mode)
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

void SoundDialog::NoSoundEnter()
{
    applySoundModeRule(SoundMode::NoSound);
}

void SoundDialog::SpeakerEnter()
{
    applySoundModeRule(SoundMode::Speaker);
}

void SoundDialog::AdlibEnter()
{
    applySoundModeRule(SoundMode::Adlib);
}

void SoundDialog::SBEnter()
{
    applySoundModeRule(SoundMode::SB);
}

void SoundDialog::GUEnter()
{
    applySoundModeRule(SoundMode::GU);
}

void SoundDialog::SB_AWE32Enter()
{
    applySoundModeRule(SoundMode::SB_AWE32);
}

void SoundDialog::AutoEnter()
{
    applySoundModeRule(SoundMode::Auto);
}

bool SoundDialog::eventFilter(QObject *watched, QEvent *event)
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
    return SettingsDialog::eventFilter(watched, event);
}
