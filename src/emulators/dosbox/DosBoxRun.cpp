#include "emulators/dosbox/DosBoxRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform/FileDescriptor.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// The longest mount path given to DOSBox as it is (0.74 aborts on paths of more than 238 bytes).
constexpr qsizetype longestMountPath = 200;

} // namespace

bool isSafeMountPath(const QString &path)
{
    // DOSBox reads its -c commands as DOS command lines: "%" expands variables, a line break starts a
    // new command, a quote ends the path. Letters, digits, blanks, a few plain marks and non-ASCII
    // characters are taken as they are.
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() > longestMountPath)
        return false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           std::strchr(" /._-+,~@#=", c) != nullptr;
        if (!plain || c == '\0')
            return false;
    }
    return true;
}

namespace {

// A folder DOSBox reaches by a path of safe characters: the path itself when it is one, else the
// descriptor `fd` (opened here, inherited by DOSBox) as /proc/self/fd/N, else a link `link` when the
// link's own path is safe. Empty when none works.
QString reachableFolder(const QString &folder, int &fd, const QString &link)
{
    if (isSafeMountPath(folder))
        return folder;
    if (QFileInfo(QStringLiteral("/proc/self/fd")).isDir()) {
        fd = platform::retryInterrupted(
            [&] { return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd >= 0)
            return QStringLiteral("/proc/self/fd/") + QString::number(fd);
    }
    if (!link.isEmpty() && isSafeMountPath(link) && QFile::link(folder, link))
        return link;
    return QString();
}

} // namespace

QString unsafeFolderMessage(const QString &folder)
{
    return QStringLiteral("DOSBoxに渡せないフォルダーのため、起動できません。\n") + folder;
}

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
    m_problem.clear();
    if (!QFileInfo(m_tempDir).isDir())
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
    // Nothing of a path may reach DOSBox as a command.
    m_dDrive = reachableFolder(m_tempDir, m_tempFd, QString());
    m_cDrive = m_dDrive.isEmpty() ? QString() : reachableFolder(m_startDir, m_startFd, hostFile(startLinkName));
    if (m_dDrive.isEmpty() || m_cDrive.isEmpty()) {
        const QString folder = m_dDrive.isEmpty() ? m_tempDir : m_startDir;
        cleanup();
        m_problem = unsafeFolderMessage(folder);
        return false;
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
    // The configuration files by the same short paths as the drives.
    const QString runFolder = m_dDrive + QLatin1Char('/') + QFileInfo(m_folder).fileName();
    QStringList args{QStringLiteral("-conf"), runFolder + QLatin1Char('/') + QLatin1String(configName)};
    const QString userConfig = m_startDir + QLatin1Char('/') + QLatin1String(userConfigName);
    if (QFileInfo(userConfig).isFile())
        args << QStringLiteral("-conf") << m_cDrive + QLatin1Char('/') + QLatin1String(userConfigName);
    args << QStringLiteral("-noautoexec")                                        //
         << QStringLiteral("-c") << mountCommand('c', m_cDrive)                  //
         << QStringLiteral("-c") << mountCommand('d', m_dDrive)                  //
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
    for (const int fd : {m_startFd, m_tempFd}) {
        if (fd >= 0)
            m_process.inheritDescriptor(fd);
    }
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
    for (int *fd : {&m_startFd, &m_tempFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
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
    m_dDrive.clear();
    m_paths.reset();
}

} // namespace dos
