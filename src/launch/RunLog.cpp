/*
 * Appends launch entries to a log file and trims it afterwards. begin() and add() turn their text
 * into UTF-8 and hand it to append(), which opens and closes the file on each call, so no handle
 * is held between entries. end() trims through keepBounded(), which works from a path alone. With
 * an empty m_path all three do nothing.
 */
#include "launch/RunLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace launch {

RunLog::RunLog(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
{
}

QString RunLog::defaultPath()
{
    // An unset variable reads as empty and takes the HOME fallback too.
    QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is to be ignored.
    if (!state.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return QString();
        state = home + "/.local/state";
    }
    return QFile::decodeName(state) + QStringLiteral("/pinorun/launch.log");
}

void RunLog::begin(const QString &configuration)
{
    const QString name = configuration.isEmpty() ? QStringLiteral("(なし)") : configuration;
    const QString head = QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral(" 起動 構成: ") + name;
    append("\n" + head.toUtf8() + "\n");
}

void RunLog::add(const QString &text)
{
    QByteArray bytes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        bytes += "  " + line.toUtf8() + "\n";
    append(bytes);
}

void RunLog::end()
{
    if (!m_path.isEmpty())
        keepBounded(m_path);
}

void RunLog::append(const QByteArray &bytes)
{
    if (m_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(bytes);
}

bool RunLog::keepBounded(const QString &path, qint64 bound)
{
    QFile file(path);
    // A file that does not exist has size 0 and passes here.
    if (file.size() <= bound)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    file.close();
    // The newest half, from the first line that starts in it.
    qsizetype from = all.size() - bound / 2;
    // With 160 bytes and a bound of 100, from is 110; a newline at 109 means 110 already starts a
    // line.
    if (from > 0 && all.at(from - 1) != '\n') {
        const qsizetype newline = all.indexOf('\n', from);
        from = newline < 0 ? all.size() : newline + 1;
    }
    // The old log stays whole until commit() replaces it.
    QSaveFile kept(path);
    if (!kept.open(QIODevice::WriteOnly))
        return false;
    kept.write(all.constData() + from, all.size() - from);
    return kept.commit();
}

} // namespace launch
