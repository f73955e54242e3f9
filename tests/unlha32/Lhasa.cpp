/*
 * Drives the external lhasa program: each operation but the lookup starts one process through run,
 * which waits for it and reduces timeout, crash and exit code to one bool. The listing ignores
 * that bool and returns whatever names it can parse from the printed table.
 */
#include "Lhasa.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
bool run(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(Lhasa::program(), arguments);
    // A program that cannot be started also ends here, and output is then left as it was.
    if (!process.waitForFinished(120000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

QString Lhasa::program()
{
    // Debian's lhasa package installs "lhasa"; "lha" may be another archiver chosen by the alternatives system.
    return QStandardPaths::findExecutable(QStringLiteral("lhasa"));
}

QByteArrayList Lhasa::fileNames(const QString &archive)
{
    QByteArray output;
    run({QStringLiteral("l"), archive}, &output);
    const QByteArrayList lines = output.split('\n');
    QByteArrayList names;
    // A row: attributes, owner (Unix), size, ratio, a 12-character time stamp, then the name.
    static const QRegularExpression row(QStringLiteral("^\\S.*? \\d+ +(?:\\d+\\.\\d%|\\*{6}) .{12} (.*)$"));
    // The first two lines are the heading and its rule, and the next dashed line closes the rows.
    // Shorter output gives an empty list.
    for (qsizetype i = 2; i < lines.size() && !lines[i].startsWith("----------"); ++i) {
        const QByteArray &line = lines[i];
        // Latin-1 maps each byte to one character and back, so a name in any encoding keeps its
        // bytes.
        const QRegularExpressionMatch match = row.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        const QByteArray name = match.captured(1).toLatin1();
        if (line.startsWith('l') || line.startsWith('d') || name.endsWith('/') || name.contains(" -> "))
            continue;
        names.append(name);
    }
    return names;
}

bool Lhasa::test(const QString &archive)
{
    return run({QStringLiteral("tq"), archive});
}

bool Lhasa::extract(const QString &archive, const QString &dir, const QByteArray &member)
{
    QStringList arguments{QStringLiteral("xqfw=") + dir, archive};
    if (!member.isEmpty())
        arguments << QFile::decodeName(member);
    return run(arguments);
}
