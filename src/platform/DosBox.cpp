/*
 * Recognises DOS executables by their first two bytes and finds the emulator to run them with; a
 * path that cannot be found or used comes back as an empty string.
 */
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
    // A file shorter than two bytes gives a shorter array, which compares unequal.
    return f.read(2) == "MZ";
}

QString dosProgram(const QString &commandLine, const QString &dir)
{
    const QString word = commandLine.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (word.isEmpty())
        return QString();
    // The first candidate that exists decides: with a plain file "GO32" in the way, "GO32.EXE" is
    // not tried.
    for (const QString &name : {word, word + QStringLiteral(".EXE"), word + QStringLiteral(".COM")}) {
        const QFileInfo info(dir + QLatin1Char('/') + name);
        if (info.isFile())
            return isDosExecutable(info.absoluteFilePath()) ? info.absoluteFilePath() : QString();
    }
    return QString();
}

QString findDosBox()
{
    const QString chosen = qEnvironmentVariable("PINORUN_DOSBOX");
    if (chosen.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("dosbox"));
    // A slash marks a path, taken relative to the current directory unless absolute.
    if (chosen.contains(QLatin1Char('/')))
        return runnable(chosen);
    return QStandardPaths::findExecutable(chosen);
}

} // namespace platform
