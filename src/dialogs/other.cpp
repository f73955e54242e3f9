#include "other.h"

#include "platform/Paths.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

template <class W>
W *place(W *widget, const char *name, int x, int y, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    widget->setProperty("designWidth", width);
    return widget;
}

/// Frames drawn with their caption on the top line, as the dialog's layout assumes.
const QString dialogStyle = QStringLiteral(
    "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0px 1px; }"
    "QRadioButton, QCheckBox { spacing: 3px; }");

/// Widens captions that the font draws wider than designed, within their parent.
void fitCaptions(QWidget *dialog)
{
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!qobject_cast<QLabel *>(w) && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w))
            continue;
        w->ensurePolished();
        const int designed = w->property("designWidth").toInt();
        const int room = w->parentWidget()->width() - w->x() - 2;
        w->resize(std::max(designed, std::min(w->sizeHint().width(), room)), w->height());
    }
}

/// Chains the controls in this order for the Tab key.
void chainTabOrder(const QList<QWidget *> &order)
{
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

/// Gives the focus to the first stop of the Tab order (in a radio group, its selected button); it
/// arrives when the window is activated.
void focusFirstStop(const QList<QWidget *> &order)
{
    for (QWidget *w : order) {
        const auto *radio = qobject_cast<QRadioButton *>(w);
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && (!radio || radio->isChecked())) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

/// A radio group is one stop of the Tab key, at its selected button.
void setRadioTabStop(QRadioButton *button)
{
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void keepRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        setRadioTabStop(button);
        QObject::connect(button, &QRadioButton::toggled, button, [button] { setRadioTabStop(button); });
    }
}

void updateRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>())
        setRadioTabStop(button);
}

/// Gives every control without a font of its own the dialog's font. Under a style sheet the widgets
/// do not inherit their parent's font; a control with its own font keeps it, with its inner parts.
void applyDialogFont(QWidget *parent, const QFont &font)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->testAttribute(Qt::WA_SetFont))
            continue;
        w->setFont(font);
        applyDialogFont(w, font);
    }
}

} // namespace

TForm4::TForm4(TLaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form4"), QStringLiteral("その他の設定"), 378, 355)
{
    TextFont.kind = platform::FileDialog::Kind::Open;
    TextFont.filter = QStringLiteral("フォントファイル(*.FNT)|*.FNT|すべてのファイル(*.*)|*.*");
    TextFont.filterIndex = 0;
    SoundOut.kind = platform::FileDialog::Kind::Save;
    setStyleSheet(dialogStyle);
    buildControls();
    applyDialogFont(this, font());
    chainTabOrder(tabOrder());
    bindControls();
    loadFromSettings();
    keepRadioTabStops(this);
    fitCaptions(this);
    FormCreate();
}

void TForm4::FormCreate()
{
    // At creation the current directory is still the one the program was started in.
    TextFont.initialFolder = platform::currentDirectory();
    SoundOut.initialFolder = platform::currentDirectory();
}

void TForm4::buildControls()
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
}

QList<QWidget *> TForm4::tabOrder() const
{
    return {textfont_button, kyoku, bit0, bit1, bit2, bit3, bit4, painter, notuse, port2, port1, swap};
}

void TForm4::bindControls()
{
    const std::pair<QCheckBox *, bool TLaunchSettings::*> flags[] = {
        {bit0, &TLaunchSettings::bit0},       {bit1, &TLaunchSettings::bit1}, {bit2, &TLaunchSettings::bit2},
        {bit3, &TLaunchSettings::bit3},       {bit4, &TLaunchSettings::bit4}, {swap, &TLaunchSettings::swap},
        {painter, &TLaunchSettings::painter},
    };
    for (const auto &[box, flag] : flags)
        connect(box, &QCheckBox::toggled, this, [this, flag = flag](bool on) { m_settings.*flag = on; });
    const std::pair<QRadioButton *, Joystick> ports[] = {
        {notuse, Joystick::notuse}, {port1, Joystick::port1}, {port2, Joystick::port2}};
    for (const auto &[button, port] : ports) {
        connect(button, &QRadioButton::toggled, this, [this, port = port](bool on) {
            if (on)
                m_settings.joystick = port;
        });
    }
    connect(textfont_button, &QPushButton::clicked, this, &TForm4::textfont_buttonClick);
    connect(kyoku, &QPushButton::clicked, this, &TForm4::kyokuClick);
}

void TForm4::loadFromSettings()
{
    const QList<QWidget *> controls{bit0, bit1, bit2, bit3, bit4, notuse, port1, port2, swap, painter};
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget *w : controls)
        blockers.push_back(std::make_unique<QSignalBlocker>(w));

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

void TForm4::textfont_buttonClick()
{
    // Only a confirmed file changes the dialog's file name, which is the setting.
    TextFont.fileName = m_settings.TextFont;
    if (const std::optional<QString> chosen = platform::FileDialog::run(this, TextFont)) {
        TextFont.fileName = *chosen;
        m_settings.TextFont = *chosen;
    }
}

void TForm4::kyokuClick()
{
    SoundOut.fileName = m_settings.SoundOut;
    if (const std::optional<QString> chosen = platform::FileDialog::run(this, SoundOut)) {
        SoundOut.fileName = *chosen;
        m_settings.SoundOut = *chosen;
    }
}

void TForm4::showEvent(QShowEvent *event)
{
    // The variant switch may have relabelled controls while the dialog was hidden.
    fitCaptions(this);
    if (!focusWidget())
        focusFirstStop(tabOrder());
    SettingsDialog::showEvent(event);
}
