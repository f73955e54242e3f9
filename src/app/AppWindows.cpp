#include "AppWindows.h"

#include "AboutBox.h"
#include "dialogs/FormLayout.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SaveAsDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "MainWindow.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "RecoveryQuestion.h"
#include "ToolkitTexts.h"

#include "launch/LaunchJournal.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

AppWindows::~AppWindows()
{
    delete memberChooser;
    delete aboutBox;
    delete saveAsDialog;
    delete systemDialog;
    delete otherDialog;
    delete soundDialog;
    delete viewDialog;
    delete mediaDialog;
    delete mainWindow;
}

void initApplication(QApplication &app)
{
    // The title "Pinorun" is the application's name. No display name is set: on X11 that would be
    // appended to every window's title, and the titles are given exactly.
    app.setApplicationName(QStringLiteral("Pinorun"));
    app.setApplicationVersion(QStringLiteral(PINORUN_VERSION));
    app.setProperty("helpFile", QStringLiteral("Pinorun.hlp"));
    QApplication::setStartDragDistance(5);
    // The interface is Japanese: the toolkit's own texts (message box buttons, file dialogs) too.
    // The file dialogs' kinds of file, dates and sizes in Japanese too, whatever the system's language.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The toolkit's translation is asked first; words it lacks come from ours.
    QCoreApplication::installTranslator(new ToolkitTexts(&app));
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

namespace {

/// Makes the windows that follow the main window, in start-up order, and attaches them to it.
void createSecondaryWindows(AppWindows &w)
{
    LaunchSettings &settings = w.mainWindow->settings();
    w.mediaDialog = new MediaDialog(settings, w.mainWindow->startdir());
    w.viewDialog = new ViewDialog(settings);
    w.soundDialog = new SoundDialog(settings);
    w.otherDialog = new OtherDialog(settings);
    w.systemDialog = new SystemDialog(settings);
    w.saveAsDialog = new SaveAsDialog;
    w.aboutBox = new AboutBox;
    w.memberChooser = new MemberChooser;
    // The settings dialogs fit their own captions; these windows are fitted here, once their fonts are set.
    for (QWidget *window : std::initializer_list<QWidget *>{w.saveAsDialog, w.memberChooser})
        formlayout::fitCaptions(window);
    w.mediaDialog->attachChooser(w.memberChooser);
    w.mainWindow->attachWindows(w.mediaDialog, w.viewDialog, w.soundDialog, w.otherDialog, w.systemDialog,
                                w.saveAsDialog, w.aboutBox, w.memberChooser);
}

/// What a launcher that died during a run left behind is dealt with before the window is used.
void recoverAtStartUp(const AppWindows &w)
{
    if (w.mainWindow->endRequested())
        return;
    if (w.mainWindow->tempdir().isEmpty()) {
        platform::MessageBox::plain(platform::stagingProblem());
        return;
    }
    offerEarlierLeftOvers(w.mainWindow);
    auto *watch = new LeftOverWatch(w.mainWindow, w.mainWindow->tempdir());
    watch->setObjectName(QStringLiteral("leftOverWatch"));
    watch->start();
}

} // namespace

std::unique_ptr<AppWindows> createWindows()
{
    auto w = std::make_unique<AppWindows>();
    w->mainWindow = new MainWindow;
    createSecondaryWindows(*w);
    recoverAtStartUp(*w);
    return w;
}

std::unique_ptr<AppWindows> createWindowsOnDemand()
{
    auto w = std::make_unique<AppWindows>();
    w->mainWindow = new MainWindow;
    AppWindows *windows = w.get();
    w->mainWindow->makeWindowsOnDemand([windows] { createSecondaryWindows(*windows); });
    recoverAtStartUp(*w);
    return w;
}
