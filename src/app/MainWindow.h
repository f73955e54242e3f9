#pragma once

#include "core/LaunchSettings.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QListWidget;
class QMimeData;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class SettingsDialog;
class AboutBox;
class MediaDialog;
class ViewDialog;
class OtherDialog;
class SoundDialog;
class SystemDialog;
class MemberChooser;
class SaveAsDialog;

namespace launch {
class LaunchSession;
}

/// The main window `Form1`: the launch button, the three emulator buttons, the list of configurations,
/// the menus. It holds the one settings record that the dialogs edit, and the launch.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    /// Creates the window and runs `startUp`: captures `startdir` and `tempdir` from the current
    /// directory and the system, tests which emulators are present, fills the configuration list.
    MainWindow();
    ~MainWindow() override;

    /// Makes the secondary windows when the first of them is needed (a dialog, the save-as dialog or the
    /// About box opened), so that start-up builds only the main window. `make` attaches them.
    void makeWindowsOnDemand(std::function<void()> make) { m_makeWindows = std::move(make); }

    /// The windows created after this one, in start-up order.
    void attachWindows(MediaDialog *media, ViewDialog *view, SoundDialog *sound, OtherDialog *other,
                       SystemDialog *system, SaveAsDialog *saveAs, AboutBox *about, MemberChooser *chooser);

    LaunchSettings &settings() { return m_settings; }
    /// The working directory at start-up, without a trailing separator.
    const QString &startdir() const { return m_startdir; }
    /// The temporary directory, with its trailing separator.
    const QString &tempdir() const { return m_tempdir; }
    /// True once the program was asked to end (no usable emulator, or a configuration file missing).
    bool endRequested() const { return m_endRequested; }

    /// The checked variant button, as the record's `variant`.
    Variant selectedVariant() const;
    /// Checks the button of a variant (or neither) without running any handler.
    void selectVariant(Variant variant);

    /// Runs one launch of the chosen emulator with the current settings (a LaunchSession).
    void launch();

    // The emulator switch: applies the variant table to the dialogs.
    void switchToFmsxDos();
    void switchToFmsxAt();
    void switchToOpenMsx();

    // Configurations
    /// Writes the settings as the configuration `name` and shows the name as the caption. A file that
    /// cannot be written is reported in a message naming the configuration and the reason; returns
    /// whether it was written.
    bool saveConfiguration(const QString &name);
    void loadConfiguration();
    void deleteConfiguration();
    void saveConfigurationAs();
    void loadConfigurationAndLaunch();
    /// Adds a configuration name at the end of the list (the save-as dialog's new names).
    void addConfigName(const QString &name);
    /// Selects the last item of the list that reads `name`; with none, leaves no item selected.
    void selectConfigName(const QString &name);

    // The emulators' folder and files opened from outside (MainWindowHome.cpp).
    /// Puts each file into the media box of its kind in the current settings (disk images into disk A,
    /// then B; ROM images into slot 1, then 2; a tape image into the tape box); an LZH or ZIP archive
    /// opens the media dialog with the member chooser, and the member goes into the box of its kind. The
    /// configuration files are not touched. A file that is missing or of no known kind is reported.
    void openFiles(const QStringList &paths);
    /// Asks for another emulators' folder; a folder chosen is remembered and `folderChosen` emitted.
    void chooseFolder();

    // Controls; each object name is the control's original identifier.
    QPushButton *launchButton = nullptr;
    QRadioButton *fmsxDosButton = nullptr;
    QRadioButton *fmsxAtButton = nullptr;
    QRadioButton *openMsxButton = nullptr;
    QGroupBox *configGroup = nullptr;
    QListWidget *configList = nullptr;
    QPushButton *saveAsButton = nullptr;
    QPushButton *overwriteButton = nullptr;
    QPushButton *deleteButton = nullptr;

    QMenuBar *mainMenu = nullptr;
    QAction *mediaMenuItem = nullptr;
    QAction *soundMenuItem = nullptr;
    QAction *systemMenuItem = nullptr;
    QAction *viewMenuItem = nullptr;
    QAction *otherMenuItem = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *helpMenuItem = nullptr;
    QAction *runLogMenuItem = nullptr;
    QAction *aboutMenuItem = nullptr;

    QMenu *configMenu = nullptr;
    QAction *launchMenuItem = nullptr;
    QAction *loadMenuItem = nullptr;
    QAction *configMenuSeparator = nullptr;
    QAction *saveAsMenuItem = nullptr;
    QAction *overwriteMenuItem = nullptr;
    QAction *deleteMenuItem = nullptr;
    QAction *folderMenuSeparator = nullptr;
    QAction *folderMenuItem = nullptr;

    // The other windows (owned by the application).
    MediaDialog *mediaDialog = nullptr;
    ViewDialog *viewDialog = nullptr;
    SoundDialog *soundDialog = nullptr;
    OtherDialog *otherDialog = nullptr;
    SystemDialog *systemDialog = nullptr;
    SaveAsDialog *saveAsDialog = nullptr;
    AboutBox *aboutBox = nullptr;
    MemberChooser *memberChooser = nullptr;

signals:
    /// The user chose another emulators' folder: the program starts again in it.
    void folderChosen(const QString &folder);

public slots:
    void startUp();
    void windowActivated();
    void fmsxDosButtonEntered();
    void fmsxAtButtonEntered();
    void openMsxButtonEntered();
    void launchButtonClicked();
    void openMediaDialog();
    void openSoundDialog();
    void openSystemDialog();
    void openViewDialog();
    void openOtherDialog();
    void openHelp();
    void openAboutBox();

    void configListDoubleClicked();
    void launchMenuItemTriggered();
    void loadMenuItemTriggered();
    void saveAsMenuItemTriggered();
    void saveAsButtonClicked();
    void overwriteMenuItemTriggered();
    void overwriteButtonClicked();
    void deleteMenuItemTriggered();
    void deleteButtonClicked();

protected:
    bool event(QEvent *event) override;
    /// The main window's closing ends the program, also while a window that leaves it enabled (the
    /// About box, the help window) is still shown.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void showDialog(QWidget *dialog);
    /// The five settings dialogs in the order media, view, other, sound, system; null for one not attached.
    QList<SettingsDialog *> settingsDialogs() const;
    /// Fills `configList` from the directory `cfgs`, creating it when missing.
    void fillConfigList();
    /// Marks the list's items of a configuration (all when `name` is empty) with the emulator its file
    /// names, and gives them its media as a tooltip.
    void markConfigItems(const QString &name = QString());
    /// Shows the emulators' folder in use: the tooltip of the list's frame, the About box.
    void showFolderInUse();
    /// Drag and drop of configurations from the list onto the window.
    void setUpDragAndDrop();
    void requestEnd();
    /// Follows where the activation goes, so that the program being reactivated from another program
    /// is told apart from a return to the main window from one of the program's own windows.
    void watchActivation();

    LaunchSettings m_settings;
    /// The control that had the focus when a dialog disabled the window.
    QPointer<QWidget> m_focusBeforeDialog;
    QString m_startdir;
    QString m_tempdir;
    bool m_endRequested = false;
    bool m_centred = false;
    bool m_activatedBefore = false;
    /// The program lost the activation to another program since the main window was last active.
    bool m_fromOtherProgram = false;

    // The configuration list (MainWindowConfigList.cpp).
    /// A mouse button pressed on the list: the right button selects the item under the pointer, so
    /// that the popup menu acts on it; the left button may begin a drag.
    void configListMousePressed(Qt::MouseButton button, const QPoint &pos);
    /// The mouse, popup and drag events of the list and of the drop targets.
    bool configListEvent(QObject *watched, QEvent *event);
    /// Starts a drag of the list; it carries a token of this process, so only it is taken for ours.
    void startListDrag();
    /// Whether what is dragged comes from a drag of the list.
    bool isListDrag(const QMimeData *dragged) const;

    // A drag of the list over one of the drop targets, and the drop.
    bool launchButtonDragOver(const QMimeData *dragged);
    bool fmsxDosButtonDragOver(const QMimeData *dragged);
    bool fmsxAtButtonDragOver(const QMimeData *dragged);
    bool configGroupDragOver(const QMimeData *dragged);
    bool saveAsButtonDragOver(const QMimeData *dragged);
    bool overwriteButtonDragOver(const QMimeData *dragged);
    bool deleteButtonDragOver(const QMimeData *dragged);
    bool windowDragOver(const QMimeData *dragged);
    void launchButtonDragDrop();
    void fmsxDosButtonDragDrop();
    void fmsxAtButtonDragDrop();
    void configGroupDragDrop();
    void saveAsButtonDragDrop();
    void overwriteButtonDragDrop();
    void deleteButtonDragDrop();
    void windowDragDrop();

    QPoint m_dragStart;
    bool m_dragPossible = false;

    // The variant switch and the configuration file (MainWindowVariant.cpp, MainWindowConfigFile.cpp).
    /// Applies the variant table to the five settings dialogs and presets `painter`.
    void switchVariant(Variant variant);
    /// Line 1 of a loaded configuration: selects the variant and runs its switch.
    void loadedVariant(Variant variant);

    /// Makes the secondary windows now if they are made on demand and not made yet.
    void ensureWindows();
    std::function<void()> m_makeWindows;
    /// The variant the last switch applied to the dialogs; a dialog made later is given the same.
    std::optional<Variant> m_switchedTo;

    // The launch (MainWindowLaunch.cpp).
    bool m_launching = false;
    /// The launch running now, while its emulator runs.
    launch::LaunchSession *m_session = nullptr;
    /// The running emulator's media can be changed: the window is disabled but for its media menu item.
    bool m_mediaDuringRun = false;

public:
    /// Follows the launch's media during the run: with the drives changeable only the media menu item
    /// is usable (the media dialog follows the run); at their end the window is disabled whole again
    /// until the launch is over, and the media dialog closes.
    void followRunningMedia();
    /// Disabled for the run but for the media menu item (true), or whole again (false).
    void setMediaOnly(bool mediaOnly);
    /// The media dialog follows the run while the media can be changed.
    bool mediaDuringRun() const { return m_mediaDuringRun; }
};
