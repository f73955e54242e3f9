#pragma once

#include <memory>

class QApplication;
class TAboutBox;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm8;
class Tform7;

/// Every window of the program, created once at start-up and living until the program ends.
struct AppWindows
{
    TForm1 *Form1 = nullptr;
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm5 *Form5 = nullptr;
    TForm4 *Form4 = nullptr;
    TForm6 *Form6 = nullptr;
    Tform7 *form7 = nullptr;
    TAboutBox *AboutBox = nullptr;
    TForm8 *Form8 = nullptr;

    AppWindows() = default;
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;
    ~AppWindows();
};

/// The application object's settings: the title "Pinorun", the help file, drags after 5 pixels.
void initApplication(QApplication &app);

/// Creates the windows in start-up order: the main window first (its creation captures the
/// directories and tests the emulators), then the media, view, sound, other and system dialogs, the
/// save-as dialog, the About box and the member chooser.
std::unique_ptr<AppWindows> createWindows();
