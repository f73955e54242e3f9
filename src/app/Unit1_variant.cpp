// The emulator variant switch of the main window.
#include "Unit1.h"

void TForm1::dosch()
{
}

void TForm1::atch()
{
}
