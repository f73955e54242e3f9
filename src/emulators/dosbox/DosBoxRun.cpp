#include "emulators/dosbox/DosBoxRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace dos {

namespace {

constexpr const char *configName = "DOSBOX.CNF";
constexpr const char *batchName = "RUN.BAT";
constexpr const char *levelName = "LEVEL.TXT";
constexpr const char *startLinkName = "C";
// The user's own DOSBox settings in the emulators' folder, read after ours.
constexpr const char *userConfigName = "dosbox.conf";

const QRegularExpression &runFolderPattern()
{
    static const QRegularExpression re(QStringLiteral("^RUN[0-9A-F]{5}$"));
    return re;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QString mountCommand(char drive, const QString &hostDir)
{
    return QStringLiteral("mount ") + QLatin1Char(drive) + QStringLiteral(" \"") + hostDir + QLatin1Char('"');
}

} // namespace

QString dosBoxMissingMessage()
{
    return QStringLiteral("DOSBoxが見つかりません。\n"
                          "fMSX-DOSとfMSX-ATはDOSBoxの中で動きます。DOSBoxをインストールしてください。\n"
                          "（Debian・Ubuntuでは sudo apt-get install dosbox）\n"
                          "別の場所にあるDOSBoxは、環境変数 PINORUN_DOSBOX で指定できます。");
}

DosBoxRun::DosBoxRun(const QString &dosBox, const QString &startDir, const QString &tempDir)
    : m_dosBox(dosBox)
    , m_startDir(QDir::cleanPath(QDir(startDir).absolutePath()))
    , m_tempDir(QDir::cleanPath(QDir(tempDir).absolutePath()))
{
}

DosBoxRun::~DosBoxRun()
{
    // The process is left to platform::Process; the files go.
    cleanup();
}

bool DosBoxRun::prepare()
{
    if (!m_folder.isEmpty())
        return true;
    // DOSBox cannot mount a folder whose path holds a double quote.
    if (m_tempDir.contains(QLatin1Char('"')) || !QFileInfo(m_tempDir).isDir())
        return false;
    const QDir temp(m_tempDir);
    for (int tries = 0; tries < 100 && m_folder.isEmpty(); ++tries) {
        const QString name = QStringLiteral("RUN%1")
                                 .arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0'))
                                 .toUpper();
        const QStringList clash = temp.entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System);
        if (clash.isEmpty() && temp.mkdir(name))
            m_folder = temp.filePath(name);
    }
    if (m_folder.isEmpty())
        return false;
    m_paths.emplace(m_startDir, m_tempDir, m_folder);
    m_cDrive = m_startDir;
    if (m_startDir.contains(QLatin1Char('"'))) {
        m_cDrive = hostFile(startLinkName);
        if (!QFile::link(m_startDir, m_cDrive)) {
            cleanup();
            return false;
        }
    }
    return true;
}

QString DosBoxRun::dosPath(const QString &hostPath)
{
    return m_paths ? m_paths->dosPath(hostPath) : QString();
}

QString DosBoxRun::hostFile(const char *name) const
{
    return m_folder + QLatin1Char('/') + QLatin1String(name);
}

QString DosBoxRun::dosFile(const char *name) const
{
    return m_paths->directForm(m_folder) + QLatin1Char('\\') + QLatin1String(name);
}

QStringList DosBoxRun::arguments() const
{
    if (m_folder.isEmpty())
        return {};
    QStringList args{QStringLiteral("-conf"), hostFile(configName)};
    const QString userConfig = m_startDir + QLatin1Char('/') + QLatin1String(userConfigName);
    if (QFileInfo(userConfig).isFile())
        args << QStringLiteral("-conf") << userConfig;
    args << QStringLiteral("-noautoexec")                                        //
         << QStringLiteral("-c") << mountCommand('c', m_cDrive)                  //
         << QStringLiteral("-c") << mountCommand('d', m_tempDir)                 //
         << QStringLiteral("-c") << QStringLiteral("call ") + dosFile(batchName) //
         << QStringLiteral("-c") << QStringLiteral("exit");
    return args;
}

QByteArray DosBoxRun::baseConfiguration()
{
    return QByteArrayLiteral("# DOSBox settings of one run of Pinorun; a dosbox.conf beside the emulators\n"
                             "# is read after this file and overrides any of them.\n"
                             "[sdl]\n"
                             "fullscreen=false\n"
                             "[midi]\n"
                             "mididevice=none\n"
                             "[autoexec]\n");
}

QByteArray DosBoxRun::batchFile(const QString &commandLine, const QString &levelFile)
{
    const QStringList words = commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QByteArray level = levelFile.toLatin1();
    QByteArray b = "@echo off\r\nC:\r\ncd \\\r\n";
    if (!words.isEmpty()) {
        // A missing program would leave the previous level in place: run nothing, write nothing.
        const QByteArray program = words.first().toLatin1();
        if (program.contains('.')) {
            b += "if not exist " + program + " goto end\r\n";
        } else {
            b += "if exist " + program + ".COM goto run\r\n";
            b += "if exist " + program + ".EXE goto run\r\n";
            b += "goto end\r\n";
        }
        b += ":run\r\n" + commandLine.toLatin1() + "\r\n";
        // "if errorlevel N" holds for N and above: the highest first.
        for (int n = 255; n >= 1; --n)
            b += "if errorlevel " + QByteArray::number(n) + " goto e" + QByteArray::number(n) + "\r\n";
        b += "echo 0>" + level + "\r\ngoto end\r\n";
        for (int n = 255; n >= 1; --n)
            b += ":e" + QByteArray::number(n) + "\r\necho " + QByteArray::number(n) + ">" + level + "\r\ngoto end\r\n";
    }
    b += ":end\r\n";
    return b;
}

bool DosBoxRun::start(const QString &commandLine)
{
    m_level.reset();
    if (m_started || m_dosBox.isEmpty() || !prepare())
        return false;
    QFile::remove(hostFile(levelName));
    if (!writeFile(hostFile(configName), baseConfiguration()) ||
        !writeFile(hostFile(batchName), batchFile(commandLine, dosFile(levelName))))
        return false;
    m_started = m_process.startProgram(m_dosBox, arguments(), m_startDir);
    return m_started;
}

void DosBoxRun::waitForFinished()
{
    if (!m_started)
        return;
    m_process.waitForFinished();
    m_started = false;
    QFile f(hostFile(levelName));
    if (!f.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const int n = f.read(16).trimmed().toInt(&ok);
    if (ok && n >= 0 && n <= 255)
        m_level = n;
}

void DosBoxRun::cleanup()
{
    if (m_folder.isEmpty())
        return;
    // Only ever a folder of our own making, directly inside tempdir.
    const QFileInfo info(m_folder);
    if (info.absolutePath() == m_tempDir && runFolderPattern().match(info.fileName()).hasMatch() && info.isDir() &&
        !info.isSymLink()) {
        const QFileInfoList entries =
            QDir(m_folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &e : entries) {
            // A link is removed itself, never followed.
            if (e.isDir() && !e.isSymLink())
                QDir(e.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(e.absoluteFilePath());
        }
        QDir(m_tempDir).rmdir(info.fileName());
    }
    m_folder.clear();
    m_cDrive.clear();
    m_paths.reset();
}

} // namespace dos
