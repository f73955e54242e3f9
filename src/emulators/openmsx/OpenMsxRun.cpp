/*
 * Finds openMSX and its data folders, prepares the files a run needs, runs it and turns its end
 * into an outcome with a message. A run from settings makes a private folder, plans and writes the
 * files there, starts openMSX over a control connection, waits in an event loop, and moves the
 * sound recording out before the folder goes. A simpler runner without that connection keeps the
 * error output in a file of its own. Both end in the same judgement of exit status, signal and
 * error text. Names in the temporary folder carry the process ID, which lets a later launcher
 * clear what a dead one left.
 */
#include "emulators/openmsx/OpenMsxRun.h"

#include "emulators/Launch.h"
#include "emulators/openmsx/OpenMsxControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>

namespace openmsx {

namespace {

// Folders usually have the execute permission too, so that test alone would let them through.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The folders of a kind ("machines", "extensions") in openMSX's share folders, in its order.
QStringList kindFolders(const QString &kind)
{
    QStringList folders;
    for (const QString &share : shareFolders())
        folders << QDir(share).filePath(kind);
    return folders;
}

bool moveFile(const QString &from, const QString &to)
{
    // QFile::rename and QFile::copy do not overwrite an existing file.
    QFile::remove(to);
    if (QFile::rename(from, to))
        return true;
    // Another file system: a copy, then the original goes.
    return QFile::copy(from, to) && QFile::remove(from);
}

// The serial number of the last run folder of this launcher.
std::atomic<int> runFolderSerial{0};

// The process ID must stay between the first two hyphens, as in openmsx-4711-2.run:
// removeLeftErrorFiles reads it from there.
QString runFolderPath(const QString &tempdir, int serial)
{
    return QDir(tempdir).filePath(
        QStringLiteral("openmsx-%1-%2.run").arg(QCoreApplication::applicationPid()).arg(serial));
}

} // namespace

QString findProgram()
{
    QString wanted = qEnvironmentVariable("PINORUN_OPENMSX");
    if (wanted.isEmpty())
        wanted = QStringLiteral("openmsx");
    // Made absolute now, because the run gets a working directory of its own.
    if (wanted.contains(QLatin1Char('/')))
        return isExecutableFile(wanted) ? QFileInfo(wanted).absoluteFilePath() : QString();
    return QStandardPaths::findExecutable(wanted);
}

QStringList shareFolders()
{
    // The list has two entries, the user's folder first, whether or not they exist. savedRenderer
    // relies on that first entry.
    QStringList folders;
    const QString userData = qEnvironmentVariable("OPENMSX_USER_DATA");
    if (!userData.isEmpty()) {
        folders << userData;
    } else {
        QString home = qEnvironmentVariable("OPENMSX_HOME");
        if (home.isEmpty())
            home = QDir::home().filePath(QStringLiteral(".openMSX"));
        folders << QDir(home).filePath(QStringLiteral("share"));
    }
    const QString systemData = qEnvironmentVariable("OPENMSX_SYSTEM_DATA");
    folders << (systemData.isEmpty() ? QStringLiteral("/usr/share/openmsx") : systemData);
    return folders;
}

QString savedRenderer()
{
    QFile file(QDir(shareFolders().first()).filePath(QStringLiteral("settings.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    // A malformed file also ends this loop, and then counts as naming no renderer.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("setting") &&
            xml.attributes().value(QLatin1String("id")) == QLatin1String("renderer"))
            return xml.readElementText().trimmed();
    }
    return QString();
}

QString descriptionFile(const QString &kind, const QString &name)
{
    // Takes plain names: an empty one or one with a slash finds nothing.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    // Both forms are tried in the user's folder before the system's. For X the order is
    // X/hardwareconfig.xml and X.xml in the first folder, then the same two in the second.
    for (const QString &folder : kindFolders(kind)) {
        const QDir dir(folder);
        // openMSX looks for the folder form first.
        for (const QString &candidate : {name + QStringLiteral("/hardwareconfig.xml"), name + QStringLiteral(".xml")}) {
            const QString path = dir.filePath(candidate);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

bool describesDiskDrive(const QByteArray &description)
{
    return description.contains("<drives>");
}

std::optional<bool> machineHasDiskDrive(const QString &machine)
{
    QFile file(descriptionFile(QStringLiteral("machines"), machine));
    // A missing or unreadable description gives "unknown", not "no drive", and mediaCheck treats
    // the two differently.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return describesDiskDrive(file.readAll());
}

QString mediaCheck(const LaunchSettings &s, const OpenMsxExtras &extras)
{
    if (s.diskA.isEmpty() && s.diskB.isEmpty())
        return QString();
    // Any extension named here is taken to bring a drive; its description is not looked at.
    if (!extras.diskExtension.trimmed().isEmpty())
        return QString();
    const QString machine = machineFor(s, extras);
    // An unknown machine counts as having a drive, so a description that cannot be found does not
    // stop the launch.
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

// The most telling cause wins: openMSX's own fatal line, then the signal, then the exit status.
// Thus status 1 with a "Fatal error:" line shows that line, and signal 9 without one shows the
// signal.
RunOutcome judge(bool started, int exitCode, int exitSignal, const QByteArray &standardError)
{
    if (started && exitCode == 0 && exitSignal == 0)
        return RunOutcome{true, QString(), true};
    QString message = launch::startFailureMessage();
    if (!started)
        return RunOutcome{false, message, false};
    const QString fatal = fatalErrorLine(standardError);
    if (!fatal.isEmpty())
        message += QLatin1Char('\n') + fatal;
    else if (exitSignal != 0)
        message += QStringLiteral("\nシグナル %1 で終了しました。").arg(exitSignal);
    else
        message += QStringLiteral("\n終了コード %1 で終了しました。").arg(exitCode);
    return RunOutcome{false, message, true};
}

// openMSX's messages go to tempdir/openmsx-PID-N.err while it runs; a launcher killed meanwhile left its file.
void removeLeftErrorFiles(const QString &tempdir)
{
    // An empty path would make QDir mean the current directory, and the clearing would happen
    // there.
    if (tempdir.isEmpty())
        return;
    const QDir dir(tempdir);
    const QStringList names = dir.entryList({QStringLiteral("openmsx-*-*.err"), QStringLiteral("openmsx-*-*.run")},
                                            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        // The part between the first two hyphens: "4711" in openmsx-4711-2.err.
        const qint64 pid = name.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
        // Signal 0 sends nothing and just tests whether the process exists. Only ESRCH proves it
        // gone; a refusal for lack of permission means it is alive. Numbers of zero or below are
        // skipped first, since kill would take them as process groups.
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        const QString path = dir.filePath(name);
        // Only a real folder is emptied recursively. A symbolic link with such a name is itself
        // removed, and its target stays.
        if (name.endsWith(QLatin1String(".run")) && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

RunFolder::~RunFolder()
{
    remove();
}

bool RunFolder::create(const QString &tempdir)
{
    // An object used again gives up its earlier folder first, as it can track only one.
    remove();
    if (tempdir.isEmpty())
        return false;
    removeLeftErrorFiles(tempdir);
    // The counter is atomic and is raised before use, so runs of one launcher get different names.
    const QString path = runFolderPath(tempdir, ++runFolderSerial);
    if (!QDir().mkdir(path))
        return false;
    // Set only once mkdir has made the folder. mkdir fails on an existing path, so remove() never
    // deletes a folder that this object did not make.
    m_path = path;
    return true;
}

QString RunFolder::filePath(const QString &name) const
{
    // With no folder made this would be a path in the current directory, so callers test path()
    // first.
    return QDir(m_path).filePath(name);
}

void RunFolder::remove()
{
    // The test is essential: QDir of an empty path is the current directory, which would be
    // deleted with all its contents.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    m_path.clear();
}

// With /usr/share/openmsx/machines as the first existing folder,
// /tmp/openmsx-4711-2.run/machine.xml becomes ../../../../tmp/openmsx-4711-2.run/machine. If no
// machines folder exists, the path stays as given, less its ending.
QString machineArgumentFor(const QString &descriptionPath)
{
    QString base = descriptionPath;
    if (base.endsWith(QLatin1String(".xml")))
        base.chop(4);
    for (const QString &folder : kindFolders(QStringLiteral("machines"))) {
        if (QFileInfo(folder).isDir())
            return QDir(folder).relativeFilePath(base);
    }
    return base;
}

namespace {

// The files of a run in `folder` and what goes into them: the settings script's text, and the
// description of the run's own machine when one is needed (with the folder of links beside it).
struct RunPlan
{
    RunFiles files;
    QByteArray script;
    std::optional<QByteArray> machineDescription;
    QString machineFolder; ///< the chosen machine's own folder, linked from the run's; empty for none
};

// Works out names and contents but writes nothing, so commandLineText can call it for a folder
// that does not exist yet. It does read the chosen machine's description.
RunPlan planRun(const QString &folder, const LaunchSettings &s, const OpenMsxExtras &extras, const QString &startdir)
{
    RunPlan plan;
    const QDir dir(folder);

    // RAM: the chosen machine's description with the memory asked, beside its own files (a machine in
    // a folder of its own finds them through links in a folder of the same name).
    const int kilobytes = ramKilobytes(s);
    const QString machine = machineFor(s, extras);
    const QString original = descriptionFile(QStringLiteral("machines"), machine);
    QFile source(original);
    if (kilobytes > 0 && !original.isEmpty() && source.open(QIODevice::ReadOnly)) {
        const QByteArray description = source.readAll();
        // When the machine already has the memory asked for, no description is made and the run
        // uses the machine itself.
        if (memoryKilobytes(description) != kilobytes)
            plan.machineDescription = withMemory(description, kilobytes);
        if (plan.machineDescription) {
            plan.files.machine = machineArgumentFor(dir.filePath(QStringLiteral("machine.xml")));
            const QDir own(QFileInfo(original).dir().filePath(machine));
            if (own.exists())
                plan.machineFolder = own.path();
        }
    }

    // The sound output under exactly the name given: openMSX would add ".wav" to another.
    const QString sound = soundOutPath(s, startdir);
    QString recording = sound;
    // A name such as tune.wav is recorded to directly. For tune.rec, or tune.WAV since the test
    // heeds case, openMSX records to sound.wav in the run's folder and runSettings moves it
    // afterwards.
    if (!sound.isEmpty() && !sound.endsWith(QLatin1String(".wav"))) {
        recording = dir.filePath(QStringLiteral("sound.wav"));
        plan.files.soundRecording = recording;
    }

    // Gets the place openMSX records to, not the name the user gave, so the choice above must come
    // first.
    plan.script = settingsScript(tclCommands(s, extras, recording));
    plan.files.settingsScript = dir.filePath(QStringLiteral("settings.tcl"));
    return plan;
}

bool writeWhole(const QString &path, const QByteArray &content)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
}

} // namespace

RunFiles writeRunFiles(const RunFolder &folder, const LaunchSettings &s, const OpenMsxExtras &extras,
                       const QString &startdir)
{
    // Without a folder all the names stay empty, and the run goes on without these files.
    if (folder.path().isEmpty())
        return {};
    RunPlan plan = planRun(folder.path(), s, extras, startdir);
    // The plan is only a wish until the file is on disk. If there is no description or it cannot
    // be written, the name is cleared below, so that openMSX is not pointed at a missing file.
    if (plan.machineDescription &&
        writeWhole(folder.filePath(QStringLiteral("machine.xml")), *plan.machineDescription)) {
        const QDir own(plan.machineFolder);
        // Links spare copying the machine's files, and removing the run's folder later deletes the
        // links, not what they lead to.
        if (!plan.machineFolder.isEmpty() && QDir().mkdir(folder.filePath(QStringLiteral("machine")))) {
            const QStringList entries = own.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &entry : entries) {
                if (entry != QLatin1String("hardwareconfig.xml"))
                    QFile::link(own.filePath(entry), folder.filePath(QStringLiteral("machine/") + entry));
            }
        }
    } else {
        plan.files.machine.clear();
    }
    if (!writeWhole(plan.files.settingsScript, plan.script))
        plan.files.settingsScript.clear();
    return plan.files;
}

QString commandLineText(const QString &program, const LaunchSettings &s, const option::StagedPaths &staged,
                        const OpenMsxExtras &extras, const QString &startdir, const QString &tempdir)
{
    // Predicts the name the next RunFolder::create will take without using it up: after run 2 it
    // shows number 3. The counter must therefore not be raised here.
    const QString folder = runFolderPath(tempdir, runFolderSerial.load() + 1);
    const RunPlan plan = planRun(folder, s, extras, startdir);
    return shellLine(QStringList{program} + arguments(s, staged, extras, startdir, plan.files));
}

Runner::~Runner()
{
    // Covers a runner destroyed without finish(), which clears the name once it has deleted the
    // file.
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
    // Tried again only when the program itself is executable; otherwise the error file was not the
    // reason and a second try would fail alike.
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
    // The error file is read after this wait, when openMSX can no longer add to it.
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
    // The result needs no test here: a failed start is remembered in the runner, and finish()
    // reports it.
    runner.start(program, arguments, startdir, tempdir);
    runner.waitForFinished();
    return runner.finish();
}

namespace {

// The name openMSX gives a drive, in its commands and its media updates.
const char *driveName(launch::Medium medium)
{
    switch (medium) {
    case launch::Medium::DiskA:
        return "diska";
    case launch::Medium::DiskB:
        return "diskb";
    case launch::Medium::Tape:
        return "cassetteplayer";
    // Null marks a medium that is no drive here; contents() and change() test for it before using
    // driveIndex.
    default:
        return nullptr;
    }
}

constexpr std::array<launch::Medium, 3> drives{launch::Medium::DiskA, launch::Medium::DiskB, launch::Medium::Tape};

// Everything but the two disks lands on 2, so the medium must already be known to be a drive.
size_t driveIndex(launch::Medium medium)
{
    return medium == launch::Medium::DiskA ? 0 : medium == launch::Medium::DiskB ? 1 : 2;
}

// The drives of a running openMSX, over its control connection. What each holds starts as the launch
// gave it and follows openMSX's media updates.
class ConnectedDrives final : public launch::RunningDrives
{
public:
    ConnectedDrives(ControlConnection &connection, const option::StagedPaths &staged, const QString &startdir)
        : m_connection(connection)
        , m_startdir(startdir)
    {
        // The order must match driveIndex: disk A, disk B, tape.
        m_contents = {absolute(staged.diskA), absolute(staged.diskB), absolute(staged.tape)};
    }

    QString contents(launch::Medium medium) const override
    {
        return driveName(medium) ? m_contents[driveIndex(medium)] : QString();
    }

    // Sends the change and waits for openMSX's answer in a nested event loop. An empty result
    // means success, otherwise it is the reason for the refusal.
    QString change(launch::Medium medium, const QString &path) override
    {
        const char *name = driveName(medium);
        if (!name)
            return QStringLiteral("no such drive");
        const QString drive = QLatin1String(name);
        const bool tape = medium == launch::Medium::Tape;
        // An empty path ejects, as in `diska eject`. A disk follows the drive's name directly,
        // while the tape needs the word `insert` between.
        const QString command = path.isEmpty() ? drive + QStringLiteral(" eject")
                                : tape         ? drive + QStringLiteral(" insert ") + tclWord(path)
                                               : drive + QLatin1Char(' ') + tclWord(path);
        Reply reply;
        bool answered = false;
        QEventLoop wait;
        // If openMSX ends during the wait, the connection answers this handler with a failure, so
        // the loop still stops.
        m_connection.send(command, [&](const Reply &r) {
            reply = r;
            answered = true;
            wait.quit();
        });
        // A connection that is no longer running answers inside send(). Its quit() came before the
        // loop began and would have no effect, so the loop must not be entered.
        if (!answered)
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        // A refusal without text gets a text of ours, because an empty result would read as
        // success.
        if (!reply.ok)
            return reply.text.trimmed().isEmpty() ? QStringLiteral("openMSX refused the change") : reply.text.trimmed();
        // Recorded only after openMSX has accepted; a refused change leaves the old contents.
        m_contents[driveIndex(medium)] = absolute(path);
        return QString();
    }

    // A media update: the drive it names, when it is one of ours, now holds `text`.
    std::optional<launch::Medium> reported(const QString &name, const QString &text)
    {
        for (launch::Medium medium : drives) {
            if (name == QLatin1String(driveName(medium))) {
                m_contents[driveIndex(medium)] = absolute(text);
                return medium;
            }
        }
        // Names of other media are no concern of the observer.
        return std::nullopt;
    }

private:
    QString absolute(const QString &path) const
    {
        // Relative paths count from the start folder: with /games, a/../b.dsk becomes
        // /games/b.dsk. An empty path stays empty, or an empty drive would seem to hold the start
        // folder.
        return path.isEmpty() ? QString() : QDir::cleanPath(QDir(m_startdir).absoluteFilePath(path));
    }

    ControlConnection &m_connection;
    QString m_startdir;
    std::array<QString, 3> m_contents;
};

// A run through the control connection: openMSX started with `-control stdio`, powered on over it, its
// messages in the run's folder; the wait for its end is event-driven. With an observer, openMSX reports
// every media change, and the observer gets the drives once the machine runs.
RunOutcome runControlled(const QString &program, const QStringList &arguments, const QString &startdir,
                         const RunFolder &folder, const option::StagedPaths &staged, launch::RunObserver *observer)
{
    if (program.isEmpty() || !isExecutableFile(program))
        return judge(false, 0, 0, QByteArray());
    const QString errorFile = folder.path().isEmpty() ? QString() : folder.filePath(QStringLiteral("messages.err"));
    // Declared before the variables its handlers capture, and so destroyed after them. Its
    // destructor cuts the process's signals first, so no handler runs on variables already gone.
    ControlConnection connection;
    if (!connection.start(program, arguments, startdir, errorFile))
        return judge(false, 0, 0, QByteArray());
    ConnectedDrives connected(connection, staged, startdir);
    bool ready = false;
    // The machine starts powered off; a refusal of our start is reported with openMSX's own text.
    QString refusal;
    connection.send(QStringLiteral("set power on"), [&](const Reply &reply) {
        // The handler also gets a failure when openMSX ends before answering. That is no refusal,
        // and its exit status and messages tell more, so it is left to judge().
        if (!reply.ok && connection.isRunning()) {
            refusal = reply.text;
            connection.quit();
        }
    });
    if (observer) {
        // Updates are handled from the event loop, not in the middle of reading openMSX's output.
        QObject::connect(
            &connection, &ControlConnection::updated, &connection,
            [&](const QString &type, const QString &name, const QString &text) {
                if (type != QLatin1String("media"))
                    return;
                // The contents are noted even before the observer has the drives, so they are
                // current when it gets them.
                const std::optional<launch::Medium> medium = connected.reported(name, text);
                if (medium && ready)
                    observer->driveChanged(*medium);
            },
            Qt::QueuedConnection);
        connection.send(QStringLiteral("openmsx_update enable media"), [&](const Reply &reply) {
            // Replies come in the order of the commands, so a refused power-on is already known
            // here.
            if (!reply.ok || !refusal.isEmpty())
                return;
            // Put off to the event loop because the observer may call change() at once. That waits
            // for a reply which readOutput must read, and this handler is itself running inside
            // readOutput.
            QTimer::singleShot(0, &connection, [&] {
                // Tested again, as openMSX may have ended in the meantime.
                if (connection.isRunning() && refusal.isEmpty()) {
                    ready = true;
                    observer->drivesReady(connected);
                }
            });
        });
    }
    // The event-driven wait for its end: the caller's windows keep being served.
    QEventLoop loop;
    QObject::connect(&connection, &ControlConnection::finished, &loop, &QEventLoop::quit);
    // If openMSX has already ended, its finished signal is past and the loop would never be left.
    if (connection.isRunning())
        loop.exec();
    // Only an observer that was given the drives is told they are gone, and this comes while
    // `connected` still exists.
    if (ready)
        observer->drivesGone();
    QByteArray standardError;
    QFile messages(errorFile);
    if (!errorFile.isEmpty() && messages.open(QIODevice::ReadOnly))
        standardError = messages.readAll();
    // Comes before the exit status: after a refusal openMSX is asked to exit, and a clean exit
    // would otherwise count as success.
    if (!refusal.isEmpty())
        return RunOutcome{false, launch::startFailureMessage() + QLatin1Char('\n') + refusal, true};
    // A crash or kill gives -1, which is passed on as status 0 with a signal so that judge() does
    // not report -1 as an exit status.
    const int exitCode = connection.exitCode();
    // A crash or a kill: QProcess does not tell the signal.
    return judge(true, exitCode < 0 ? 0 : exitCode, exitCode < 0 ? SIGKILL : 0, standardError);
}

} // namespace

RunOutcome runSettings(const QString &program, const LaunchSettings &s, const option::StagedPaths &staged,
                       const OpenMsxExtras &extras, const QString &startdir, const QString &tempdir,
                       const QStringList &extraArguments, launch::RunObserver *observer)
{
    RunFolder folder;
    // A failure here does not stop the run: the folder's path stays empty, and the steps below
    // then do without its files.
    folder.create(tempdir);
    // The saved renderer goes into a copy, which both the settings script and the arguments are
    // built from.
    OpenMsxExtras shown = extras;
    if (shown.renderer.isEmpty())
        shown.renderer = savedRenderer();
    // Must come before the arguments are built, as they depend on which files were really written.
    const RunFiles files = writeRunFiles(folder, s, shown, startdir);
    const RunOutcome outcome = runControlled(program, arguments(s, staged, shown, startdir, files) + extraArguments,
                                             startdir, folder, staged, observer);
    // The recording has to leave before `folder` goes out of scope and deletes it. It is moved
    // after a failed run too, and is absent when openMSX never recorded.
    if (!files.soundRecording.isEmpty() && QFileInfo::exists(files.soundRecording))
        moveFile(files.soundRecording, soundOutPath(s, startdir));
    return outcome;
}

} // namespace openmsx
