#pragma once

#include <memory>

class QApplication;
class AboutBox;
class MainWindow;
class MediaDialog;
class ViewDialog;
class OtherDialog;
class SoundDialog;
class SystemDialog;
class MemberChooser;
class SaveAsDialog;

/// Every window of the program, created once at start-up and living until the program ends.
struct AppWindows
{
    MainWindow *mainWindow = nullptr;
    MediaDialog *mediaDialog = nullptr;
    ViewDialog *viewDialog = nullptr;
    SoundDialog *soundDialog = nullptr;
    OtherDialog *otherDialog = nullptr;
    SystemDialog *systemDialog = nullptr;
    SaveAsDialog *saveAsDialog = nullptr;
    AboutBox *aboutBox = nullptr;
    MemberChooser *memberChooser = nullptr;

    AppWindows() = default;
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;
    ~AppWindows();
};

/// The application object's settings: the title "Pinorun", the help file, drags after 5 pixels.
void initApplication(QApplication &app);

/// Creates the windows in start-up order: the main window first (its creation captures the
/// directories and tests the emulators), then the media, view, sound, other and system dialogs, the
/// save-as dialog, the About box and the member chooser. Then, before any window is used, the recovery
/// question for what launchers that died during a run left in `tempdir`.
std::unique_ptr<AppWindows> createWindows();

/// As `createWindows`, but only the main window is made now: the others are made when the first of them is
/// opened. Everything they show comes from the settings record, so until then the option text and the
/// configuration files are the same as with every window made.
std::unique_ptr<AppWindows> createWindowsOnDemand();
