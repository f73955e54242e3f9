#include "SystemDialog.h"

#include "core/SettingsRules.h"
#include "FormLayout.h"
#include "IntField.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

using namespace formlayout;

namespace {

const QString serialInTitle = QStringLiteral("シリアルI/Oのリダイレクト元ファイル名");
const QString serialOutTitle = QStringLiteral("シリアルI/Oのリダイレクト先ファイル名");

/// An editable list: free text with suggested items that copy their text into the field.
QComboBox *editableList(QWidget *parent, const char *name, const QStringList &items, QRect rect)
{
    auto *box = place(new QComboBox(parent), name, rect.x(), rect.y(), rect.width(), rect.height());
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr); // the text stays exactly as typed
    box->addItems(items);
    return box;
}

/// Shows a text in an editable list; the item of that text, if any, becomes the current one, so
/// that the arrow keys go on from it.
void showListText(QComboBox *box, const QString &text)
{
    const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        box->setCurrentIndex(item);
    box->setEditText(text);
}

// The machines that run without the user's own system ROMs; an empty text takes the one that fits the
// MSX model and the refresh rate.
const QStringList openMsxMachineItems{
    QStringLiteral("C-BIOS_MSX1"),  QStringLiteral("C-BIOS_MSX1_JP"),  QStringLiteral("C-BIOS_MSX1_BR"),
    QStringLiteral("C-BIOS_MSX2"),  QStringLiteral("C-BIOS_MSX2_JP"),  QStringLiteral("C-BIOS_MSX2_BR"),
    QStringLiteral("C-BIOS_MSX2+"), QStringLiteral("C-BIOS_MSX2+_JP"), QStringLiteral("C-BIOS_MSX2+_BR")};

const QStringList pageItems{QStringLiteral("4"),  QStringLiteral("8"),   QStringLiteral("16"), QStringLiteral("32"),
                            QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256")};

} // namespace

SystemDialog::SystemDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form6"), QStringLiteral("システムの設定"), 380, 412)
{
    serial_dlg.kind = platform::FileDialog::Kind::Save;
    serial_dlg.fileName = QStringLiteral("stdin");
    serial_dlg.title = serialInTitle;
    setUpControls();
    FormCreate();
}

void SystemDialog::FormCreate()
{
    // At creation the current directory is still the one the program was started in.
    serial_dlg.initialFolder = platform::currentDirectory();
}

void SystemDialog::buildControls()
{
    Label1 = place(new QLabel(QStringLiteral("CPUスピード"), this), "Label1", 136, 16, 64, 12);
    Speed_val = place(new QLineEdit(this), "Speed_val", 208, 14, 57, 20);
    // A number: the Japanese input method stays off while the edit has the focus.
    Speed_val->setAttribute(Qt::WA_InputMethodEnabled, false);
    Speed_val->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhPreferNumbers);
    Speed_val->setAccessibleName(Label1->text());
    Label1->setBuddy(Speed_val);
    Label6 = place(new QLabel(QStringLiteral("%"), this), "Label6", 272, 16, 6, 12);

    cpuspeed = place(new QSlider(Qt::Horizontal, this), "cpuspeed", 24, 40, 345, 33);
    cpuspeed->setRange(ranges::cpuspeed.min, ranges::cpuspeed.max);
    cpuspeed->setPageStep(2);
    cpuspeed->setTickInterval(25);
    cpuspeed->setTickPosition(QSlider::TicksBelow);
    cpuspeed->setAccessibleName(Label1->text());
    Label5 = place(
        new QLabel(QStringLiteral("25       100           200           300           400           500   550"), this),
        "Label5", 32, 72, 336, 12);

    Label10 = place(new QLabel(QStringLiteral("Z80の何命令ごとに割り込みを発生させるか。"), this), "Label10", 32, 100,
                    228, 12);
    Label10->setEnabled(false);
    iperiod = place(new IntField(m_settings.iperiod, ranges::iperiod, this), "iperiod", 96, 112, 105, 37);
    iperiod->setFont(formFont(27));
    iperiod->setEnabled(false);
    iperiod->setAccessibleName(Label10->text());
    Label10->setBuddy(iperiod);
    dos2 = place(new QCheckBox(QStringLiteral("DOS2を使う"), this), "dos2", 272, 128, 89, 17);
    dos2->setEnabled(false);

    label2 = place(new QLabel(QStringLiteral("MSXモデル"), this), "label2", 40, 160, 58, 12);
    MSXModel = editableList(this, "MSXModel", {QStringLiteral("msx"), QStringLiteral("msx2"), QStringLiteral("msx2+")},
                            {32, 176, 81, 20});
    Label3 = place(new QLabel(QStringLiteral("VRAMページ数"), this), "Label3", 144, 160, 79, 12);
    VRAM = editableList(this, "VRAM", pageItems, {144, 176, 81, 20});
    Label4 = place(new QLabel(QStringLiteral("RAMページ数"), this), "Label4", 256, 160, 71, 12);
    RAM = editableList(this, "RAM", pageItems, {248, 176, 89, 20});

    Label9 = place(new QLabel(serialInTitle, this), "Label9", 88, 216, 195, 12);
    serial_in = place(new QLineEdit(this), "serial_in", 32, 232, 297, 20);
    serial_in_san = place(new QPushButton(QStringLiteral("参照"), this), "serial_in_san", 336, 232, 33, 17);
    Label7 = place(new QLabel(serialOutTitle, this), "Label7", 88, 272, 195, 12);
    serial_out = place(new QLineEdit(this), "serial_out", 32, 288, 297, 20);
    serial_out_san = place(new QPushButton(QStringLiteral("参照"), this), "serial_out_san", 336, 288, 33, 17);
    serial_in_san->setAccessibleDescription(serialInTitle);
    serial_out_san->setAccessibleDescription(serialOutTitle);
    Label8 = place(new QLabel(QStringLiteral("拡張"), this), "Label8", 3, 332, 24, 12);
    ext = place(new QLineEdit(this), "ext", 32, 328, 345, 20);

    // openMSX only (the variant table enables them): the machine and the disk interface extension.
    openmsxMachineLabel =
        place(new QLabel(QStringLiteral("openMSXの機種"), this), "openmsxMachineLabel", 8, 364, 150, 12);
    openmsxMachine = editableList(this, "openmsxMachine", openMsxMachineItems, {160, 360, 209, 20});
    openmsxMachine->setCurrentIndex(-1);
    openmsxDiskExtensionLabel = place(new QLabel(QStringLiteral("ディスクインターフェース"), this),
                                      "openmsxDiskExtensionLabel", 8, 390, 150, 12);
    openmsxDiskExtension = place(new QLineEdit(this), "openmsxDiskExtension", 160, 386, 209, 20);
    for (QWidget *w : std::initializer_list<QWidget *>{openmsxMachineLabel, openmsxMachine, openmsxDiskExtensionLabel,
                                                       openmsxDiskExtension})
        w->setEnabled(false);

    const std::pair<QLabel *, QWidget *> buddies[] = {{label2, MSXModel},
                                                      {Label3, VRAM},
                                                      {Label4, RAM},
                                                      {Label9, serial_in},
                                                      {Label7, serial_out},
                                                      {Label8, ext},
                                                      {openmsxMachineLabel, openmsxMachine},
                                                      {openmsxDiskExtensionLabel, openmsxDiskExtension}};
    for (const auto &[label, control] : buddies) {
        control->setAccessibleName(label->text());
        label->setBuddy(control);
    }
    Speed_val->installEventFilter(this);

    setTabStops({MSXModel, VRAM, RAM, cpuspeed, Speed_val, serial_out_san, ext, serial_out, serial_in, serial_in_san,
                 iperiod, dos2, openmsxMachine, openmsxDiskExtension});
}

void SystemDialog::bindControls()
{
    // Any change of the position (a user's move or Speed_valExit) is the record's `cpuspeed`; only a
    // user's move rewrites `Speed_val`.
    connect(cpuspeed, &QSlider::valueChanged, this, [this](int value) { m_settings.cpuspeed = value; });
    connect(cpuspeed, &QSlider::actionTriggered, this, &SystemDialog::cpuspeedChange);
    connect(Speed_val, &QLineEdit::textChanged, this, [this](const QString &t) { m_settings.Speed_val = t; });
    connect(MSXModel, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_settings.MSXModel = t; });
    connect(VRAM, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_settings.VRAM = t; });
    connect(RAM, &QComboBox::currentTextChanged, this, [this](const QString &t) { m_settings.RAM = t; });
    connect(serial_in, &QLineEdit::textChanged, this, [this](const QString &t) { m_settings.serial_in = t; });
    connect(serial_out, &QLineEdit::textChanged, this, [this](const QString &t) { m_settings.serial_out = t; });
    connect(ext, &QLineEdit::textChanged, this, [this](const QString &t) { m_settings.ext = t; });
    connect(openmsxMachine, &QComboBox::currentTextChanged, this,
            [this](const QString &t) { m_settings.openmsxMachine = t; });
    connect(openmsxDiskExtension, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_settings.openmsxDiskExtension = t; });
    connect(dos2, &QCheckBox::toggled, this, [this](bool on) { m_settings.dos2 = on; });
    connect(serial_in_san, &QPushButton::clicked, this, &SystemDialog::serial_in_sanClick);
    connect(serial_out_san, &QPushButton::clicked, this, &SystemDialog::serial_out_sanClick);
}

void SystemDialog::loadFromSettings()
{
    const auto blockers = blockSignalsOf({Speed_val, cpuspeed, iperiod, dos2, MSXModel, VRAM, RAM, serial_in,
                                          serial_out, ext, openmsxMachine, openmsxDiskExtension});

    Speed_val->setText(m_settings.Speed_val);
    cpuspeed->setValue(m_settings.cpuspeed);
    iperiod->setText(m_settings.iperiod);
    dos2->setChecked(m_settings.dos2);
    showListText(MSXModel, m_settings.MSXModel);
    showListText(VRAM, m_settings.VRAM);
    showListText(RAM, m_settings.RAM);
    serial_in->setText(m_settings.serial_in);
    serial_out->setText(m_settings.serial_out);
    ext->setText(m_settings.ext);
    showListText(openmsxMachine, m_settings.openmsxMachine);
    openmsxDiskExtension->setText(m_settings.openmsxDiskExtension);
}

void SystemDialog::cpuspeedChange()
{
    // The action has moved the slider's position; its value follows after this handler.
    const QString text = QString::number(cpuspeed->sliderPosition());
    Speed_val->setText(text);
    m_settings.Speed_val = text;
}

void SystemDialog::Speed_valExit()
{
    const int position = settings::cpuspeedFromSpeedVal(Speed_val->text());
    const QSignalBlocker blocker(cpuspeed);
    cpuspeed->setValue(position);
    m_settings.cpuspeed = position;
}

void SystemDialog::browseSerial(const QString &title, QLineEdit *edit)
{
    serial_dlg.title = title;
    const std::optional<QString> chosen = platform::FileDialog::run(this, serial_dlg);
    if (!chosen)
        return;
    serial_dlg.fileName = *chosen;
    edit->setText(*chosen);
}

void SystemDialog::serial_in_sanClick()
{
    browseSerial(serialInTitle, serial_in);
}

void SystemDialog::serial_out_sanClick()
{
    browseSerial(serialOutTitle, serial_out);
}

bool SystemDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Speed_val && event->type() == QEvent::FocusOut &&
        focusMovesInsideWindow(*static_cast<QFocusEvent *>(event)))
        Speed_valExit();
    return SettingsDialog::eventFilter(watched, event);
}

void SystemDialog::arrangeFittedControls()
{
    lineUpScale(Label5, cpuspeed, {25, 100, 200, 300, 400, 500, 550});
}
