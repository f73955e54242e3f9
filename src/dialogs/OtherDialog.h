#pragma once

#include "platform/FileDialog.h"
#include "SettingsDialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

/// The other dialog `Form4`: the debug messages, the text-mode font file, the music output file,
/// `painter` and the joystick.
class OtherDialog : public SettingsDialog
{
    Q_OBJECT
public:
    explicit OtherDialog(LaunchSettings &settings);

    void loadFromSettings() override;

    QGroupBox *debug = nullptr;
    QCheckBox *bit0 = nullptr;
    QCheckBox *bit1 = nullptr;
    QCheckBox *bit2 = nullptr;
    QCheckBox *bit3 = nullptr;
    QCheckBox *bit4 = nullptr;
    QGroupBox *joystick = nullptr;
    QRadioButton *notuse = nullptr;
    QRadioButton *port1 = nullptr;
    QRadioButton *port2 = nullptr;
    QCheckBox *swap = nullptr;
    QPushButton *textfont_button = nullptr;
    QPushButton *kyoku = nullptr;
    QCheckBox *painter = nullptr;
    /// The open-file dialog of the text-mode font; its file name is the setting `TextFont`.
    platform::FileDialog::Request TextFont;
    /// The save-file dialog of the music output; its file name is the setting `SoundOut`.
    platform::FileDialog::Request SoundOut;

public slots:
    void FormCreate();
    void textfont_buttonClick();
    void kyokuClick();

private:
    void buildControls() override;
    void bindControls() override;
};
