#pragma once

#include "SettingsDialog.h"

class IntField;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

/// The sound dialog `Form5`: the PC sound device, the FM emulation, the start-up volume, the SCC, the
/// sound quality, stereo, reverb and chorus amounts and the speaker's channel priority.
class SoundDialog : public SettingsDialog
{
    Q_OBJECT
public:
    explicit SoundDialog(LaunchSettings &settings);

    QGroupBox *soundDeviceGroup = nullptr;
    QRadioButton *speakerButton = nullptr;
    QRadioButton *noSoundButton = nullptr;
    QRadioButton *soundBlasterButton = nullptr;
    QRadioButton *adlibButton = nullptr;
    QRadioButton *awe32Button = nullptr;
    QRadioButton *autoDetectButton = nullptr;
    QRadioButton *gravisUltrasoundButton = nullptr;
    QGroupBox *fmEmulationGroup = nullptr;
    QRadioButton *fmOffButton = nullptr;
    QRadioButton *opl2Button = nullptr;
    QRadioButton *mpu401Button = nullptr;
    QRadioButton *oplAndMpu401Button = nullptr;
    QLabel *volumeLabel = nullptr;
    QSlider *volume = nullptr;
    QLabel *volumeScale = nullptr;
    QCheckBox *sccCheck = nullptr;
    QLabel *soundQualityLabel = nullptr;
    IntField *soundQuality = nullptr;
    QLabel *chorusLabel = nullptr;
    IntField *chorus = nullptr;
    QLabel *stereoLabel = nullptr;
    IntField *stereo = nullptr;
    QLabel *channelsLabel = nullptr;
    QLineEdit *channelPriority = nullptr;
    QLabel *reverbLabel = nullptr;
    IntField *reverb = nullptr;

public slots:
    void noSoundFocused();
    void speakerFocused();
    void adlibFocused();
    void soundBlasterFocused();
    void gravisUltrasoundFocused();
    void awe32Focused();
    void detectFocused();

protected:
    /// Lines the scale's numbers up under the track bar's ticks once the captions are fitted.
    void arrangeFittedControls() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls() override;
    void bindControls() override;
    /// Enables the sound controls that a sound mode uses and disables the others.
    void applySoundModeRule(SoundDevice mode);
};
