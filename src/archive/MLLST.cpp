#include "MLLST.h"

TForm8::TForm8()
    : platform::FormWindow(QStringLiteral("Form8"), QStringLiteral("Form8"), 297, 230)
{
    // Resizable, unlike the other windows.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(297, 230);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setCentredOnShow(false);
    move(194, 100);
}
