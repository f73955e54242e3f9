#include "DosBox.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

QString runnable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

} // namespace

bool isDosExecutable(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(2) == "MZ";
}

QString findDosBox()
{
    const QString chosen = qEnvironmentVariable("PINORUN_DOSBOX");
    if (chosen.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("dosbox"));
    if (chosen.contains(QLatin1Char('/')))
        return runnable(chosen);
    return QStandardPaths::findExecutable(chosen);
}

} // namespace platform
