#include "savFrm.h"

Tform7::Tform7()
    : platform::FormWindow(QStringLiteral("form7"), QStringLiteral("設定を名前を付けて保存する。"), 455, 42)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
}
