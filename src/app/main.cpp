#include "AppWindows.h"
#include "emulators/openmsx/OpenMsxCatalog.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initApplication(app);
    std::unique_ptr<AppWindows> windows = createWindowsOnDemand();
    // With no usable emulator the program ends before its main window can be used.
    if (windows->mainWindow->endRequested())
        return 0;
    windows->mainWindow->show();
    // What the installed openMSX has, asked in the background (or taken from the cache).
    openmsx::startDiscovery();
    return app.exec();
}
