/*
 * Builds the system settings form and keeps its controls and the settings record in step. Most
 * controls need only their binding, made in bindControls after buildControls has created them. The
 * CPU speed is kept twice, as text and as a slider position, so speedSliderMoved and
 * speedFieldLeft each carry a change to the other side. The two openMSX lists show descriptions
 * but store names; fillOpenMsxLists fills them at construction and again when the discovery
 * reports ready. Both serial browse buttons share one file dialog request.
 */
#include "SystemDialog.h"

#include "core/SettingsRules.h"
#include "emulators/openmsx/OpenMsxCatalog.h"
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
#include <QStandardItemModel>

#include <algorithm>
#include <tuple>

using namespace formlayout;

namespace {

// Each title serves three times: as the label's caption, as the browse button's accessible
// description and as the title of the file dialog.
const QString serialInTitle = QStringLiteral("シリアルI/Oのリダイレクト元ファイル名");
const QString serialOutTitle = QStringLiteral("シリアルI/Oのリダイレクト先ファイル名");

/// An editable list: free text with suggested items that copy their text into the field.
QComboBox *editableList(QWidget *parent, const char *name, const QStringList &items, QRect rect)
{
    auto *box = place(new QComboBox(parent), name, rect.x(), rect.y(), rect.width(), rect.height());
    box->setEditable(true);
    // By default a combo box adds typed text to its list on Enter; NoInsert keeps the list to the
    // suggested items.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr); // the text stays exactly as typed
    // Adding items to an empty combo box makes the first one current, so the field shows that item
    // until the record's value is loaded.
    box->addItems(items);
    return box;
}

// The machines that run without the user's own system ROMs; an empty text takes the one that fits the
// MSX model and the refresh rate.
const QStringList openMsxMachineItems{
    QStringLiteral("C-BIOS_MSX1"),  QStringLiteral("C-BIOS_MSX1_JP"),  QStringLiteral("C-BIOS_MSX1_BR"),
    QStringLiteral("C-BIOS_MSX2"),  QStringLiteral("C-BIOS_MSX2_JP"),  QStringLiteral("C-BIOS_MSX2_BR"),
    QStringLiteral("C-BIOS_MSX2+"), QStringLiteral("C-BIOS_MSX2+_JP"), QStringLiteral("C-BIOS_MSX2+_BR")};

// A list whose items show a description while the edit takes a name: the name is the item's edit
// text, which an editable list shows and searches.
class NamedItemModel : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;
    // The name needs a role of its own because QStandardItem stores the edit text and the display
    // text as one value; writing the name as Qt::EditRole would replace the description.
    static constexpr int nameRole = Qt::UserRole + 1;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // An editable combo box reads its items through Qt::EditRole, so choosing a row puts the
        // name into the edit, while the drop-down list still paints the description from
        // Qt::DisplayRole.
        if (role == Qt::EditRole)
            return QStandardItemModel::data(index, nameRole);
        return QStandardItemModel::data(index, role);
    }

    void add(const QString &shown, const QString &name, const QString &toolTip = QString(), bool enabled = true)
    {
        auto *item = new QStandardItem(shown);
        item->setData(name, nameRole);
        if (!toolTip.isEmpty())
            item->setToolTip(toolTip);
        // The row stays visible but cannot be picked by mouse or keyboard. Code can still make it
        // current, which showName does when the name it is given belongs to such a row.
        if (!enabled)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        // The model takes ownership of the item.
        appendRow(item);
    }
};

QComboBox *namedList(QWidget *parent, const char *name, QRect rect)
{
    auto *box = place(new QComboBox(parent), name, rect.x(), rect.y(), rect.width(), rect.height());
    // Needed for NamedItemModel to work: a combo box that is not editable would take the display
    // text, and the description would end up where the name belongs.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    // The box is the model's parent and deletes it. fillOpenMsxLists casts the model back to
    // NamedItemModel, so a list passed to it must come from this function.
    box->setModel(new NamedItemModel(box));
    return box;
}

/// Shows a name in a list of named items; the item of that name, if any, becomes the current one.
void showName(QComboBox *box, const QString &name)
{
    // An empty name skips the search, because the heading row above the machines without ROMs has
    // an empty name too and could be found. The search is exact and case-sensitive.
    const int item = name.isEmpty() ? -1 : box->findData(name, Qt::EditRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(item);
    // Comes after the index, since changing the index replaces the edit text. A name that is not
    // in the list thus still shows as typed, with no current item.
    box->setEditText(name);
}

const QStringList pageItems{QStringLiteral("4"),  QStringLiteral("8"),   QStringLiteral("16"), QStringLiteral("32"),
                            QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256")};

} // namespace

SystemDialog::SystemDialog(LaunchSettings &settings)
    : SettingsDialog(settings, QStringLiteral("Form6"), QStringLiteral("システムの設定"), 380, 412)
{
    serialDialog.kind = platform::FileDialog::Kind::Save;
    serialDialog.fileName = QStringLiteral("stdin");
    serialDialog.title = serialInTitle;
    // Called from this constructor so that the virtual steps reach the overrides of this class.
    setUpControls();
    rememberStartFolder();
}

void SystemDialog::rememberStartFolder()
{
    // At creation the current directory is still the one the program was started in.
    serialDialog.initialFolder = platform::currentDirectory();
}

void SystemDialog::buildControls()
{
    cpuSpeedLabel = place(new QLabel(QStringLiteral("CPUスピード"), this), "Label1", 136, 16, 64, 12);
    speedField = place(new QLineEdit(this), "Speed_val", 208, 14, 57, 20);
    // A number: the Japanese input method stays off while the edit has the focus.
    speedField->setAttribute(Qt::WA_InputMethodEnabled, false);
    speedField->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhPreferNumbers);
    speedField->setAccessibleName(cpuSpeedLabel->text());
    cpuSpeedLabel->setBuddy(speedField);
    percentLabel = place(new QLabel(QStringLiteral("%"), this), "Label6", 272, 16, 6, 12);

    speedSlider = place(new QSlider(Qt::Horizontal, this), "cpuspeed", 24, 40, 345, 33);
    speedSlider->setRange(ranges::cpuSpeed.min, ranges::cpuSpeed.max);
    speedSlider->setPageStep(2);
    // The numbers on the scale, from 25 to 550, are all multiples of 25, so an interval of 25
    // counted from 25 gives each of them a tick.
    speedSlider->setTickInterval(25);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setAccessibleName(cpuSpeedLabel->text());
    speedScale = place(
        new QLabel(QStringLiteral("25       100           200           300           400           500   550"), this),
        "Label5", 32, 72, 336, 12);

    interruptLabel = place(new QLabel(QStringLiteral("Z80の何命令ごとに割り込みを発生させるか。"), this), "Label10", 32,
                           100, 228, 12);
    // The interrupt controls and the DOS2 box start disabled. No handler of this dialog enables
    // them; that is up to applyVariant.
    interruptLabel->setEnabled(false);
    interruptPeriod = place(makeIntField(&LaunchSettings::interruptPeriod), "iperiod", 96, 112, 105, 37);
    interruptPeriod->setFont(formFont(27));
    interruptPeriod->setEnabled(false);
    interruptPeriod->setAccessibleName(interruptLabel->text());
    interruptLabel->setBuddy(interruptPeriod);
    dos2Check = place(new QCheckBox(QStringLiteral("DOS2を使う"), this), "dos2", 272, 128, 89, 17);
    dos2Check->setEnabled(false);

    modelLabel = place(new QLabel(QStringLiteral("MSXモデル"), this), "label2", 40, 160, 58, 12);
    modelList = editableList(this, "MSXModel", {QStringLiteral("msx"), QStringLiteral("msx2"), QStringLiteral("msx2+")},
                             {32, 176, 81, 20});
    vramLabel = place(new QLabel(QStringLiteral("VRAMページ数"), this), "Label3", 144, 160, 79, 12);
    vramList = editableList(this, "VRAM", pageItems, {144, 176, 81, 20});
    ramLabel = place(new QLabel(QStringLiteral("RAMページ数"), this), "Label4", 256, 160, 71, 12);
    ramList = editableList(this, "RAM", pageItems, {248, 176, 89, 20});

    serialInLabel = place(new QLabel(serialInTitle, this), "Label9", 88, 216, 195, 12);
    serialInField = place(new QLineEdit(this), "serial_in", 32, 232, 297, 20);
    serialInBrowseButton = place(new QPushButton(QStringLiteral("参照"), this), "serial_in_san", 336, 232, 33, 17);
    serialOutLabel = place(new QLabel(serialOutTitle, this), "Label7", 88, 272, 195, 12);
    serialOutField = place(new QLineEdit(this), "serial_out", 32, 288, 297, 20);
    serialOutBrowseButton = place(new QPushButton(QStringLiteral("参照"), this), "serial_out_san", 336, 288, 33, 17);
    serialInBrowseButton->setAccessibleDescription(serialInTitle);
    serialOutBrowseButton->setAccessibleDescription(serialOutTitle);
    extraOptionsLabel = place(new QLabel(QStringLiteral("拡張"), this), "Label8", 3, 332, 24, 12);
    extraOptionsField = place(new QLineEdit(this), "ext", 32, 328, 345, 20);

    // openMSX only (the variant table enables them): the machine and the disk interface extension.
    openmsxMachineLabel =
        place(new QLabel(QStringLiteral("openMSXの機種"), this), "openmsxMachineLabel", 8, 364, 150, 12);
    openmsxMachine = namedList(this, "openmsxMachine", {160, 360, 209, 20});
    openmsxDiskExtensionLabel = place(new QLabel(QStringLiteral("ディスクインターフェース"), this),
                                      "openmsxDiskExtensionLabel", 8, 390, 150, 12);
    openmsxDiskExtension = namedList(this, "openmsxDiskExtension", {160, 386, 209, 20});
    // Both lists must exist by now. This first call gives them their content at once, from the
    // catalog if the discovery is already done, otherwise from the C-BIOS names; the connection
    // below fills them again when the results arrive.
    fillOpenMsxLists();
    connect(&openmsx::Discovery::instance(), &openmsx::Discovery::ready, this, &SystemDialog::fillOpenMsxLists);
    for (QWidget *w : std::initializer_list<QWidget *>{openmsxMachineLabel, openmsxMachine, openmsxDiskExtensionLabel,
                                                       openmsxDiskExtension})
        w->setEnabled(false);

    const std::pair<QLabel *, QWidget *> buddies[] = {{modelLabel, modelList},
                                                      {vramLabel, vramList},
                                                      {ramLabel, ramList},
                                                      {serialInLabel, serialInField},
                                                      {serialOutLabel, serialOutField},
                                                      {extraOptionsLabel, extraOptionsField},
                                                      {openmsxMachineLabel, openmsxMachine},
                                                      {openmsxDiskExtensionLabel, openmsxDiskExtension}};
    // The speed and interrupt fields are not in this table because they were linked to their
    // labels above.
    for (const auto &[label, control] : buddies) {
        control->setAccessibleName(label->text());
        label->setBuddy(control);
    }
    // Lets eventFilter notice when the user leaves the speed field, which is when the slider takes
    // over the typed number.
    speedField->installEventFilter(this);

    setTabStops({modelList, vramList, ramList, speedSlider, speedField, serialOutBrowseButton, extraOptionsField,
                 serialOutField, serialInField, serialInBrowseButton, interruptPeriod, dos2Check, openmsxMachine,
                 openmsxDiskExtension});
}

void SystemDialog::bindControls()
{
    // The text and the slider position are separate fields of the record, and these two bindings
    // do not connect them. speedSliderMoved and speedFieldLeft do that.
    bind(speedField, &LaunchSettings::cpuSpeed);
    bind(speedSlider, &LaunchSettings::cpuSpeedPosition);
    bind(interruptPeriod, &LaunchSettings::interruptPeriod);
    bind(dos2Check, &LaunchSettings::dos2);
    bind(modelList, &LaunchSettings::msxModel);
    bind(vramList, &LaunchSettings::vramPages);
    bind(ramList, &LaunchSettings::ramPages);
    bind(serialInField, &LaunchSettings::serialIn);
    bind(serialOutField, &LaunchSettings::serialOut);
    bind(extraOptionsField, &LaunchSettings::extraOptions);
    bind(openmsxMachine, &LaunchSettings::openmsxMachine);
    bind(openmsxDiskExtension, &LaunchSettings::openmsxDiskExtension);
    // Only a user's move of the track bar rewrites the text.
    connect(speedSlider, &QSlider::actionTriggered, this, &SystemDialog::speedSliderMoved);
    // A named machine decides the MSX model.
    connect(openmsxMachine, &QComboBox::currentTextChanged, this, [this] { applyOpenMsxRules(); });
    connect(serialInBrowseButton, &QPushButton::clicked, this, &SystemDialog::browseSerialIn);
    connect(serialOutBrowseButton, &QPushButton::clicked, this, &SystemDialog::browseSerialOut);
}

void SystemDialog::loadFromSettings()
{
    // The general load comes first; the names are then shown again through showName, which also
    // selects the matching item.
    SettingsDialog::loadFromSettings();
    // openMSX's lists show descriptions and take names: the item of the name becomes the current one.
    const QSignalBlocker machineBlocker(openmsxMachine);
    // Both blockers last until the function returns. Without them, showing a machine would emit
    // currentTextChanged and run applyOpenMsxRules as if the user had chosen it.
    const QSignalBlocker diskBlocker(openmsxDiskExtension);
    showName(openmsxMachine, m_settings.openmsxMachine);
    showName(openmsxDiskExtension, m_settings.openmsxDiskExtension);
}

void SystemDialog::fillOpenMsxLists()
{
    // Clearing and refilling change the edit texts. With signals on, those passing texts would be
    // taken for the user's changes and could overwrite the names in the record.
    const QSignalBlocker machineBlocker(openmsxMachine);
    const QSignalBlocker diskBlocker(openmsxDiskExtension);
    // The texts must be read before the models are cleared, because a combo box empties its edit
    // when its model is reset.
    const QString machineText = openmsxMachine->currentText();
    const QString diskText = openmsxDiskExtension->currentText();
    auto *machines = static_cast<NamedItemModel *>(openmsxMachine->model());
    auto *disks = static_cast<NamedItemModel *>(openmsxDiskExtension->model());
    machines->clear();
    disks->clear();

    const openmsx::Discovery &discovery = openmsx::Discovery::instance();
    const openmsx::Catalog &catalog = discovery.catalog();
    // The fallback covers both a discovery still running and one that found no machine. The disk
    // interface list then stays empty, but a name can still be typed.
    if (!discovery.isReady() || catalog.machines.isEmpty()) {
        for (const QString &name : openMsxMachineItems)
            machines->add(name, name);
    } else {
        // The usable machines by manufacturer and model; those whose ROMs are missing apart after them,
        // with the missing file, not to be chosen.
        QList<openmsx::Hardware> usable;
        QList<openmsx::Hardware> missing;
        // The conditional picks the target list, and the machine is appended to that one.
        for (const openmsx::Hardware &h : catalog.machines)
            (h.usable ? usable : missing) << h;
        // Compares the manufacturer first, then the code, then the name. The name settles the
        // order of entries alike in the first two, which std::sort would otherwise leave open.
        const auto byMaker = [](const openmsx::Hardware &a, const openmsx::Hardware &b) {
            return std::tie(a.manufacturer, a.code, a.name) < std::tie(b.manufacturer, b.code, b.name);
        };
        std::sort(usable.begin(), usable.end(), byMaker);
        std::sort(missing.begin(), missing.end(), byMaker);
        for (const openmsx::Hardware &h : usable)
            machines->add(openmsx::machineLabel(h), h.name, h.name + QStringLiteral("\n") + h.description);
        if (!missing.isEmpty()) {
            // A heading, not a machine: it has an empty name and is disabled. It appears only when
            // at least one machine lacks a ROM.
            machines->add(QStringLiteral("――― ROMが足りない機種 ―――"), QString(), QString(), false);
            for (const openmsx::Hardware &h : missing)
                machines->add(openmsx::machineLabel(h) + QStringLiteral(" ― ROMなし: ") + h.missing, h.name,
                              h.name + QStringLiteral("\n") + h.description, false);
        }
        for (const openmsx::Hardware &h : catalog.diskInterfaces()) {
            // Trimming covers missing parts. Manufacturer "A", code "B1" and name "x" give "A B1
            // (x)"; without a manufacturer it is "B1 (x)"; with neither, the lone space is trimmed
            // away and the bare name is shown.
            const QString maker = (h.manufacturer + QLatin1Char(' ') + h.code).trimmed();
            disks->add(maker.isEmpty() ? h.name : maker + QStringLiteral(" (") + h.name + QLatin1Char(')'), h.name,
                       h.description);
        }
    }
    // A combo box makes the first row added to an empty list current by itself. Resetting the
    // index keeps that row from looking like a choice before the saved texts go back.
    openmsxMachine->setCurrentIndex(-1);
    openmsxDiskExtension->setCurrentIndex(-1);
    showName(openmsxMachine, machineText);
    showName(openmsxDiskExtension, diskText);
}

void SystemDialog::speedSliderMoved()
{
    // The action has moved the slider's position; its value follows after this handler.
    const QString text = QString::number(speedSlider->sliderPosition());
    // Carries the slider's position to the text: a move to 125 shows "125". Only actions of the
    // user come here, since QSlider does not emit actionTriggered for setValue, so loading the
    // record leaves the text alone.
    speedField->setText(text);
    // Writes the text into the record directly instead of relying on the edit's binding to react
    // to setText.
    m_settings.cpuSpeed = text;
}

void SystemDialog::speedFieldLeft()
{
    // The opposite direction, run when the field is left and not at each key, so a half-typed
    // number does not move the slider.
    const int position = settings::cpuSpeedPosition(speedField->text());
    const QSignalBlocker blocker(speedSlider);
    speedSlider->setValue(position);
    // The blocked slider cannot report its new value to its binding, so the position is stored
    // here. The typed text itself is left as it is.
    m_settings.cpuSpeedPosition = position;
}

void SystemDialog::browseSerial(const QString &title, QLineEdit *edit)
{
    serialDialog.title = title;
    // An empty result means no file was confirmed: the edit and the proposed name then stay as
    // they were, and only the title has changed.
    const std::optional<QString> chosen = platform::FileDialog::run(this, serialDialog);
    if (!chosen)
        return;
    // The request is shared, so a file chosen for the input is also the name proposed the next
    // time the output button is pressed.
    serialDialog.fileName = *chosen;
    // The edit is bound to its setting, so the new name goes on into the record from there.
    edit->setText(*chosen);
}

void SystemDialog::browseSerialIn()
{
    browseSerial(serialInTitle, serialInField);
}

void SystemDialog::browseSerialOut()
{
    browseSerial(serialOutTitle, serialOutField);
}

bool SystemDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, because only a focus event may be read as QFocusEvent.
    // Moving to another control of the window counts as leaving the field; switching to another
    // window does not.
    if (watched == speedField && event->type() == QEvent::FocusOut &&
        focusMovesInsideWindow(*static_cast<QFocusEvent *>(event)))
        speedFieldLeft();
    // The event goes on to the base class, so the edit can still finish its own handling of the
    // lost focus.
    return SettingsDialog::eventFilter(watched, event);
}

void SystemDialog::arrangeFittedControls()
{
    // The values must match the numbers in the caption of speedScale, in the same order. They are
    // unevenly spaced: the first step is 75, the last 50 and those between 100, so the places have
    // to come from the values.
    lineUpScale(speedScale, speedSlider, {25, 100, 200, 300, 400, 500, 550});
}
