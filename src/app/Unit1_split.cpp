// Splitting large disk images into pieces for fMSX-AT, and joining them back.
#include "Unit1.h"

QString TForm1::bunfiles(const QString &diskPath)
{
    return diskPath;
}

void TForm1::ketfiles(const QString &diskPath)
{
    Q_UNUSED(diskPath);
}
