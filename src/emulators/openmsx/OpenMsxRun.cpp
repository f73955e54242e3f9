#include "emulators/openmsx/OpenMsxRun.h"

#include "emulators/Launch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace openmsx {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The folders openMSX reads machine descriptions from, the user's first.
QStringList machineFolders()
{
    QStringList folders;
    const QString userData = qEnvironmentVariable("OPENMSX_USER_DATA");
    if (!userData.isEmpty()) {
        folders << QDir(userData).filePath(QStringLiteral("machines"));
    } else {
        QString home = qEnvironmentVariable("OPENMSX_HOME");
        if (home.isEmpty())
            home = QDir::home().filePath(QStringLiteral(".openMSX"));
        folders << QDir(home).filePath(QStringLiteral("share/machines"));
    }
    const QString systemData = qEnvironmentVariable("OPENMSX_SYSTEM_DATA");
    folders << QDir(systemData.isEmpty() ? QStringLiteral("/usr/share/openmsx") : systemData)
                   .filePath(QStringLiteral("machines"));
    return folders;
}

} // namespace

QString findProgram()
{
    QString wanted = qEnvironmentVariable("PINORUN_OPENMSX");
    if (wanted.isEmpty())
        wanted = QStringLiteral("openmsx");
    if (wanted.contains(QLatin1Char('/')))
        return isExecutableFile(wanted) ? QFileInfo(wanted).absoluteFilePath() : QString();
    return QStandardPaths::findExecutable(wanted);
}

std::optional<bool> machineHasDiskDrive(const QString &machine)
{
    if (machine.isEmpty() || machine.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &folder : machineFolders()) {
        const QDir dir(folder);
        for (const QString &candidate :
             {machine + QStringLiteral(".xml"), machine + QStringLiteral("/hardwareconfig.xml")}) {
            QFile file(dir.filePath(candidate));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Every disk controller of openMSX's descriptions says how many drives it has.
            return file.readAll().contains("<drives>");
        }
    }
    return std::nullopt;
}

QString mediaCheck(const LaunchSettings &s, const OpenMsxExtras &extras)
{
    if (s.diskA.isEmpty() && s.diskB.isEmpty())
        return QString();
    if (!extras.diskExtension.trimmed().isEmpty())
        return QString();
    const QString machine = machineFor(s, extras);
    if (machineHasDiskDrive(machine).value_or(true))
        return QString();
    return QStringLiteral("openMSXの機種「%1」にはディスクドライブがないため、ディスクを使えません。"
                          "システムの設定で「openMSXの機種」にディスクドライブのある機種を選ぶか、"
                          "「ディスクインターフェース」に拡張を指定してください。")
        .arg(machine);
}

QString fatalErrorLine(const QByteArray &standardError)
{
    const QList<QByteArray> lines = standardError.split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Fatal error:"))
            return QString::fromLocal8Bit(trimmed);
    }
    return QString();
}

RunOutcome judge(bool started, int exitCode, int exitSignal, const QByteArray &standardError)
{
    if (started && exitCode == 0 && exitSignal == 0)
        return RunOutcome{true, QString()};
    QString message = launch::startFailureMessage();
    if (!started)
        return RunOutcome{false, message};
    const QString fatal = fatalErrorLine(standardError);
    if (!fatal.isEmpty())
        message += QLatin1Char('\n') + fatal;
    else if (exitSignal != 0)
        message += QStringLiteral("\nシグナル %1 で終了しました。").arg(exitSignal);
    else
        message += QStringLiteral("\n終了コード %1 で終了しました。").arg(exitCode);
    return RunOutcome{false, message};
}

// openMSX's messages go to tempdir/openmsx-PID-N.err while it runs; a launcher killed meanwhile left its file.
void removeLeftErrorFiles(const QString &tempdir)
{
    if (tempdir.isEmpty())
        return;
    const QDir dir(tempdir);
    const QStringList names = dir.entryList({QStringLiteral("openmsx-*-*.err")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
        if (ok && pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
            errno == ESRCH)
            QFile::remove(dir.filePath(name));
    }
}

Runner::~Runner()
{
    if (!m_errorFile.isEmpty())
        QFile::remove(m_errorFile);
}

bool Runner::start(const QString &program, const QStringList &arguments, const QString &startdir,
                   const QString &tempdir)
{
    static std::atomic<int> serial{0};
    m_started = false;
    if (!tempdir.isEmpty()) {
        removeLeftErrorFiles(tempdir);
        m_errorFile = QDir(tempdir).filePath(
            QStringLiteral("openmsx-%1-%2.err").arg(QCoreApplication::applicationPid()).arg(++serial));
    }
    m_started = m_process.startProgram(program, arguments, startdir, m_errorFile);
    if (!m_started && !m_errorFile.isEmpty() && isExecutableFile(program)) {
        // The error file could not be made: run all the same, with openMSX's messages where they go.
        QFile::remove(m_errorFile);
        m_errorFile.clear();
        m_started = m_process.startProgram(program, arguments, startdir);
    }
    return m_started;
}

void Runner::waitForFinished()
{
    m_process.waitForFinished();
}

RunOutcome Runner::finish()
{
    m_process.waitForFinished();
    QByteArray standardError;
    if (!m_errorFile.isEmpty()) {
        QFile file(m_errorFile);
        if (file.open(QIODevice::ReadOnly))
            standardError = file.readAll();
        file.close();
        QFile::remove(m_errorFile);
        m_errorFile.clear();
    }
    return judge(m_started, m_process.exitCode(), m_process.exitSignal(), standardError);
}

RunOutcome run(const QString &program, const QStringList &arguments, const QString &startdir, const QString &tempdir)
{
    Runner runner;
    runner.start(program, arguments, startdir, tempdir);
    runner.waitForFinished();
    return runner.finish();
}

} // namespace openmsx
