/*
 * Starts the program: it reads the command line, settles on a working folder, makes that folder
 * current and runs the windows there. Choosing another folder in the window ends the event loop,
 * and the loop in main builds a new set of windows in the new folder within the same process.
 * Requests for help or version are answered earlier, through a QCoreApplication, so they work
 * without a display.
 */
#include "AppWindows.h"
#include "emulators/openmsx/OpenMsxCatalog.h"
#include "MainWindow.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "StartFolder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

struct Options
{
    startfolder::Inputs folder;
    QStringList files; ///< full paths, resolved against the folder current at start
};

Options parseCommandLine(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("MSXエミュレーター (fMSX-DOS・fMSX-AT は DOSBox で、openMSX) のランチャー"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("エミュレーターのフォルダー (省略時は今のフォルダー)"),
                                    QStringLiteral("DIR"));
    const QCommandLineOption desktop(QStringLiteral("desktop"),
                                     QStringLiteral("デスクトップのメニューから起動する (前回選んだフォルダー、"
                                                    "なければ ~/.local/share/pinorun を使う)"));
    parser.addOption(folder);
    parser.addOption(desktop);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("メディアの欄に入れるディスク・ROM・テープのイメージ、"
                                                "または LZH・ZIP の書庫"),
                                 QStringLiteral("[FILE...]"));
    // process ends the program itself for help, version and unknown options, so the code below
    // sees only a valid command line.
    parser.process(app);

    Options options;
    options.folder.argument = parser.value(folder);
    options.folder.desktop = parser.isSet(desktop);
    options.folder.current = platform::currentDirectory();
    options.folder.remembered = startfolder::rememberedFolder();
    options.folder.fallback = startfolder::fallbackFolder();
    // Files are made absolute now because main changes the current folder later: "a.dsk" given in
    // "/home/u" must stay "/home/u/a.dsk".
    for (const QString &file : parser.positionalArguments())
        options.files << QFileInfo(file).absoluteFilePath();
    return options;
}

/// Whether the command line asks only for the options or the version, which need no display.
bool asksForTextOnly(int argc, char *argv[])
{
    // The raw arguments are scanned because this must be known before any application object
    // exists; index 0 is the program's name.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

void reportFolderError(const QString &text)
{
    // The text also goes to stderr, so a start from a terminal leaves a trace besides the message
    // box.
    std::fprintf(stderr, "pinorun: %s\n", text.toLocal8Bit().constData());
    platform::MessageBox::show(nullptr, QApplication::applicationName(), text, platform::MessageBox::Icon::Error,
                               {platform::MessageBox::Button::Ok});
}

} // namespace

int main(int argc, char *argv[])
{
    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Pinorun"));
        app.setApplicationVersion(QStringLiteral(PINORUN_VERSION));
        parseCommandLine(app); // prints and ends the program
        return 0;
    }
    QApplication app(argc, argv);
    initApplication(app);
    const Options options = parseCommandLine(app);
    const startfolder::Choice choice = startfolder::choose(options.folder);
    // Only the fallback folder is created on demand. Any other choice must already exist, which
    // the check at the top of the loop enforces.
    if (choice.isFallback && !startfolder::prepareFolder(choice.folder)) {
        reportFolderError(QStringLiteral("フォルダー「%1」を作れませんでした。").arg(choice.folder));
        return 1;
    }
    QString folder = choice.folder;
    QStringList files = options.files;
    // What the installed openMSX has, asked in the background (or taken from the cache).
    openmsx::startDiscovery();
    for (;;) {
        // This runs on every round, so a folder chosen in the window is checked just like the
        // first one. The current folder must be set before the windows are created, since they use
        // relative paths such as "cfgs".
        if (!QFileInfo(folder).isDir() || !platform::setCurrentDirectory(folder)) {
            reportFolderError(QStringLiteral("フォルダー「%1」がありません。").arg(folder));
            return 1;
        }
        // The windows belong to this round: they are destroyed at the end of the loop body, before
        // the next folder is made current.
        std::unique_ptr<AppWindows> windows = createWindowsOnDemand();
        // With no usable emulator the program ends before its main window can be used.
        if (windows->mainWindow->endRequested())
            return 0;
        // Another folder chosen in the window: everything is made again there.
        QString next;
        // The handler only records the folder and asks the event loop to quit; the switch itself
        // happens after exec returns, outside the window's own signal.
        QObject::connect(windows->mainWindow, &MainWindow::folderChosen, &app, [&next](const QString &chosen) {
            next = chosen;
            QCoreApplication::quit();
        });
        windows->mainWindow->show();
        if (!files.isEmpty())
            windows->mainWindow->openFiles(files);
        // Files from the command line are opened in the first round only, not again after a change
        // of folder.
        files.clear();
        const int result = app.exec();
        // An empty next means that the loop ended without a new folder, so this is a normal exit
        // with the event loop's result.
        if (next.isEmpty())
            return result;
        folder = next;
    }
}
