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

    void loadFromSettings() override;

    QGroupBox *GroupBox2 = nullptr;
    QRadioButton *Hz50 = nullptr;
    QRadioButton *Hz60 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *notuse = nullptr;
    QRadioButton *y = nullptr;
    QRadioButton *x = nullptr;
    QRadioButton *all = nullptr;
    QCheckBox *Sync = nullptr;
    QCheckBox *sprite = nullptr;
    QCheckBox *vga = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QRadioButton *s200 = nullptr;
    QRadioButton *s240 = nullptr;
    QRadioButton *s480 = nullptr;
    QRadioButton *s212 = nullptr;
    QLabel *Label4 = nullptr;
    IntField *Linedelay = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QRadioButton *vesa = nullptr;
    QRadioButton *s3 = nullptr;
    QRadioButton *auto_ = nullptr; ///< the button `auto` (a C++ keyword)
    QLabel *label1 = nullptr;
    IntField *uperiod = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *gamma_val = nullptr;
    QSlider *gamma = nullptr;
    QLabel *Label2 = nullptr;

public slots:
    void gammaChange();

private:
    void buildControls() override;
    void bindControls() override;
};
