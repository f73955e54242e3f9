/*
 * Builds the sound settings form, ties its controls to the settings record and greys out those a
 * sound mode has no use for. The constructor calls setUpControls, which runs buildControls before
 * bindControls, because a binding needs the control to exist. Later, a sound-mode button that gets
 * the focus passes through eventFilter to its slot and on to applySoundModeRule, which finds the
 * mode's row in soundModeRules. That path changes only enabled states; the values reach the record
 * through the bindings.
 */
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
    SoundDevice mode;
    bool quality;
    bool effects;
    bool channels;
};

// Rows are found by their mode, so their order does not matter. The Awe32 row, for example, turns
// the quality and the effects on and the channel priority off. Keep the array size equal to the
// number of rows: a larger size would add zeroed rows, which could match the mode whose value is
// zero.
constexpr std::array<SoundModeRule, 7> soundModeRules{{
    {SoundDevice::None, false, false, false},
    {SoundDevice::Speaker, false, false, true},
    {SoundDevice::Adlib, false, false, false},
    {SoundDevice::SoundBlaster, true, false, false},
    {SoundDevice::GravisUltrasound, false, false, false},
    {SoundDevice::Awe32, true, true, false},
    {SoundDevice::Detect, true, true, true},
}};

} // namespace

SoundDialog::SoundDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form5"), QStringLiteral("サウンド"), 379, 351)
{
    // Has to run in this class's own constructor: during the base constructor a virtual call would
    // reach the empty buildControls of SettingsDialog, and no control would be made.
    setUpControls();
}

void SoundDialog::buildControls()
{
    // The buttons are children of their group box, not of the dialog. Qt makes radio buttons with
    // the same parent exclude each other, so the sound mode and the FM emulation below can each
    // keep a checked button. The names matter too: bindChoice finds the buttons by objectName.
    soundDeviceGroup = place(new QGroupBox(QStringLiteral("音源モードの選択"), this), "GroupBox1", 8, 16, 185, 113);
    speakerButton =
        place(new QRadioButton(QStringLiteral("本体スピーカー"), soundDeviceGroup), "Speaker", 8, 16, 105, 17);
    noSoundButton = place(new QRadioButton(QStringLiteral("音なし"), soundDeviceGroup), "NoSound", 112, 16, 57, 17);
    soundBlasterButton = place(new QRadioButton(QStringLiteral("SoundBlaster"), soundDeviceGroup), "SB", 8, 40, 89, 17);
    adlibButton = place(new QRadioButton(QStringLiteral("Adlib"), soundDeviceGroup), "Adlib", 112, 40, 57, 17);
    awe32Button = place(new QRadioButton(QStringLiteral("SB AWE32"), soundDeviceGroup), "SB_AWE32", 8, 64, 81, 17);
    autoDetectButton = place(new QRadioButton(QStringLiteral("自動選択"), soundDeviceGroup), "Auto", 112, 64, 65, 17);
    gravisUltrasoundButton =
        place(new QRadioButton(QStringLiteral("Gravis Ultrasound"), soundDeviceGroup), "GU", 8, 88, 113, 17);

    fmEmulationGroup =
        place(new QGroupBox(QStringLiteral("FM音源エミュレーション"), this), "GroupBox2", 200, 16, 161, 113);
    fmOffButton = place(new QRadioButton(QStringLiteral("OFF"), fmEmulationGroup), "OFF", 24, 16, 113, 17);
    opl2Button = place(new QRadioButton(QStringLiteral("OPL2(Adlib)"), fmEmulationGroup), "OPL2", 24, 40, 129, 17);
    mpu401Button =
        place(new QRadioButton(QStringLiteral("MPU401（GM音源）"), fmEmulationGroup), "MPU401", 24, 64, 113, 17);
    oplAndMpu401Button =
        place(new QRadioButton(QStringLiteral("OPLとMPU401"), fmEmulationGroup), "OPLMPU", 24, 88, 97, 17);

    volumeLabel = place(new QLabel(QStringLiteral("起動時のボリューム"), this), "Label2", 56, 144, 102, 12);
    volume = place(new QSlider(Qt::Horizontal, this), "Volume", 16, 160, 169, 33);
    // The range has to be in place before the record's value is shown, since a slider clamps a
    // value to the range it has at that moment.
    volume->setRange(ranges::volume.min, ranges::volume.max);
    volume->setPageStep(2);
    volume->setTickInterval(1);
    volume->setTickPosition(QSlider::TicksBelow);
    volume->setAccessibleName(volumeLabel->text());
    volumeLabel->setBuddy(volume);
    // The spaces only roughly separate the numbers; arrangeFittedControls puts them under their
    // ticks once the font is known.
    volumeScale =
        place(new QLabel(QStringLiteral("0           5          10         15"), this), "Label1", 24, 192, 156, 12);

    sccCheck = place(new QCheckBox(QStringLiteral("SCCをエミュレートする。"), this), "Scc", 208, 168, 145, 17);

    // Makes one integer field and links it to its caption. The label must be made first, because
    // its text becomes the field's accessible name. The rectangle is x, y, width, height: {40,
    // 232, 65, 39} is a field 65 wide and 39 high.
    auto field = [this](QLabel *label, const char *name, QString LaunchSettings::*text, QRect rect) {
        auto *f = place(makeIntField(text), name, rect.x(), rect.y(), rect.width(), rect.height());
        f->setFont(formFont(29));
        f->setAccessibleName(label->text());
        label->setBuddy(f);
        return f;
    };
    soundQualityLabel = place(new QLabel(QStringLiteral("音質の設定"), this), "lasi", 40, 216, 60, 12);
    soundQuality = field(soundQualityLabel, "Onsitu", &LaunchSettings::soundQuality, {40, 232, 65, 39});
    chorusLabel = place(new QLabel(QStringLiteral("コーラス"), this), "lako", 168, 216, 43, 12);
    chorus = field(chorusLabel, "korasu", &LaunchSettings::chorus, {152, 232, 81, 39});
    stereoLabel = place(new QLabel(QStringLiteral("ステレオ"), this), "last", 280, 216, 43, 12);
    stereo = field(stereoLabel, "Stereo", &LaunchSettings::stereo, {264, 232, 81, 39});

    channelsLabel = place(new QLabel(QStringLiteral("音源チャネルの優先順位設定"), this), "lacha", 56, 288, 152, 12);
    channelPriority = place(new QLineEdit(this), "channels", 32, 304, 193, 23);
    channelPriority->setFont(formFont(15));
    channelPriority->setAccessibleName(channelsLabel->text());
    channelsLabel->setBuddy(channelPriority);
    reverbLabel = place(new QLabel(QStringLiteral("リバーブ"), this), "rari", 280, 288, 44, 12);
    reverb = field(reverbLabel, "ribabu", &LaunchSettings::reverb, {264, 304, 81, 39});

    // Sends the events of all seven sound-mode buttons through eventFilter first. A button left
    // out here could still be chosen, but its focus would no longer apply a rule.
    for (QRadioButton *button : {noSoundButton, speakerButton, adlibButton, soundBlasterButton, gravisUltrasoundButton,
                                 awe32Button, autoDetectButton})
        button->installEventFilter(this);

    // The frames pass the focus on to their buttons; a radio group is one stop at its checked button.
    setTabStops({autoDetectButton, gravisUltrasoundButton, speakerButton, noSoundButton, soundBlasterButton,
                 adlibButton, awe32Button, volume, sccCheck, fmOffButton, mpu401Button, oplAndMpu401Button, opl2Button,
                 soundQuality, stereo, reverb, chorus, channelPriority});
}

void SoundDialog::bindControls()
{
    bindChoice<&LaunchSettings::soundDevice>();
    bindChoice<&LaunchSettings::fmEmulation>();
    // The type of the record field picks the bind overload: int for the volume, bool for the SCC
    // box, QString for the remaining fields, the integer fields included.
    bind(volume, &LaunchSettings::volume);
    bind(sccCheck, &LaunchSettings::scc);
    bind(soundQuality, &LaunchSettings::soundQuality);
    bind(stereo, &LaunchSettings::stereo);
    bind(reverb, &LaunchSettings::reverb);
    bind(chorus, &LaunchSettings::chorus);
    bind(channelPriority, &LaunchSettings::channelPriority);
}

void SoundDialog::applySoundModeRule(SoundDevice mode)
{
    // openMSX has none of these settings: they stay disabled whatever the sound device.
    if (m_settings.variant == Variant::OpenMsx)
        return;
    // A mode without a row changes nothing, so the controls keep the state of the last rule
    // applied.
    for (const SoundModeRule &rule : soundModeRules) {
        if (rule.mode != mode)
            continue;
        // Captions are switched together with their fields. For Speaker this disables the quality
        // and the effects and leaves only the channel priority usable.
        soundQualityLabel->setEnabled(rule.quality);
        soundQuality->setEnabled(rule.quality);
        for (QWidget *w :
             std::initializer_list<QWidget *>{reverbLabel, reverb, chorusLabel, chorus, stereoLabel, stereo})
            w->setEnabled(rule.effects);
        channelsLabel->setEnabled(rule.channels);
        channelPriority->setEnabled(rule.channels);
    }
}

// Like the six slots after it, turns the focus on one button into a mode for applySoundModeRule.
// The record is not written here; that is left to the binding of the radio group.
void SoundDialog::noSoundFocused()
{
    applySoundModeRule(SoundDevice::None);
}

void SoundDialog::speakerFocused()
{
    applySoundModeRule(SoundDevice::Speaker);
}

void SoundDialog::adlibFocused()
{
    applySoundModeRule(SoundDevice::Adlib);
}

void SoundDialog::soundBlasterFocused()
{
    applySoundModeRule(SoundDevice::SoundBlaster);
}

void SoundDialog::gravisUltrasoundFocused()
{
    applySoundModeRule(SoundDevice::GravisUltrasound);
}

void SoundDialog::awe32Focused()
{
    applySoundModeRule(SoundDevice::Awe32);
}

void SoundDialog::detectFocused()
{
    applySoundModeRule(SoundDevice::Detect);
}

bool SoundDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A sound-mode button receiving the focus from the user (a click, Tab, the arrow keys) applies its
    // rule, also when it is already selected. The window regaining the activation is no such entry.
    if (event->type() == QEvent::FocusIn && focusMovesInsideWindow(*static_cast<QFocusEvent *>(event))) {
        // The slot is picked by comparing pointers, so a focus event from another watched object
        // falls through without effect.
        if (watched == noSoundButton)
            noSoundFocused();
        else if (watched == speakerButton)
            speakerFocused();
        else if (watched == adlibButton)
            adlibFocused();
        else if (watched == soundBlasterButton)
            soundBlasterFocused();
        else if (watched == gravisUltrasoundButton)
            gravisUltrasoundFocused();
        else if (watched == awe32Button)
            awe32Focused();
        else if (watched == autoDetectButton)
            detectFocused();
    }
    // The event is not used up here: the base class decides the result, so the button can still
    // handle its own focus change.
    return SettingsDialog::eventFilter(watched, event);
}

void SoundDialog::arrangeFittedControls()
{
    // These values repeat the numbers in the caption of volumeScale, in the same order; change
    // both together.
    lineUpScale(volumeScale, volume, {0, 5, 10, 15});
}
