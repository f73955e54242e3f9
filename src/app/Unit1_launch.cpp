// The launch: staging the media, the option text, running the emulator, putting the media back.
#include "Unit1.h"

void TForm1::kido()
{
}

QString TForm1::melt(const QString &mediaPath)
{
    return mediaPath;
}

void TForm1::comp(const QString &mediaPath)
{
    Q_UNUSED(mediaPath);
}

void TForm1::dele(const QString &mediaPath)
{
    Q_UNUSED(mediaPath);
}

int TForm1::UnLha(void *hwnd, const QString &command)
{
    Q_UNUSED(hwnd);
    Q_UNUSED(command);
    return -1;
}
