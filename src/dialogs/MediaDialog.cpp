/*
 * Builds the media dialog, ties its boxes to the settings record and carries paths from the file
 * dialogs and the member chooser into those boxes. Browsing puts a path into a box. An archive
 * then goes on through browseArchive and listArchive to the chooser, whose answer comes back in
 * memberChosen as "archive*member". While a session is followed, the disk and tape boxes mirror
 * its drives, and applyDuringRun is the one way a box's text gets into a drive. Much of the code
 * picks its case by a control's object name, so those names are part of the logic.
 */
#include "MediaDialog.h"

#include "archive/ArchiveBackend.h"
#include "archive/ArchiveLibrary.h"
#include "archive/MediaPath.h"
#include "FormLayout.h"
#include "FormWindow.h"
#include "HistoryFile.h"
#include "launch/LaunchSession.h"
#include "MemberChooser.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Row height of the list entries, handed to the view by addEntry as each entry's size hint.
constexpr int itemHeight = 12;

const QString dialogCaption = QStringLiteral("メディアの設定");

// The mapper lists are narrow: a slim arrow and small inner margins leave room for "Konami 16k".
const char *const mapperListStyle = "QComboBox { padding: 0px 0px 0px 2px; }"
                                    "QComboBox::drop-down { width: 12px; }"
                                    "QComboBox::down-arrow { width: 7px; height: 7px; }";

// The object name does real work for the media boxes: imageKindOf and historyOf test its first
// letter, and driveOf and browseArchive compare it whole. Renaming a box changes its file filter,
// its history and its drive.
template <typename T> T *makeControl(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *control = new T(parent);
    control->setObjectName(QLatin1String(name));
    // Set on each control: a style sheet on a group box stops its children inheriting the font.
    control->setFont(formFont(12));
    control->setGeometry(left, top, width, height);
    return control;
}

/// A label sizes itself to its caption, from its place.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, int left, int top, int width, int height)
{
    auto *label = makeControl<QLabel>(parent, name, left, top, width, height);
    label->setText(caption);
    // The given size is a minimum: expandedTo takes the larger value in each direction, so a
    // caption wider than its 35 pixels widens the label instead of being cut off.
    label->resize(label->sizeHint().expandedTo(QSize(width, height)));
    return label;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, int left, int top, int width,
                        int height)
{
    auto *button = makeControl<QPushButton>(parent, name, left, top, width, height);
    button->setText(caption);
    return button;
}

/// An editable box for a media path: what the user types stays typed (no completion, and Enter
/// does not turn the text into a list entry).
QComboBox *makeMediaBox(QWidget *parent, const char *name, const QString &accessibleName, int left, int top)
{
    auto *box = makeControl<QComboBox>(parent, name, left, top, 353, 20);
    box->setEditable(true);
    // The edit is made by setEditable and, under the frames' style sheet, does not inherit the font.
    box->lineEdit()->setFont(box->font());
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setAccessibleName(accessibleName);
    return box;
}

// Appends at the end, which keeps the lists oldest first like the history files. The first entry
// added to an empty combo box becomes its current one and changes the shown text, so callers that
// fill a media box save the text and put it back.
void addEntry(QComboBox *box, const QString &text)
{
    box->addItem(text);
    box->setItemData(box->count() - 1, QSize(-1, itemHeight), Qt::SizeHintRole);
}

QComboBox *makeMapperList(QWidget *parent, const char *name, const QString &accessibleName, int left, int top)
{
    auto *list = makeControl<QComboBox>(parent, name, left, top, 89, 20);
    list->setAccessibleName(accessibleName);
    list->setStyleSheet(QLatin1String(mapperListStyle));
    for (const QString &type : mapperTypes())
        addEntry(list, type);
    // Adding the first type selected it. Clearing the selection lets readHistoryAtCreation tell a
    // list that the settings left unset from one with a chosen type.
    list->setCurrentIndex(-1);
    return list;
}

// Takes the list's entries only; a text that was typed but never added to the list is not among
// them.
QStringList entriesOf(const QComboBox *box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

/// The image patterns of a box's kind, given by the first letter of its name, with its caption.
std::pair<QString, QString> imageKindOf(const QComboBox *box)
{
    // Meant for the five media boxes: "DiskA" and "DiskB" give D, "Slot1" and "Slot2" give S, and
    // "Tape" falls to the default. The name must not be empty, as its first character is read
    // without a check.
    switch (box->objectName().at(0).unicode()) {
    case 'D':
        return {QStringLiteral("Diskイメージ"), QStringLiteral("*.DSK")};
    case 'S':
        return {QStringLiteral("ROMイメージ"), QStringLiteral("*.ROM;*.MX1;*.MX2;*.MSX")};
    default:
        return {QStringLiteral("カセットファイル"), QStringLiteral("*.CAS")};
    }
}

const QString archivePatterns = QStringLiteral("*.LZH;*.ZIP");
// Captions and patterns alternate, separated by bars. There is no bar at the front, so whoever
// puts other filters before this text adds one.
const QString archiveFilters =
    QStringLiteral("ＬＺＨ圧縮ファイル(*.LZH)|*.lzh|ＺＩＰ圧縮ファイル(*.ZIP)|*.zip|すべてのファイル(*.*)|*.*");

/// The file filter of a box: first everything the box can use (its images and the archives), then the
/// images alone, each kind of archive, and all files.
QString filterFor(const QComboBox *box)
{
    const auto [caption, patterns] = imageKindOf(box);
    // The copy is needed because replace changes the string in place, and the patterns still have
    // to keep their semicolons. For a disk box the result starts
    // "Diskイメージと書庫(*.DSK,*.LZH,*.ZIP)|*.DSK;*.LZH;*.ZIP|Diskイメージ(*.DSK)|*.DSK|", with commas in
    // the captions and semicolons in the patterns.
    const QString shown = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(','));
    return caption + QStringLiteral("と書庫(") + shown + QStringLiteral(",*.LZH,*.ZIP)|") + patterns +
           QLatin1Char(';') + archivePatterns + QLatin1Char('|') + caption + QLatin1Char('(') + shown +
           QStringLiteral(")|") + patterns + QLatin1Char('|') + archiveFilters;
}

/// The filter for choosing an archive: both kinds first, then each, then all files.
QString archiveFilter()
{
    return QStringLiteral("書庫(*.LZH,*.ZIP)|") + archivePatterns + QLatin1Char('|') + archiveFilters;
}

/// The folder part of a path, with its trailing separator; empty when the path has none.
QString folderPart(const QString &path)
{
    // The later of the two separators wins, so a path that mixes them is cut at its last one:
    // "disks/a.dsk" gives "disks/". With neither present both searches give -1, and the result is
    // empty.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(platform::pathSeparator()));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// ".lzh" and ".LZH" only (an ".Lzh" file is taken for an image), ".zip" in any letter case.
bool isArchiveName(const QString &path)
{
    return path.endsWith(QLatin1String(".lzh")) || path.endsWith(QLatin1String(".LZH")) ||
           path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

} // namespace

MediaDialog::MediaDialog(LaunchSettings &settings, const QString &startdir)
    : SettingsDialog(settings, QStringLiteral("Form2"), dialogCaption, 382, 353)
    , m_startdir(startdir)
{
    // The function captures nothing, so it does not depend on this dialog staying alive.
    archive::setMessageShower(
        [](const QString &text) { platform::MessageBox::plain(text, platform::MessageBox::Icon::Error); });
    // The order matters: binding needs the controls to exist, and reading the history starts by
    // loading the settings into the bound controls.
    buildControls();
    bindToSettings();
    readHistoryAtCreation();
}

void MediaDialog::buildControls()
{
    // A frame's caption sits in its top line; the controls near the top of a frame stay clear of it.
    floppyGroup = makeControl<QGroupBox>(this, "GroupBox1", 8, 8, 369, 129);
    floppyGroup->setTitle(QStringLiteral("フロッピーディスク"));
    formlayout::applyFrameStyle(floppyGroup);
    diskALabel = makeLabel(floppyGroup, "Label1", QStringLiteral("Disk A"), 88, 24, 35, 12);
    diskABrowseButton = makeButton(floppyGroup, "diska_san", QStringLiteral("参照"), 144, 19, 41, 17);
    diskAArchiveButton = makeButton(floppyGroup, "Asyosan", QStringLiteral("書庫参照"), 200, 19, 57, 17);
    diskA = makeMediaBox(floppyGroup, "DiskA", diskALabel->text(), 8, 40);
    diskBLabel = makeLabel(floppyGroup, "Label2", QStringLiteral("Disk B"), 88, 80, 35, 12);
    diskBBrowseButton = makeButton(floppyGroup, "diskb_san", QStringLiteral("参照"), 144, 75, 41, 17);
    diskBArchiveButton = makeButton(floppyGroup, "Bsyosan", QStringLiteral("書庫参照"), 200, 75, 57, 17);
    diskB = makeMediaBox(floppyGroup, "DiskB", diskBLabel->text(), 8, 96);

    romGroup = makeControl<QGroupBox>(this, "GroupBox2", 8, 144, 369, 129);
    romGroup->setTitle(QStringLiteral("ROMイメージ"));
    formlayout::applyFrameStyle(romGroup);
    slot1Label = makeLabel(romGroup, "Label3", QStringLiteral("スロット１"), 80, 24, 46, 12);
    slot1BrowseButton = makeButton(romGroup, "Button1", QStringLiteral("参照"), 144, 19, 41, 17);
    slot1ArchiveButton = makeButton(romGroup, "sl1syosan", QStringLiteral("書庫参照"), 200, 19, 57, 17);
    slot1Mapper = makeMapperList(romGroup, "type1", QStringLiteral("type1"), 272, 16);
    slot1 = makeMediaBox(romGroup, "Slot1", slot1Label->text(), 8, 40);
    slot2Label = makeLabel(romGroup, "Label4", QStringLiteral("スロット２"), 80, 80, 46, 12);
    slot2BrowseButton = makeButton(romGroup, "Slot2_san", QStringLiteral("参照"), 144, 75, 41, 17);
    slot2ArchiveButton = makeButton(romGroup, "sl2syosan", QStringLiteral("書庫参照"), 200, 75, 57, 17);
    slot2Mapper = makeMapperList(romGroup, "type2", QStringLiteral("type2"), 272, 72);
    slot2 = makeMediaBox(romGroup, "Slot2", slot2Label->text(), 8, 96);

    tapeLabel = makeLabel(this, "Label5", QStringLiteral("テープイメージ"), 64, 296, 76, 12);
    tapeBrowseButton = makeButton(this, "Button2", QStringLiteral("参照"), 152, 293, 41, 17);
    tapeArchiveButton = makeButton(this, "tasyosan", QStringLiteral("書庫参照"), 208, 293, 57, 17);
    tape = makeMediaBox(this, "Tape", tapeLabel->text(), 16, 312);
    diskDriveCheck = makeControl<QCheckBox>(this, "diskdrive", 72, 336, 129, 17);
    diskDriveCheck->setText(QStringLiteral("ディスクドライブを使う"));
    diskDriveCheck->setChecked(true);

    // The Tab order follows the reading order: each row left to right, its box under it.
    const QList<QWidget *> order{diskABrowseButton,
                                 diskAArchiveButton,
                                 diskA,
                                 diskBBrowseButton,
                                 diskBArchiveButton,
                                 diskB,
                                 slot1BrowseButton,
                                 slot1ArchiveButton,
                                 slot1Mapper,
                                 slot1,
                                 slot2BrowseButton,
                                 slot2ArchiveButton,
                                 slot2Mapper,
                                 slot2,
                                 tapeBrowseButton,
                                 tapeArchiveButton,
                                 tape,
                                 diskDriveCheck};
    formlayout::chainTabOrder(order);

    connect(diskABrowseButton, &QPushButton::clicked, this, &MediaDialog::diskABrowseClicked);
    connect(diskBBrowseButton, &QPushButton::clicked, this, &MediaDialog::diskBBrowseClicked);
    connect(slot1BrowseButton, &QPushButton::clicked, this, &MediaDialog::slot1BrowseClicked);
    connect(slot2BrowseButton, &QPushButton::clicked, this, &MediaDialog::slot2BrowseClicked);
    connect(tapeBrowseButton, &QPushButton::clicked, this, &MediaDialog::tapeBrowseClicked);
    connect(diskAArchiveButton, &QPushButton::clicked, this, &MediaDialog::diskAArchiveClicked);
    connect(diskBArchiveButton, &QPushButton::clicked, this, &MediaDialog::diskBArchiveClicked);
    connect(slot1ArchiveButton, &QPushButton::clicked, this, &MediaDialog::slot1ArchiveClicked);
    connect(slot2ArchiveButton, &QPushButton::clicked, this, &MediaDialog::slot2ArchiveClicked);
    connect(tapeArchiveButton, &QPushButton::clicked, this, &MediaDialog::tapeArchiveClicked);

    // During a run, a box's text goes into its drive when the user is done with it.
    for (QComboBox *box : {diskA, diskB, tape}) {
        // editingFinished comes on Enter and when the edit loses the focus, activated when the
        // user picks a list entry. One change may raise both; the second call then finds the drive
        // already holding the text and does nothing. The slot boxes are left out because they have
        // no drive to change.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { applyDuringRun(box); });
        connect(box, &QComboBox::activated, this, [this, box] { applyDuringRun(box); });
    }
}

namespace {

// Gives nothing for the slot boxes, which makes applyDuringRun a no-op for them. Callers can
// therefore pass any media box without sorting them first.
std::optional<launch::Medium> driveOf(const QComboBox *box)
{
    const QString name = box->objectName();
    if (name == QLatin1String("DiskA"))
        return launch::Medium::DiskA;
    if (name == QLatin1String("DiskB"))
        return launch::Medium::DiskB;
    if (name == QLatin1String("Tape"))
        return launch::Medium::Tape;
    return std::nullopt;
}

} // namespace

// Switches the dialog between the settings record and a running session. A repeated call with the
// same session returns at once, so the saved tool tip and the list of disabled controls are not
// taken a second time.
void MediaDialog::followRun(launch::LaunchSession *session)
{
    if (session == m_session)
        return;
    m_session = session;
    // Comes before the boxes change: the drives' paths are about to be shown in controls bound to
    // the record, which has to keep its own values. On the way back the hold ends before
    // loadFromSettings runs.
    holdRecord(session != nullptr);
    if (session) {
        // The cartridges stay as launched: openMSX cannot change one without a reset.
        for (QWidget *control :
             std::initializer_list<QWidget *>{slot1, slot2, slot1BrowseButton, slot2BrowseButton, slot1ArchiveButton,
                                              slot2ArchiveButton, slot1Mapper, slot2Mapper, diskDriveCheck}) {
            // Only controls that are enabled now are noted, so one that was already disabled for
            // another reason stays disabled after the run.
            if (control->isEnabled()) {
                control->setEnabled(false);
                m_disabledForRun << control;
            }
        }
        setWindowTitle(dialogCaption + QStringLiteral(" (実行中)"));
        m_romToolTip = romGroup->toolTip();
        romGroup->setToolTip(QStringLiteral("openMSXの実行中はカートリッジを替えられません"));
        showRunningDrives();
    } else {
        // The exchange empties the member while the loop works on the old list, so the next run
        // starts with nothing noted.
        for (QWidget *control : std::exchange(m_disabledForRun, {}))
            control->setEnabled(true);
        romGroup->setToolTip(m_romToolTip);
        setWindowTitle(dialogCaption);
        // The boxes still show the drives' paths from the run; this puts the record's texts back.
        loadFromSettings();
    }
}

void MediaDialog::showRunningDrives()
{
    if (!m_session)
        return;
    for (QComboBox *box : {diskA, diskB, tape}) {
        // This only displays what the drives hold, so the box's own signals are held back while
        // its text is replaced.
        const QSignalBlocker blocker(box);
        // The result of driveOf is used without a check, which holds for these three boxes only. A
        // slot box added to this loop would have no value to read.
        box->setEditText(m_session->mediumDuringRun(*driveOf(box)));
    }
}

// Safe to call at any time: without a session, without a drive for the box, or when the media
// cannot be changed, nothing happens. m_applying also drops a call that arrives while
// changeDuringRun is still at work, such as one from the box losing the focus.
void MediaDialog::applyDuringRun(QComboBox *box)
{
    const std::optional<launch::Medium> drive = driveOf(box);
    if (!m_session || !m_session->mediaChangeable() || !drive || m_applying)
        return;
    const QString text = box->currentText();
    if (text == m_session->mediumDuringRun(*drive))
        return;
    // An archive with no member named yet is on its way to the chooser, not into the drive.
    QString archivePart;
    // "games.zip" has no asterisk, so the position is 0 and the text stays out of the drive.
    // "games.zip*a.dsk" gives 10 and goes in. An empty text skips the test, as it is the request
    // to empty the drive.
    if (!text.isEmpty() && findArchivePart(text, archivePart) == 0 && isArchiveName(text))
        return;
    m_applying = true;
    m_session->changeDuringRun(*drive, text);
    m_applying = false;
    // What the drive holds now, whether the change was made or not.
    showRunningDrives();
}

// Takes the control pointers as they are now, so buildControls must have run before.
void MediaDialog::bindToSettings()
{
    bind(diskA, &LaunchSettings::diskA);
    bind(diskB, &LaunchSettings::diskB);
    bind(slot1, &LaunchSettings::slot1);
    bind(slot2, &LaunchSettings::slot2);
    bind(tape, &LaunchSettings::tape);
    bind(slot1Mapper, &LaunchSettings::slot1Mapper);
    bind(slot2Mapper, &LaunchSettings::slot2Mapper);
    bind(diskDriveCheck, &LaunchSettings::diskDrive);
}

QString MediaDialog::historyFile(const char *name) const
{
    // Qt's file classes accept "/" on every platform, so the platform's own separator is not
    // needed here.
    return m_startdir + QLatin1Char('/') + QLatin1String(name);
}

void MediaDialog::readHistoryAtCreation()
{
    // Has to come first: the texts saved in the loop below are the ones loaded here, and only a
    // mapper list still without a selection after the load gets the default. The history is
    // appended without clearing the lists, so a second call would repeat every entry.
    loadFromSettings();
    // A mapper list with nothing selected shows "Konami 16k".
    for (QComboBox *list : {slot1Mapper, slot2Mapper}) {
        if (list->currentIndex() < 0)
            list->setCurrentIndex(1);
    }
    const std::pair<const char *, QList<QComboBox *>> files[] = {
        {"disklog", {diskA, diskB}}, {"romlog", {slot1, slot2}}, {"taplog", {tape}}};
    for (const auto &[name, boxes] : files) {
        const QStringList entries = history::read(historyFile(name));
        for (QComboBox *box : boxes) {
            const QSignalBlocker blocker(box);
            // The text is kept aside because the first entry added to an empty box would replace
            // it.
            const QString text = box->currentText();
            for (const QString &entry : entries)
                addEntry(box, entry);
            box->setEditText(text);
        }
    }
}

void MediaDialog::FormClose()
{
    // A path typed just before closing may not have reached its drive yet. Outside a run these
    // calls do nothing.
    for (QComboBox *box : {diskA, diskB, tape})
        applyDuringRun(box);
    // One box of each pair is enough: both lists are filled from the same file, and browseImage
    // adds a new path to both.
    history::write(historyFile("disklog"), entriesOf(diskA));
    history::write(historyFile("romlog"), entriesOf(slot1));
    history::write(historyFile("taplog"), entriesOf(tape));
}

QList<QComboBox *> MediaDialog::historyOf(QComboBox *box) const
{
    // The letters must stay in step with imageKindOf. The order inside a pair does not matter,
    // since the same entry is appended to each list.
    switch (box->objectName().at(0).unicode()) {
    case 'D':
        return {diskB, diskA};
    case 'S':
        return {slot1, slot2};
    default:
        return {tape};
    }
}

int MediaDialog::findArchivePart(const QString &path, QString &archivePart) const
{
    return media::FindLZH(path, archivePart);
}

void MediaDialog::browseImage(QComboBox *box)
{
    QString archivePart;
    findArchivePart(box->currentText(), archivePart);
    platform::FileDialog::Request request;
    request.kind = platform::FileDialog::Kind::Open;
    request.filter = filterFor(box);
    request.filterIndex = 0;
    // Opens the dialog where the current image lies. For "/d/a.zip*b.dsk" the archive part is
    // "/d/a.zip" and the folder "/d/"; an empty box gives an empty folder.
    request.initialFolder = folderPart(archivePart);
    const std::optional<QString> chosen = platform::FileDialog::run(this, request);
    if (!chosen)
        return;
    const QString path = *chosen;
    box->setEditText(path);
    // The comparison respects letter case, so "a.dsk" and "A.DSK" are two entries. Choosing a
    // known path again leaves the list and its order as they are.
    if (box->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        for (QComboBox *list : historyOf(box)) {
            const QSignalBlocker blocker(list);
            const QString text = list->currentText();
            addEntry(list, path);
            list->setEditText(text);
        }
    }
    // Setting the text from code raises neither editingFinished nor activated, so an image has to
    // be sent to the drive here. An archive waits until a member is chosen.
    if (isArchiveName(path))
        browseArchive(box);
    else
        applyDuringRun(box);
}

QComboBox *MediaDialog::targetBox()
{
    // The order must match the names in browseArchive, whose index is stored in m_target. The
    // clamp keeps any stored value inside the array.
    QComboBox *const boxes[] = {diskA, diskB, slot1, slot2, tape};
    return boxes[std::clamp(m_target, 0, 4)];
}

void MediaDialog::attachChooser(MemberChooser *chooser)
{
    // The pointer is kept as given, so the chooser must live as long as the dialog may use it.
    // Until this call, browseArchive and chooseFromArchive return without doing anything.
    m_chooser = chooser;
    m_chooser->setMediaDialog(this);
    connect(m_chooser, &MemberChooser::memberChosen, this, &MediaDialog::memberChosen);
}

void MediaDialog::browseArchive(QComboBox *box)
{
    if (!m_chooser)
        return;
    if (box->currentText().isEmpty()) {
        // Nothing to list yet: the user picks the archive first.
        platform::FileDialog::Request request;
        request.kind = platform::FileDialog::Kind::Open;
        request.filter = archiveFilter();
        request.filterIndex = 0;
        const std::optional<QString> chosen = platform::FileDialog::run(this, request);
        if (!chosen || chosen->isEmpty())
            return;
        box->setEditText(*chosen);
    }
    // Sends the member back to the box whose button was pressed, undoing the setting an earlier
    // chooseFromArchive may have left.
    m_targetByKind = false;
    // memberChosen builds its path from this copy, not from the box, so a text changed in the
    // meantime does not mix with the member.
    m_archiveBoxText = box->currentText();
    const QString names[] = {QStringLiteral("DiskA"), QStringLiteral("DiskB"), QStringLiteral("Slot1"),
                             QStringLiteral("Slot2"), QStringLiteral("Tape")};
    for (int i = 0; i < 5; ++i) {
        // For "Slot2" the index is 3, and targetBox then returns slot2.
        if (box->objectName() == names[i])
            m_target = i;
    }
    // The dialog stays disabled while the chooser is open; listArchive enables it again if the
    // archive does not open.
    setEnabled(false);
    QString archivePart;
    // Cuts off a member chosen earlier, so a box holding "a.zip*b.dsk" lists "a.zip" again and
    // another member can be picked.
    findArchivePart(box->currentText(), archivePart);
    listArchive(archivePart);
}

void MediaDialog::setMediaPath(QComboBox *box, const QString &path)
{
    // Adds nothing to the lists, and during a run this call alone does not put the path into a
    // drive.
    box->setEditText(path);
}

void MediaDialog::chooseFromArchive(const QString &archivePath)
{
    if (!m_chooser)
        return;
    // No button was pressed, so m_target says nothing about this archive; memberChosen goes by the
    // member's suffix instead.
    m_targetByKind = true;
    m_archiveBoxText = archivePath;
    setEnabled(false);
    listArchive(archivePath);
}

void MediaDialog::listArchive(const QString &archivePath)
{
    // Uses the chooser without a check, so one must be attached; both callers in this class test
    // for it first.
    m_chooser->setArchiveName(QFileInfo(archivePath).fileName());
    // The archive's content, not its name, says which back end lists it.
    const archive::BackendListing listing = archive::backendFor(archivePath)->list(reinterpret_cast<void *>(winId()));
    if (listing.state == archive::BackendListing::State::NotOpened) {
        // A refusal with a reason of its own (size, multi-part) is shown.
        if (!listing.reason.isEmpty())
            platform::MessageBox::plain(listing.reason, platform::MessageBox::Icon::Error);
        // The callers disabled the dialog before coming here. As no chooser opens on this path,
        // the dialog would otherwise stay locked.
        setEnabled(true);
        return;
    }
    // A missing library was reported already; the chooser then shows the list it had, as it does
    // for a library that cannot open archives at all.
    if (listing.state == archive::BackendListing::State::Listed)
        m_chooser->setMembers(listing.members);
    m_chooser->show();
    m_chooser->activateWindow();
}

void MediaDialog::memberChosen(const QString &member)
{
    QString archivePart;
    // The kept text may already name a member: "a.zip*old.dsk" is cut to "a.zip", so the new
    // member replaces the old one instead of following it.
    findArchivePart(m_archiveBoxText, archivePart);
    QComboBox *box = targetBox();
    if (m_targetByKind) {
        // The suffix is what follows the last dot, in lower case, so "GAME.ROM" goes to slot 1 and
        // "side.1.CAS" to the tape box. A member without a suffix ends up in disk A.
        const QString suffix = QFileInfo(member).suffix().toLower();
        if (suffix == QLatin1String("rom") || suffix == QLatin1String("mx1") || suffix == QLatin1String("mx2") ||
            suffix == QLatin1String("msx"))
            box = slot1;
        else if (suffix == QLatin1String("cas"))
            box = tape;
        else
            box = diskA;
    }
    box->setEditText(archivePart + QLatin1Char('*') + member);
    // The new text was set from code and raises no editingFinished, so the drive is updated
    // explicitly. For a slot box the call returns without effect.
    applyDuringRun(box);
}
