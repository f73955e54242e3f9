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

    QGroupBox *debugGroup = nullptr;
    QCheckBox *startupMessagesCheck = nullptr;
    QCheckBox *v9938OpsCheck = nullptr;
    QCheckBox *diskMessagesCheck = nullptr;
    QCheckBox *memoryMessagesCheck = nullptr;
    QCheckBox *invalidZ80Check = nullptr;
    QGroupBox *joystickGroup = nullptr;
    QRadioButton *noJoystickButton = nullptr;
    QRadioButton *port1Button = nullptr;
    QRadioButton *port2Button = nullptr;
    QCheckBox *swapButtonsCheck = nullptr;
    QPushButton *textFontButton = nullptr;
    QPushButton *musicOutputButton = nullptr;
    QCheckBox *painterCheck = nullptr;
    /// The open-file dialog of the text-mode font; its file name is the setting `TextFont`.
    platform::FileDialog::Request textFontRequest;
    /// The save-file dialog of the music output; its file name is the setting `SoundOut`.
    platform::FileDialog::Request musicOutputRequest;

public slots:
    void rememberStartFolder();
    void textFontButtonClicked();
    void musicOutputButtonClicked();

private:
    void buildControls() override;
    void bindControls() override;
};
