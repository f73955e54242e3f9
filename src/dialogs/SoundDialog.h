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

    void loadFromSettings() override;

    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *Speaker = nullptr;
    QRadioButton *NoSound = nullptr;
    QRadioButton *SB = nullptr;
    QRadioButton *Adlib = nullptr;
    QRadioButton *SB_AWE32 = nullptr;
    QRadioButton *Auto = nullptr;
    QRadioButton *GU = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QRadioButton *OFF = nullptr;
    QRadioButton *OPL2 = nullptr;
    QRadioButton *MPU401 = nullptr;
    QRadioButton *OPLMPU = nullptr;
    QLabel *Label2 = nullptr;
    QSlider *Volume = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *Scc = nullptr;
    QLabel *lasi = nullptr;
    IntField *Onsitu = nullptr;
    QLabel *lako = nullptr;
    IntField *korasu = nullptr;
    QLabel *last = nullptr;
    IntField *Stereo = nullptr;
    QLabel *lacha = nullptr;
    QLineEdit *channels = nullptr;
    QLabel *rari = nullptr;
    IntField *ribabu = nullptr;

public slots:
    void NoSoundEnter();
    void SpeakerEnter();
    void AdlibEnter();
    void SBEnter();
    void GUEnter();
    void SB_AWE32Enter();
    void AutoEnter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls() override;
    void bindControls() override;
    /// Enables the sound controls that a sound mode uses and disables the others.
    void applySoundModeRule(SoundMode mode);
    QRadioButton *soundModeButton(SoundMode mode) const;
    QRadioButton *fmModeButton(FmMode mode) const;
};
