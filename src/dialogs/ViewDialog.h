#pragma once

#include "SettingsDialog.h"

class IntField;
class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;

/// The view dialog `Form3`: the interrupt frequency, the position emulation, synchronisation, sprites,
/// the VGA mode, the video mode, the chip set, the refresh delay, the screen update period and the
/// gamma correction.
class ViewDialog : public SettingsDialog
{
    Q_OBJECT
public:
    explicit ViewDialog(LaunchSettings &settings);

    QGroupBox *interruptFrequencyGroup = nullptr;
    QRadioButton *hz50Button = nullptr;
    QRadioButton *hz60Button = nullptr;
    QGroupBox *positionGroup = nullptr;
    QRadioButton *noPositionButton = nullptr;
    QRadioButton *verticalButton = nullptr;
    QRadioButton *horizontalButton = nullptr;
    QRadioButton *allDirectionsButton = nullptr;
    QCheckBox *syncCheck = nullptr;
    QCheckBox *allSpritesCheck = nullptr;
    QCheckBox *vgaCheck = nullptr;
    QGroupBox *videoModeGroup = nullptr;
    QRadioButton *mode320x200Button = nullptr;
    QRadioButton *mode320x240Button = nullptr;
    QRadioButton *mode640x480Button = nullptr;
    QRadioButton *mode256x212Button = nullptr;
    QLabel *refreshDelayLabel = nullptr;
    IntField *refreshDelay = nullptr;
    QGroupBox *chipsetGroup = nullptr;
    QRadioButton *vesaButton = nullptr;
    QRadioButton *s3Button = nullptr;
    QRadioButton *autoChipsetButton = nullptr;
    QLabel *updatePeriodLabel = nullptr;
    IntField *updatePeriod = nullptr;
    QLabel *gammaLabel = nullptr;
    QLabel *gammaValue = nullptr;
    QSlider *gammaSlider = nullptr;
    QLabel *gammaScale = nullptr;

public slots:
    void gammaSliderMoved();

private:
    void buildControls() override;
    void bindControls() override;
    /// The value after the gamma caption, and the scale's numbers under the gamma ticks.
    void arrangeFittedControls() override;
};
