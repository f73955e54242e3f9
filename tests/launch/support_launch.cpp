#include "support_launch.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

StandinFolder::StandinFolder(const QStringList &programs)
{
    if (!m_root.isValid() || !m_start.isValid() || !m_media.isValid()) {
        m_problem = QStringLiteral("no temporary folders");
        return;
    }
    const QString standin = QDir(qEnvironmentVariable("PINORUN_BIN_DIR")).filePath(QStringLiteral("standin"));
    if (!QFileInfo(standin).isExecutable()) {
        m_problem = QStringLiteral("no stand-in at ") + standin;
        return;
    }
    for (const QString &name : programs) {
        // QFile::copy does not overwrite, so a name listed twice in programs ends here as a
        // problem.
        if (!QFile::copy(standin, path(name))) {
            m_problem = QStringLiteral("cannot install the stand-in as ") + name;
            return;
        }
    }
    QFile cfg(path(QStringLiteral("FMSX.CFG")));
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write(oldCfg()) != oldCfg().size()) {
        m_problem = QStringLiteral("cannot write FMSX.CFG");
        return;
    }
    cfg.close();

    m_previousDir = QDir::currentPath();
    m_previousTmp = qgetenv("TMPDIR");
    m_previousStaging = qgetenv("PINORUN_TEMP");
    qputenv("TMPDIR", QFile::encodeName(m_root.path()));
    // The staging folder of the fixture's own, apart from the system's temporary folder.
    qputenv("PINORUN_TEMP", QFile::encodeName(m_root.filePath(QStringLiteral("staging"))));
    QDir::setCurrent(dir());
}

StandinFolder::~StandinFolder()
{
    if (!m_previousDir.isEmpty())
        QDir::setCurrent(m_previousDir);
    // A null value means the variable was unset before, as opposed to set but empty, so it is
    // removed again.
    if (m_previousTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_previousTmp);
    if (m_previousStaging.isNull())
        qunsetenv("PINORUN_TEMP");
    else
        qputenv("PINORUN_TEMP", m_previousStaging);
}

LaunchFixture::LaunchFixture(const QStringList &programs)
    : StandinFolder(programs)
{
    if (!m_problem.isEmpty())
        return;
    // Installed before the windows are made, so that a box shown during their creation is recorded
    // and answered too.
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown &shown) {
        boxes << shown;
        if (onBox)
            onBox(shown);
        return shown.buttons.first();
    });
    m_windows = createWindows();
}

LaunchFixture::~LaunchFixture()
{
    // The windows go first, while the handler that captures this can still answer their boxes.
    m_windows.reset();
    platform::MessageBox::setHandler({});
}

MainWindow *LaunchFixture::form() const
{
    return m_windows ? m_windows->mainWindow : nullptr;
}

QString LaunchFixture::tempdir() const
{
    return form() ? form()->tempdir() : QString();
}

void StandinFolder::control(const QStringList &lines) const
{
    QFile f(path(QStringLiteral("standin.ctl")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

QStringList LaunchFixture::boxTexts() const
{
    QStringList texts;
    for (const auto &box : boxes)
        texts << box.text;
    return texts;
}

QList<StandinStart> StandinFolder::starts() const
{
    QList<StandinStart> starts;
    QFile f(path(QStringLiteral("standin.log")));
    if (!f.open(QIODevice::ReadOnly))
        return starts;
    const QByteArray log = f.readAll();
    qsizetype at = 0;
    auto nextLine = [&]() {
        const qsizetype end = log.indexOf('\n', at);
        // A last line without a newline is taken to the end of the log, and the position then
        // stops the loop.
        const QByteArray line = log.mid(at, end < 0 ? -1 : end - at);
        at = end < 0 ? log.size() : end + 1;
        return line;
    };
    while (at < log.size()) {
        const QByteArray line = nextLine();
        if (line == "== start") {
            starts.append(StandinStart());
            continue;
        }
        if (starts.isEmpty() || line == "== end")
            continue;
        StandinStart &s = starts.last();
        const qsizetype colon = line.indexOf(": ");
        const QByteArray key = line.left(colon);
        const QString value = QString::fromLocal8Bit(line.mid(colon + 2));
        if (key == "program")
            s.program = value;
        else if (key == "argv0")
            s.argv0 = value;
        else if (key == "arg")
            s.args << value;
        else if (key == "cwd")
            s.cwd = value;
        else if (key == "diska")
            s.diska = value.split(QLatin1Char(';'));
        else if (key == "diskb")
            s.diskb = value.split(QLatin1Char(';'));
        else if (key == "poke")
            s.pokes << value;
        else if (key == "cfg" && value != QLatin1String("none")) {
            s.hasCfg = true;
            // The value is a byte count and the raw content follows, so line breaks inside it are
            // not parsed as log lines. For "old\r\n" the count is 5, and the position moves on by
            // 6 to pass the separator as well.
            s.cfg = log.mid(at, value.toLongLong());
            at += s.cfg.size() + 1;
        }
    }
    return starts;
}
