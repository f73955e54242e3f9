#include "AppWindows.h"

#include "archive/MLLST.h"
#include "config/savFrm.h"
#include "dialogs/FormLayout.h"
#include "dialogs/media.h"
#include "dialogs/other.h"
#include "dialogs/sound.h"
#include "dialogs/Sys.h"
#include "dialogs/View.h"
#include "Unit1.h"
#include "version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

AppWindows::~AppWindows()
{
    delete Form8;
    delete AboutBox;
    delete form7;
    delete Form6;
    delete Form4;
    delete Form5;
    delete Form3;
    delete Form2;
    delete Form1;
}

void initApplication(QApplication &app)
{
    // The title "Pinorun" is the application's name. No display name is set: on X11 that would be
    // appended to every window's title, and the titles are given exactly.
    app.setApplicationName(QStringLiteral("Pinorun"));
    app.setProperty("helpFile", QStringLiteral("Pinorun.hlp"));
    QApplication::setStartDragDistance(5);
    // The interface is Japanese: the toolkit's own texts (message box buttons, file dialogs) too.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

std::unique_ptr<AppWindows> createWindows()
{
    auto w = std::make_unique<AppWindows>();
    w->Form1 = new TForm1;
    TLaunchSettings &settings = w->Form1->settings();
    w->Form2 = new TForm2(settings, w->Form1->startdir());
    w->Form3 = new TForm3(settings);
    w->Form5 = new TForm5(settings);
    w->Form4 = new TForm4(settings);
    w->Form6 = new TForm6(settings);
    w->form7 = new Tform7;
    w->AboutBox = new TAboutBox;
    w->Form8 = new TForm8;
    // The settings dialogs fit their own captions; these windows are fitted here, once their fonts are set.
    for (QWidget *window : std::initializer_list<QWidget *>{w->form7, w->Form8})
        formlayout::fitCaptions(window);
    w->Form2->attachChooser(w->Form8);
    w->Form1->attachWindows(w->Form2, w->Form3, w->Form5, w->Form4, w->Form6, w->form7, w->AboutBox, w->Form8);
    return w;
}
