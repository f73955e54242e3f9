#include "MainWindow.h"

#include "archive/ArchiveLibrary.h"

#include "AboutBox.h"
#include "ArchiveCommandProgress.h"
#include "dialogs/FormLayout.h"
#include "dialogs/FormWindow.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SaveAsDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "emulators/dosbox/DosBoxRun.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "launch/RunLog.h"
#include "launch/RunnerChoice.h"
#include "platform/HelpViewer.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Screen.h"
#include "RunLogWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QWindow>

#include <functional>
#include <utility>

namespace {
constexpr int clientWidth = 298;
// The emulator buttons' rows: the third one (openMSX) moves everything below it down by one row.
constexpr int buttonRow = 24;
constexpr int clientHeight = 375 + buttonRow;

/// Tells the main window when the program as a whole loses the activation to another program.
class ApplicationStateHook : public QObject
{
public:
    ApplicationStateHook(QObject *parent, std::function<void()> onInactive)
        : QObject(parent)
        , m_onInactive(std::move(onInactive))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationStateChange &&
            static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive)
            m_onInactive();
        return false;
    }

private:
    std::function<void()> m_onInactive;
};
} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                               Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pinorun"));
    // The archive layer has no windows: its messages ("UNLHA32.DLLが存在しません。") are shown here.
    archive::setMessageShower(
        [](const QString &text) { platform::MessageBox::plain(text, platform::MessageBox::Icon::Error); });
    showArchiveProgress(this);
    setFont(formFont(12));
    buildControls();
    buildMenus();
    setUpDragAndDrop();
    watchActivation();
    startUp();
}

void MainWindow::watchActivation()
{
    qApp->installEventFilter(new ApplicationStateHook(this, [this] { m_fromOtherProgram = true; }));
    // Coming back into the program at another of its windows is a return inside the program: the
    // main window's next activation comes from that window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (focused && focused != windowHandle())
            m_fromOtherProgram = false;
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientWidth, clientHeight);
    setCentralWidget(client);

    launchButton = new QPushButton(QStringLiteral("起　動"), client);
    launchButton->setObjectName(QStringLiteral("run"));
    launchButton->setGeometry(8, 0, 145, 49);
    launchButton->setFont(formFont(35));

    fmsxDosButton = new QRadioButton(QStringLiteral("fMSX-DOSを使用する。"), client);
    fmsxDosButton->setObjectName(QStringLiteral("Dos"));
    fmsxDosButton->setGeometry(155, 8, 145, 17);
    fmsxDosButton->setChecked(true);

    fmsxAtButton = new QRadioButton(QStringLiteral("fMSX-ATを使用する。"), client);
    fmsxAtButton->setObjectName(QStringLiteral("AT"));
    fmsxAtButton->setGeometry(155, 32, 137, 17);

    openMsxButton = new QRadioButton(QStringLiteral("openMSXを使用する。"), client);
    openMsxButton->setObjectName(QStringLiteral("openMSX"));
    openMsxButton->setGeometry(155, 32 + buttonRow, 137, 17);
    // The captions keep the dialogs' narrow gap after the button and may use the room up to the window's
    // edge; one still wider is drawn smaller rather than cut.
    for (QRadioButton *button : {fmsxDosButton, fmsxAtButton, openMsxButton}) {
        button->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
        button->setFont(font());
        button->setProperty("designWidth", clientWidth - button->x());
        formlayout::fitCaption(button);
    }

    configGroup = new QGroupBox(QStringLiteral("設定ファイルの選択"), client);
    configGroup->setObjectName(QStringLiteral("GroupBox1"));
    configGroup->setGeometry(0, 48 + buttonRow, 298, 327);

    configList = new QListWidget(configGroup);
    configList->setObjectName(QStringLiteral("cfgs"));
    configList->setGeometry(8, 16, 281, 273);
    configList->setFont(formFont(19));
    configList->setSelectionMode(QAbstractItemView::SingleSelection);
    configList->setSortingEnabled(false);
    configList->setUniformItemSizes(true);
    configList->setStyleSheet(QStringLiteral("QListWidget::item { height: 19px; padding: 0px; }"));

    saveAsButton = new QPushButton(QStringLiteral("設定を保存"), configGroup);
    saveAsButton->setObjectName(QStringLiteral("add"));
    saveAsButton->setGeometry(16, 296, 81, 25);
    overwriteButton = new QPushButton(QStringLiteral("上書き保存"), configGroup);
    overwriteButton->setObjectName(QStringLiteral("sav_but"));
    overwriteButton->setGeometry(112, 296, 81, 25);
    deleteButton = new QPushButton(QStringLiteral("削除"), configGroup);
    deleteButton->setObjectName(QStringLiteral("del"));
    deleteButton->setGeometry(208, 296, 81, 25);
    // The frame looks like the dialogs' frames; its buttons keep the window's font, the list its own,
    // down to its scroll bars.
    formlayout::applyFrameStyle(configGroup);
    formlayout::applyDialogFont(configGroup, font());
    formlayout::applyDialogFont(configList, configList->font());

    // The Tab order follows the reading order: the launch button, the emulator buttons, the list, then the
    // buttons under it from left to right.
    setTabOrder(launchButton, fmsxDosButton);
    setTabOrder(fmsxDosButton, fmsxAtButton);
    setTabOrder(fmsxAtButton, openMsxButton);
    setTabOrder(openMsxButton, configList);
    setTabOrder(configList, saveAsButton);
    setTabOrder(saveAsButton, overwriteButton);
    setTabOrder(overwriteButton, deleteButton);
    // The list shows when it has the keyboard focus.
    configList->setStyleSheet(configList->styleSheet() +
                              QStringLiteral(" QListWidget:focus { border: 2px solid palette(highlight); }"));

    connect(launchButton, &QPushButton::clicked, this, &MainWindow::launchButtonClicked);
    connect(saveAsButton, &QPushButton::clicked, this, &MainWindow::saveAsButtonClicked);
    connect(overwriteButton, &QPushButton::clicked, this, &MainWindow::overwriteButtonClicked);
    connect(deleteButton, &QPushButton::clicked, this, &MainWindow::deleteButtonClicked);
    connect(fmsxDosButton, &QRadioButton::toggled, this, [this] { m_settings.variant = selectedVariant(); });
    connect(fmsxAtButton, &QRadioButton::toggled, this, [this] { m_settings.variant = selectedVariant(); });
    connect(openMsxButton, &QRadioButton::toggled, this, [this] { m_settings.variant = selectedVariant(); });
    fmsxDosButton->installEventFilter(this);
    fmsxAtButton->installEventFilter(this);
    openMsxButton->installEventFilter(this);
    pressOnEnter(this);
}

void MainWindow::buildMenus()
{
    mainMenu = new QMenuBar(this);
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    mainMenu->setNativeMenuBar(false);
    // Narrow item padding, so the six items stand side by side in the narrow window, none behind an
    // overflow button.
    mainMenu->setStyleSheet(QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 5px; }"));
    setMenuBar(mainMenu);

    auto item = [this](const char *name, const QString &caption) {
        auto *action = mainMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    mediaMenuItem = item("N1", QStringLiteral("メディア"));
    soundMenuItem = item("N2", QStringLiteral("　音　"));
    systemMenuItem = item("N3", QStringLiteral("システム"));
    viewMenuItem = item("N4", QStringLiteral("画面"));
    otherMenuItem = item("N5", QStringLiteral("その他"));
    helpMenu = mainMenu->addMenu(QStringLiteral("ヘルプ"));
    helpMenu->setObjectName(QStringLiteral("Help1"));
    helpMenuItem = helpMenu->addAction(QStringLiteral("Pinorunのヘルプ"));
    helpMenuItem->setObjectName(QStringLiteral("Pinorun1"));
    runLogMenuItem = helpMenu->addAction(QStringLiteral("起動の記録を見る"));
    runLogMenuItem->setObjectName(QStringLiteral("runlog_po"));
    aboutMenuItem = helpMenu->addAction(QStringLiteral("ヴァージョン情報"));
    aboutMenuItem->setObjectName(QStringLiteral("N6"));

    connect(mediaMenuItem, &QAction::triggered, this, &MainWindow::openMediaDialog);
    connect(soundMenuItem, &QAction::triggered, this, &MainWindow::openSoundDialog);
    connect(systemMenuItem, &QAction::triggered, this, &MainWindow::openSystemDialog);
    connect(viewMenuItem, &QAction::triggered, this, &MainWindow::openViewDialog);
    connect(otherMenuItem, &QAction::triggered, this, &MainWindow::openOtherDialog);
    connect(helpMenuItem, &QAction::triggered, this, &MainWindow::openHelp);
    connect(runLogMenuItem, &QAction::triggered, this, [this] { showRunLog(this, launch::RunLog::defaultPath()); });
    connect(aboutMenuItem, &QAction::triggered, this, &MainWindow::openAboutBox);

    // The list's popup menu; its shortcuts act while the list has the keyboard focus.
    configMenu = new QMenu(this);
    configMenu->setObjectName(QStringLiteral("cfgmenu"));
    auto popup = [this](const char *name, const QString &caption, const QKeySequence &shortcut) {
        auto *action = configMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        configList->addAction(action);
        return action;
    };
    launchMenuItem = popup("run_po", QStringLiteral("起動(&R)"), QKeySequence(Qt::CTRL | Qt::Key_R));
    loadMenuItem = popup("select", QStringLiteral("選択(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C));
    configMenuSeparator = configMenu->addSeparator();
    configMenuSeparator->setObjectName(QStringLiteral("N7"));
    saveAsMenuItem = popup("save", QStringLiteral("設定を保存(&A)"), QKeySequence(Qt::CTRL | Qt::Key_A));
    overwriteMenuItem = popup("MuwaSave", QStringLiteral("上書き保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S));
    deleteMenuItem = popup("Delete", QStringLiteral("削除(&D)"), QKeySequence(Qt::CTRL | Qt::Key_D));
    configMenu->setDefaultAction(loadMenuItem);
    // The emulators' folder: another one is chosen here, and the program starts again in it.
    folderMenuSeparator = configMenu->addSeparator();
    folderMenuItem = configMenu->addAction(QStringLiteral("エミュレーターのフォルダーを選ぶ(&F)..."));
    folderMenuItem->setObjectName(QStringLiteral("folder_po"));
    connect(folderMenuItem, &QAction::triggered, this, &MainWindow::chooseFolder);

    connect(launchMenuItem, &QAction::triggered, this, &MainWindow::launchMenuItemTriggered);
    connect(loadMenuItem, &QAction::triggered, this, &MainWindow::loadMenuItemTriggered);
    connect(saveAsMenuItem, &QAction::triggered, this, &MainWindow::saveAsMenuItemTriggered);
    connect(overwriteMenuItem, &QAction::triggered, this, &MainWindow::overwriteMenuItemTriggered);
    connect(deleteMenuItem, &QAction::triggered, this, &MainWindow::deleteMenuItemTriggered);

    // F10 and Alt enter the menu bar, with its first item highlighted, on every platform.
    platform::enableMenuBarKeys(mainMenu);
    // F1 opens the help from every window of the program.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, &MainWindow::openHelp);

    // The window's outer size follows from the fixed client area and the menu bar.
    setFixedSize(clientWidth, clientHeight + mainMenu->sizeHint().height());
}

void MainWindow::attachWindows(MediaDialog *media, ViewDialog *view, SoundDialog *sound, OtherDialog *other,
                               SystemDialog *system, SaveAsDialog *saveAs, AboutBox *about, MemberChooser *chooser)
{
    mediaDialog = media;
    viewDialog = view;
    soundDialog = sound;
    otherDialog = other;
    systemDialog = system;
    saveAsDialog = saveAs;
    aboutBox = about;
    memberChooser = chooser;
    showFolderInUse();
    if (saveAsDialog)
        saveAsDialog->setHost({[this](const QString &name) { return saveConfiguration(name); },
                               [this](const QString &name) { addConfigName(name); },
                               [this](const QString &name) { selectConfigName(name); }});
    // Every dialog stays above the main window, the member chooser above the media dialog.
    for (QWidget *w : std::initializer_list<QWidget *>{mediaDialog, viewDialog, soundDialog, otherDialog, systemDialog,
                                                       saveAsDialog, aboutBox}) {
        if (w)
            keepAbove(w, this);
    }
    if (memberChooser && mediaDialog)
        keepAbove(memberChooser, mediaDialog);
    // Windows made after a variant switch show that variant's captions and enabled states, as they would
    // had they been there at the switch.
    if (m_switchedTo) {
        for (SettingsDialog *dialog : settingsDialogs()) {
            if (dialog)
                dialog->applyVariant(*m_switchedTo);
        }
    }
    // Each settings dialog, and the save-as dialog, enables the main window again when it closes.
    for (FormWindow *w : std::initializer_list<FormWindow *>{mediaDialog, viewDialog, soundDialog, otherDialog,
                                                             systemDialog, saveAsDialog}) {
        if (w)
            connect(w, &FormWindow::closed, this, [this] {
                // During a launch the window stays disabled (but for the media, while they can change).
                if (m_session) {
                    if (m_mediaDuringRun)
                        setMediaOnly(true);
                    else
                        setEnabled(false);
                    return;
                }
                setEnabled(true);
                // Disabled, the window lost its focus; the control that had it has it again.
                if (!focusWidget() && m_focusBeforeDialog && m_focusBeforeDialog->isEnabled())
                    m_focusBeforeDialog->setFocus(Qt::ActiveWindowFocusReason);
            });
    }
}

void MainWindow::startUp()
{
    m_startdir = platform::currentDirectory();
    m_tempdir = platform::tempDirectory();

    if (!platform::fileExists(QStringLiteral("FMSXAT.EXE")))
        fmsxAtButton->setEnabled(false);
    if (!platform::fileExists(QStringLiteral("GO32.EXE")))
        fmsxAtButton->setEnabled(false);
    if (openmsx::findProgram().isEmpty())
        openMsxButton->setEnabled(false);
    if (!platform::fileExists(QStringLiteral("FMSX-DOS.EXE"))) {
        fmsxDosButton->setEnabled(false);
        // Without either fMSX emulator, openMsxButton when it is there.
        if (!fmsxAtButton->isEnabled() && openMsxButton->isEnabled())
            openMsxButton->setChecked(true);
        else
            fmsxAtButton->setChecked(true);
    }
    if (!fmsxAtButton->isEnabled() && !fmsxDosButton->isEnabled() && !openMsxButton->isEnabled()) {
        platform::MessageBox::show(this, QApplication::applicationDisplayName(),
                                   QStringLiteral("エミュレーターが存在しません。"), platform::MessageBox::Icon::Error,
                                   {platform::MessageBox::Button::Ok});
        requestEnd();
    }
    // A DOS emulator runs through DOSBox: without one, say so now rather than at the first launch.
    QList<Variant> present;
    if (fmsxDosButton->isEnabled())
        present << Variant::Dos;
    if (fmsxAtButton->isEnabled())
        present << Variant::AT;
    if (launch::dosBoxMissing(present, m_startdir))
        platform::MessageBox::show(this, QApplication::applicationDisplayName(), dos::dosBoxMissingMessage(),
                                   platform::MessageBox::Icon::Warning, {platform::MessageBox::Button::Ok});
    fillConfigList();
    showFolderInUse();
}

void MainWindow::requestEnd()
{
    m_endRequested = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

Variant MainWindow::selectedVariant() const
{
    if (fmsxDosButton->isChecked())
        return Variant::Dos;
    if (fmsxAtButton->isChecked())
        return Variant::AT;
    if (openMsxButton->isChecked())
        return Variant::OpenMsx;
    return Variant::None;
}

void MainWindow::selectVariant(Variant variant)
{
    const QSignalBlocker blockDos(fmsxDosButton);
    const QSignalBlocker blockAT(fmsxAtButton);
    const QSignalBlocker blockOpenMsx(openMsxButton);
    const std::pair<QRadioButton *, Variant> buttons[] = {
        {fmsxDosButton, Variant::Dos}, {fmsxAtButton, Variant::AT}, {openMsxButton, Variant::OpenMsx}};
    for (const auto &[button, its] : buttons) {
        button->setAutoExclusive(false);
        button->setChecked(variant == its);
        button->setAutoExclusive(true);
    }
    m_settings.variant = variant;
}

bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::Show && !m_centred) {
        m_centred = true;
        platform::centreOnScreen(this);
    }
    if (e->type() == QEvent::WindowActivate) {
        // The window becomes the program's active window when it is first shown and when the user
        // returns to it from one of the program's own windows; the program being reactivated from
        // another program is no activation of the window.
        const bool fromOtherProgram = m_activatedBefore && m_fromOtherProgram;
        m_activatedBefore = true;
        m_fromOtherProgram = false;
        if (!fromOtherProgram)
            windowActivated();
    }
    return QMainWindow::event(e);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *e)
{
    // A button "receives the focus" when the user moves it there (click, Tab, arrows). The focus
    // coming back with the window, after a menu closed, or when the menu bar's keyboard mode (Alt)
    // ends, is no entry.
    const auto isEntry = [e] {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
               reason != Qt::MenuBarFocusReason;
    };
    if (e->type() == QEvent::FocusIn && isEntry()) {
        if (watched == fmsxDosButton)
            fmsxDosButtonEntered();
        else if (watched == fmsxAtButton)
            fmsxAtButtonEntered();
        else if (watched == openMsxButton)
            openMsxButtonEntered();
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // While a dialog is open or an emulator runs the window is disabled (but for the media menu item
    // while openMSX runs): its close box does nothing.
    if (!isEnabled() || m_launching) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
    if (e->isAccepted())
        requestEnd();
}

void MainWindow::windowActivated()
{
    // The button's own state: it was disabled at start-up because FMSX-DOS.EXE is missing. The
    // window being disabled (a dialog open, an emulator running) does not count.
    if (!fmsxDosButton->isEnabledTo(this)) {
        if (openMsxButton->isChecked())
            switchToOpenMsx();
        else
            switchToFmsxAt();
    }
}

void MainWindow::fmsxDosButtonEntered()
{
    switchToFmsxDos();
}

void MainWindow::fmsxAtButtonEntered()
{
    switchToFmsxAt();
}

void MainWindow::openMsxButtonEntered()
{
    switchToOpenMsx();
}

void MainWindow::launchButtonClicked()
{
    launch();
}

void MainWindow::ensureWindows()
{
    if (m_makeWindows) {
        const std::function<void()> make = std::move(m_makeWindows);
        m_makeWindows = {};
        make();
    }
}

void MainWindow::showDialog(QWidget *dialog)
{
    m_focusBeforeDialog = focusWidget();
    setEnabled(false);
    if (dialog) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
}

QList<SettingsDialog *> MainWindow::settingsDialogs() const
{
    return {mediaDialog, viewDialog, otherDialog, soundDialog, systemDialog};
}

void MainWindow::openMediaDialog()
{
    ensureWindows();
    if (mediaDialog)
        mediaDialog->followRun(m_mediaDuringRun ? m_session : nullptr);
    showDialog(mediaDialog);
}

void MainWindow::openSoundDialog()
{
    ensureWindows();
    showDialog(soundDialog);
}

void MainWindow::openSystemDialog()
{
    ensureWindows();
    showDialog(systemDialog);
}

void MainWindow::openViewDialog()
{
    ensureWindows();
    showDialog(viewDialog);
}

void MainWindow::openOtherDialog()
{
    ensureWindows();
    showDialog(otherDialog);
}

void MainWindow::openHelp()
{
    platform::showHelpContents(qApp->property("helpFile").toString());
}

void MainWindow::openAboutBox()
{
    ensureWindows();
    if (aboutBox) {
        aboutBox->show();
        aboutBox->raise();
        aboutBox->activateWindow();
    }
}
