/*
 * Locates the test corpus through an environment variable and reads whole files into memory.
 */
#include "TestFiles.h"

#include <QFile>

QString corpus()
{
    return qEnvironmentVariable("PINORUN_TESTDATA") + QStringLiteral("/lzh");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
