#include "AppWindows.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initApplication(app);
    std::unique_ptr<AppWindows> windows = createWindows();
    // With no usable emulator the program ends before its main window can be used.
    if (windows->Form1->endRequested())
        return 0;
    windows->Form1->show();
    return app.exec();
}
