#include "OtherDialog.h"

#include "FormLayout.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace formlayout;

OtherDialog::OtherDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form4"), QStringLiteral("その他の設定"), 378, 355)
{
    TextFont.kind = platform::FileDialog::Kind::Open;
    TextFont.filter = QStringLiteral("フォントファイル(*.FNT)|*.FNT|すべてのファイル(*.*)|*.*");
    TextFont.filterIndex = 0;
    SoundOut.kind = platform::FileDialog::Kind::Save;
    setUpControls();
    FormCreate();
}

void OtherDialog::FormCreate()
{
    // At creation the current directory is still the one the program was started in.
    TextFont.initialFolder = platform::currentDirectory();
    SoundOut.initialFolder = platform::currentDirectory();
}

void OtherDialog::buildControls()
{
    debug = place(new QGroupBox(QStringLiteral("デバッグ用メッセージ"), this), "debug", 8, 8, 177, 177);
    bit0 = place(new QCheckBox(QStringLiteral("スタート時のメッセージ"), debug), "bit0", 16, 24, 145, 17);
    bit1 = place(new QCheckBox(QStringLiteral("V9938 OPS"), debug), "bit1", 16, 56, 145, 17);
    bit2 = place(new QCheckBox(QStringLiteral("ディスク関係"), debug), "bit2", 16, 88, 145, 17);
    bit3 = place(new QCheckBox(QStringLiteral("メモリ"), debug), "bit3", 16, 120, 145, 17);
    bit4 = place(new QCheckBox(QStringLiteral("Z80不正命令"), debug), "bit4", 16, 152, 153, 17);

    joystick = place(new QGroupBox(QStringLiteral("ジョイスティック"), this), "joystick", 200, 8, 169, 225);
    notuse = place(new QRadioButton(QStringLiteral("使用しない"), joystick), "notuse", 16, 24, 145, 17);
    port1 = place(new QRadioButton(QStringLiteral("ポート1"), joystick), "port1", 16, 80, 145, 17);
    port2 = place(new QRadioButton(QStringLiteral("ポート2"), joystick), "port2", 16, 136, 145, 17);
    swap = place(new QCheckBox(QStringLiteral("ボタンの場所を交換する。"), joystick), "swap", 16, 184, 145, 17);

    textfont_button = place(new QPushButton(QStringLiteral("テキストモードのフォントファイル"), this),
                            "textfont_button", 8, 208, 185, 49);
    kyoku = place(new QPushButton(QStringLiteral("曲出力を書き込むファイル。"), this), "kyoku", 8, 288, 185, 49);
    painter = place(new QCheckBox(QStringLiteral("PAINTER.ROMを読み込む。"), this), "painter", 200, 296, 177, 17);

    // The Tab key passes over the debug boxes and `swap`; a click still gives them the focus.
    for (QWidget *w : std::initializer_list<QWidget *>{bit0, bit1, bit2, bit3, bit4, swap})
        w->setFocusPolicy(Qt::ClickFocus);

    setTabStops({textfont_button, kyoku, bit0, bit1, bit2, bit3, bit4, painter, notuse, port2, port1, swap});
}

void OtherDialog::bindControls()
{
    const std::pair<QCheckBox *, bool LaunchSettings::*> flags[] = {
        {bit0, &LaunchSettings::bit0},       {bit1, &LaunchSettings::bit1}, {bit2, &LaunchSettings::bit2},
        {bit3, &LaunchSettings::bit3},       {bit4, &LaunchSettings::bit4}, {swap, &LaunchSettings::swap},
        {painter, &LaunchSettings::painter},
    };
    for (const auto &[box, flag] : flags)
        connect(box, &QCheckBox::toggled, this, [this, flag = flag](bool on) { m_settings.*flag = on; });
    bindChoice(this, m_settings.joystick,
               {{notuse, Joystick::notuse}, {port1, Joystick::port1}, {port2, Joystick::port2}});
    connect(textfont_button, &QPushButton::clicked, this, &OtherDialog::textfont_buttonClick);
    connect(kyoku, &QPushButton::clicked, this, &OtherDialog::kyokuClick);
}

void OtherDialog::loadFromSettings()
{
    const auto blockers = blockSignalsOf({bit0, bit1, bit2, bit3, bit4, notuse, port1, port2, swap, painter});

    bit0->setChecked(m_settings.bit0);
    bit1->setChecked(m_settings.bit1);
    bit2->setChecked(m_settings.bit2);
    bit3->setChecked(m_settings.bit3);
    bit4->setChecked(m_settings.bit4);
    switch (m_settings.joystick) {
    case Joystick::notuse:
        notuse->setChecked(true);
        break;
    case Joystick::port1:
        port1->setChecked(true);
        break;
    case Joystick::port2:
        port2->setChecked(true);
        break;
    }
    swap->setChecked(m_settings.swap);
    painter->setChecked(m_settings.painter);
    TextFont.fileName = m_settings.TextFont;
    SoundOut.fileName = m_settings.SoundOut;
    updateRadioTabStops(this);
}

void OtherDialog::textfont_buttonClick()
{
    // Only a confirmed file changes the dialog's file name, which is the setting.
    TextFont.fileName = m_settings.TextFont;
    if (const std::optional<QString> chosen = platform::FileDialog::run(this, TextFont)) {
        TextFont.fileName = *chosen;
        m_settings.TextFont = *chosen;
    }
}

void OtherDialog::kyokuClick()
{
    SoundOut.fileName = m_settings.SoundOut;
    if (const std::optional<QString> chosen = platform::FileDialog::run(this, SoundOut)) {
        SoundOut.fileName = *chosen;
        m_settings.SoundOut = *chosen;
    }
}
