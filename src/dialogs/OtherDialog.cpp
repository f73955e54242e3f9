/*
 * Shows the debug, joystick and file settings of one shared settings record and writes the user's
 * changes straight back to it. The constructor prepares two file requests and then lets the base
 * class drive the set-up, which calls back into the build, bind and load steps here. Check boxes
 * and radio buttons go through the base's bindings, whereas the two file names have no control and
 * are copied between record and request by hand.
 */
#include "OtherDialog.h"

#include "FormLayout.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace formlayout;

// The set-up runs from this constructor and not from the base's, because virtual calls reach the
// overrides here only once the base part is complete.
OtherDialog::OtherDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form4"), QStringLiteral("その他の設定"), 378, 355)
{
    textFontRequest.kind = platform::FileDialog::Kind::Open;
    textFontRequest.filter = QStringLiteral("フォントファイル(*.FNT)|*.FNT|すべてのファイル(*.*)|*.*");
    textFontRequest.filterIndex = 0;
    musicOutputRequest.kind = platform::FileDialog::Kind::Save;
    setUpControls();
    rememberStartFolder();
}

// Reads the current directory at the moment of the call, so a later call moves the start folder of
// both requests to wherever the process is then.
void OtherDialog::rememberStartFolder()
{
    // At creation the current directory is still the one the program was started in.
    textFontRequest.initialFolder = platform::currentDirectory();
    musicOutputRequest.initialFolder = platform::currentDirectory();
}

// Children of a group count their position from the group's corner: the first debug box at 16, 24
// in a group at 8, 8 appears at 24, 32 in the window.
void OtherDialog::buildControls()
{
    debugGroup = place(new QGroupBox(QStringLiteral("デバッグ用メッセージ"), this), "debug", 8, 8, 177, 177);
    startupMessagesCheck =
        place(new QCheckBox(QStringLiteral("スタート時のメッセージ"), debugGroup), "bit0", 16, 24, 145, 17);
    v9938OpsCheck = place(new QCheckBox(QStringLiteral("V9938 OPS"), debugGroup), "bit1", 16, 56, 145, 17);
    diskMessagesCheck = place(new QCheckBox(QStringLiteral("ディスク関係"), debugGroup), "bit2", 16, 88, 145, 17);
    memoryMessagesCheck = place(new QCheckBox(QStringLiteral("メモリ"), debugGroup), "bit3", 16, 120, 145, 17);
    invalidZ80Check = place(new QCheckBox(QStringLiteral("Z80不正命令"), debugGroup), "bit4", 16, 152, 153, 17);

    joystickGroup = place(new QGroupBox(QStringLiteral("ジョイスティック"), this), "joystick", 200, 8, 169, 225);
    noJoystickButton = place(new QRadioButton(QStringLiteral("使用しない"), joystickGroup), "notuse", 16, 24, 145, 17);
    port1Button = place(new QRadioButton(QStringLiteral("ポート1"), joystickGroup), "port1", 16, 80, 145, 17);
    port2Button = place(new QRadioButton(QStringLiteral("ポート2"), joystickGroup), "port2", 16, 136, 145, 17);
    swapButtonsCheck =
        place(new QCheckBox(QStringLiteral("ボタンの場所を交換する。"), joystickGroup), "swap", 16, 184, 145, 17);

    textFontButton = place(new QPushButton(QStringLiteral("テキストモードのフォントファイル"), this), "textfont_button",
                           8, 208, 185, 49);
    musicOutputButton =
        place(new QPushButton(QStringLiteral("曲出力を書き込むファイル。"), this), "kyoku", 8, 288, 185, 49);
    painterCheck = place(new QCheckBox(QStringLiteral("PAINTER.ROMを読み込む。"), this), "painter", 200, 296, 177, 17);

    // The Tab key passes over the debug boxes and `swapButtonsCheck`; a click still gives them the focus.
    for (QWidget *w : std::initializer_list<QWidget *>{startupMessagesCheck, v9938OpsCheck, diskMessagesCheck,
                                                       memoryMessagesCheck, invalidZ80Check, swapButtonsCheck})
        w->setFocusPolicy(Qt::ClickFocus);

    // The list follows neither the order of creation nor the screen: port 2 comes before port 1.
    // Its first entry is also where the focus goes when the dialog is shown with no focus widget.
    setTabStops({textFontButton, musicOutputButton, startupMessagesCheck, v9938OpsCheck, diskMessagesCheck,
                 memoryMessagesCheck, invalidZ80Check, painterCheck, noJoystickButton, port2Button, port1Button,
                 swapButtonsCheck});
}

// Must run after buildControls(), since the pointers are null until then.
void OtherDialog::bindControls()
{
    // Each debug box drives a bool field of its own; nothing here adds the weights up.
    bind(startupMessagesCheck, &LaunchSettings::debugWeight1);
    bind(v9938OpsCheck, &LaunchSettings::debugWeight2);
    bind(diskMessagesCheck, &LaunchSettings::debugWeight4);
    bind(memoryMessagesCheck, &LaunchSettings::debugWeight8);
    bind(invalidZ80Check, &LaunchSettings::debugWeight16);
    bind(swapButtonsCheck, &LaunchSettings::swapButtons);
    bind(painterCheck, &LaunchSettings::painterRom);
    // No buttons are passed: they are looked up by object name among the children, so the radio
    // buttons must already exist under the names the settings table uses.
    bindChoice<&LaunchSettings::joystickPort>();
    connect(textFontButton, &QPushButton::clicked, this, &OtherDialog::textFontButtonClicked);
    connect(musicOutputButton, &QPushButton::clicked, this, &OtherDialog::musicOutputButtonClicked);
}

// First called during construction, from setUpControls(), by which time the bindings are in place.
void OtherDialog::loadFromSettings()
{
    SettingsDialog::loadFromSettings();
    // The file names are those of the file dialogs; no control shows them.
    textFontRequest.fileName = m_settings.textFont;
    musicOutputRequest.fileName = m_settings.musicOutputFile;
}

void OtherDialog::textFontButtonClicked()
{
    // Only a confirmed file changes the dialog's file name, which is the setting.
    textFontRequest.fileName = m_settings.textFont;
    // An empty optional means that no file was confirmed, and the record then stays untouched.
    if (const std::optional<QString> chosen = platform::FileDialog::run(this, textFontRequest)) {
        textFontRequest.fileName = *chosen;
        m_settings.textFont = *chosen;
    }
}

void OtherDialog::musicOutputButtonClicked()
{
    // Taken afresh from the record, so a change made since the last load is what the file dialog
    // starts with.
    musicOutputRequest.fileName = m_settings.musicOutputFile;
    if (const std::optional<QString> chosen = platform::FileDialog::run(this, musicOutputRequest)) {
        // Request and record are updated together, so they agree without another
        // loadFromSettings().
        musicOutputRequest.fileName = *chosen;
        m_settings.musicOutputFile = *chosen;
    }
}
