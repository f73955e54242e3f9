/*
 * Supplies the screen settings dialog to SettingsDialog and the formlayout helpers: it creates the
 * controls, names the LaunchSettings members behind them, and places the parts that depend on
 * fitted widths. The constructor only calls setUpControls, and the work is in the three overrides.
 * Gamma needs more than plain binding, since the text beside its caption is a setting of its own,
 * renewed by gammaSliderMoved when the user acts on the slider.
 */
#include "ViewDialog.h"

#include "core/SettingsRules.h"
#include "FormLayout.h"
#include "IntField.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

using namespace formlayout;

ViewDialog::ViewDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form3"), QStringLiteral("画面の設定"), 380, 351)
{
    // Called from this constructor and not from the base class's, because while the base is being
    // constructed virtual calls do not reach the overrides of this class.
    setUpControls();
}

void ViewDialog::buildControls()
{
    // Positions inside a frame count from that frame: hz60Button at 24, 56 here lies at 40, 72 in
    // the dialog. The frame as shared parent also makes its radio buttons exclude one another.
    interruptFrequencyGroup =
        place(new QGroupBox(QStringLiteral("割り込み周波数"), this), "GroupBox2", 16, 16, 105, 89);
    hz50Button = place(new QRadioButton(QStringLiteral("50Hz"), interruptFrequencyGroup), "Hz50", 24, 24, 49, 17);
    hz60Button = place(new QRadioButton(QStringLiteral("60Hz"), interruptFrequencyGroup), "Hz60", 24, 56, 57, 17);

    positionGroup = place(new QGroupBox(QStringLiteral("ポジションエミュレート"), this), "GroupBox1", 144, 16, 217, 89);
    noPositionButton = place(new QRadioButton(QStringLiteral("行わない"), positionGroup), "notuse", 16, 16, 73, 17);
    verticalButton = place(new QRadioButton(QStringLiteral("垂直方向"), positionGroup), "y", 120, 16, 73, 17);
    horizontalButton = place(new QRadioButton(QStringLiteral("水平方向"), positionGroup), "x", 16, 56, 73, 17);
    allDirectionsButton = place(new QRadioButton(QStringLiteral("全方向"), positionGroup), "all", 120, 56, 65, 17);

    syncCheck = place(new QCheckBox(QStringLiteral("同期のエミュレートを行う。"), this), "Sync", 8, 128, 161, 17);
    allSpritesCheck =
        place(new QCheckBox(QStringLiteral("スプライトをすべて表示する。"), this), "sprite", 8, 152, 169, 17);
    vgaCheck = place(new QCheckBox(QStringLiteral("VGAモードを許可する。"), this), "vga", 8, 176, 169, 17);

    videoModeGroup = place(new QGroupBox(QStringLiteral("ビデオモードの選択"), this), "GroupBox3", 192, 120, 169, 81);
    mode320x200Button = place(new QRadioButton(QStringLiteral("320*200"), videoModeGroup), "s200", 16, 24, 65, 17);
    mode320x240Button = place(new QRadioButton(QStringLiteral("320*240"), videoModeGroup), "s240", 96, 24, 65, 17);
    mode640x480Button = place(new QRadioButton(QStringLiteral("640*480"), videoModeGroup), "s480", 16, 56, 65, 17);
    mode256x212Button = place(new QRadioButton(QStringLiteral("256*212"), videoModeGroup), "s212", 96, 56, 65, 17);

    refreshDelayLabel = place(new QLabel(QStringLiteral("画面リフレッシュ遅延"), this), "Label4", 232, 208, 107, 12);
    // The member named here is named again for this field in bindControls; the two must match.
    refreshDelay = place(makeIntField(&LaunchSettings::refreshDelay), "Linedelay", 224, 224, 121, 50);
    refreshDelay->setFont(formFont(40));
    refreshDelay->setAccessibleName(refreshDelayLabel->text());
    refreshDelayLabel->setBuddy(refreshDelay);

    chipsetGroup = place(new QGroupBox(QStringLiteral("チップセット"), this), "GroupBox4", 8, 224, 193, 41);
    vesaButton = place(new QRadioButton(QStringLiteral("VESA"), chipsetGroup), "vesa", 8, 16, 57, 17);
    s3Button = place(new QRadioButton(QStringLiteral("S3"), chipsetGroup), "s3", 64, 16, 49, 17);
    autoChipsetButton = place(new QRadioButton(QStringLiteral("自動認識"), chipsetGroup), "auto", 112, 16, 73, 17);

    updatePeriodLabel =
        place(new QLabel(QStringLiteral(" 1画面更新間の割り込み発生数 "), this), "label1", 16, 272, 167, 12);
    updatePeriod = place(makeIntField(&LaunchSettings::updatePeriod), "uperiod", 40, 288, 121, 50);
    updatePeriod->setFont(formFont(40));
    // The caption has a blank at each end, which trimmed keeps out of the accessible name.
    updatePeriod->setAccessibleName(updatePeriodLabel->text().trimmed());
    updatePeriodLabel->setBuddy(updatePeriod);

    gammaLabel = place(new QLabel(QStringLiteral("ガンマ補正"), this), "Label3", 248, 280, 56, 12);
    gammaValue = place(new QLabel(this), "gamma_val", 304, 280, 14, 12);
    gammaValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gammaValue->setBackgroundRole(QPalette::HighlightedText);
    gammaValue->setAutoFillBackground(true);
    gammaSlider = place(new QSlider(Qt::Horizontal, this), "gamma", 200, 296, 153, 25);
    gammaSlider->setRange(ranges::gammaTenths.min, ranges::gammaTenths.max);
    gammaSlider->setPageStep(2);
    // Ticks fall every 10 steps, the same values that arrangeFittedControls lines up with the
    // numbers 0 to 5.
    gammaSlider->setTickInterval(10);
    gammaSlider->setTickPosition(QSlider::TicksBelow);
    gammaSlider->setAccessibleName(gammaLabel->text());
    gammaLabel->setBuddy(gammaSlider);
    gammaScale =
        place(new QLabel(QStringLiteral("0     1     2      3     4     5"), this), "Label2", 208, 328, 140, 12);

    // The frames pass the focus on to their buttons; a radio group is one stop at its checked button.
    setTabStops({syncCheck, allSpritesCheck, vgaCheck, updatePeriod, noPositionButton, horizontalButton, verticalButton,
                 allDirectionsButton, hz50Button, hz60Button, mode640x480Button, mode320x240Button, mode256x212Button,
                 mode320x200Button, vesaButton, autoChipsetButton, s3Button, gammaSlider, refreshDelay});
}

void ViewDialog::bindControls()
{
    // For a choice, the setting is a template argument and no button is passed, unlike the bind
    // calls below, which pair one control with one member.
    bindChoice<&LaunchSettings::interruptFrequency>();
    bindChoice<&LaunchSettings::positionEmulation>();
    bindChoice<&LaunchSettings::videoMode>();
    bindChoice<&LaunchSettings::chipset>();
    bind(syncCheck, &LaunchSettings::syncEmulation);
    bind(allSpritesCheck, &LaunchSettings::allSprites);
    bind(vgaCheck, &LaunchSettings::vgaMode);
    bind(refreshDelay, &LaunchSettings::refreshDelay);
    bind(updatePeriod, &LaunchSettings::updatePeriod);
    bind(gammaSlider, &LaunchSettings::gammaTenths);
    // The user cannot edit a label, so a new text comes from gammaSliderMoved.
    bind(gammaValue, &LaunchSettings::gammaText);
    connect(gammaSlider, &QSlider::actionTriggered, this, &ViewDialog::gammaSliderMoved);
}

void ViewDialog::arrangeFittedControls()
{
    // The fixed position from buildControls suits only the designed width of the caption, so the
    // value is placed again behind it.
    placeAfter(gammaLabel, gammaValue);
    // One slider value for each number in the scale text: 0 for the number 0, 10 for 1, and so on
    // up to 50 for 5.
    lineUpScale(gammaScale, gammaSlider, {0, 10, 20, 30, 40, 50});
}

// A page step from 30 to 32 reaches this slot with sliderPosition at 32 and value at 30. It writes
// the label and the setting together so that they show the same text.
void ViewDialog::gammaSliderMoved()
{
    // The action has moved the slider's position; its value follows after this handler.
    const QString text = settings::formatGamma(gammaSlider->sliderPosition());
    gammaValue->setText(text);
    m_settings.gammaText = text;
}
