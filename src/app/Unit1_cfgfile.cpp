// Writing and reading a named configuration.
#include "Unit1.h"

void TForm1::savecfg(const QString &name)
{
    setWindowTitle(name);
}

void TForm1::loadcfg()
{
}
