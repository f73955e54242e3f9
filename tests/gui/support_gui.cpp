#include "support_gui.h"

#include <QFile>
#include <QTest>

namespace guitest {

QStringList emulatorPrograms()
{
    return {QStringLiteral("FMSX-DOS.EXE"), QStringLiteral("FMSXAT.EXE"), QStringLiteral("GO32.EXE")};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace guitest
