/*
 * Finds out which machines and extensions an installed openMSX has and which of them start, by
 * running openMSX itself as a child process, and turns the answers into catalog entries, list
 * labels and a message shown before a launch. A discovery first tries a cache file whose first
 * line must match a key hashed from the program and its share folders. Failing that, one run
 * executes a Tcl script that writes the list, then several test runs at a time work through a
 * queue until none is left. The runs report back through Qt signals, so the event loop must be
 * running, and the steps share one state object that holds the catalog, the queue and the count of
 * running tests. The check before a launch uses the finished catalog when it knows the machine,
 * and otherwise runs one blocking test of its own.
 */
#include "emulators/openmsx/OpenMsxCatalog.h"

#include "emulators/openmsx/OpenMsxArguments.h"
#include "emulators/openmsx/OpenMsxRun.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace openmsx {

namespace {

// Applies to the listing run, to each test and to the blocking check before a launch. A run killed
// at this limit does not exit normally, so a queued test counts it as exit code -1 and its item as
// not usable.
constexpr int testTimeoutMs = 30000;

// The Tcl script that lists what openMSX has, one tab-separated line per machine or extension.
// `%1` is the file it writes, as a Tcl word.
const char *const listScript = R"(set save_settings_on_exit off
set out [open %1 w]
fconfigure $out -encoding utf-8
foreach kind {machines extensions} {
    foreach name [openmsx_info $kind] {
        if {[catch {openmsx_info $kind $name} info]} { set info {} }
        set line [list $kind $name]
        foreach key {manufacturer code type description} {
            if {[dict exists $info $key]} { lappend line [dict get $info $key] } else { lappend line {} }
        }
        puts $out [join [string map [list "\t" " " "\n" " " "\r" " "] $line] "\t"]
    }
}
close $out
exit
)";

// openMSX without a window or sound, in a home of its own at `home` whose share folder reaches the
// user's machines, extensions and system ROMs through links: its settings file and the machines' SRAM
// files (which openMSX writes at the end of each run, also of a test) stay out of the user's, and runs
// side by side do not read each other's halves.
QProcessEnvironment headlessEnvironment(const QString &home)
{
    // shareFolders() must give at least one folder, since first() on an empty list is invalid. The
    // first entry is taken as the user's own folder.
    const QDir userShare(shareFolders().first());
    const QDir ownShare(QDir(home).filePath(QStringLiteral("share")));
    QDir().mkpath(ownShare.path());
    // Only folders that exist are linked. Linking the whole share folder instead would let a test
    // run write into the user's files.
    for (const char *sub : {"machines", "extensions", "systemroms"}) {
        if (QFileInfo(userShare.filePath(QLatin1String(sub))).isDir())
            QFile::link(userShare.filePath(QLatin1String(sub)), ownShare.filePath(QLatin1String(sub)));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    // An inherited value would take precedence over the share folder under OPENMSX_HOME and lead
    // the run past the links made above.
    env.remove(QStringLiteral("OPENMSX_USER_DATA"));
    env.insert(QStringLiteral("OPENMSX_HOME"), home);
    return env;
}

QString fatalLineOf(const QByteArray &standardError)
{
    return fatalErrorLine(standardError);
}

// A cache line's fields: tabs and line ends would break it, so they become blanks.
QString field(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

// A machine is tested by itself. An extension needs a machine to sit in, so it is tested in a
// C-BIOS machine, which does not depend on system ROMs of the user.
QStringList testArguments(const Hardware &item, bool isMachine)
{
    if (isMachine)
        return {QStringLiteral("-machine"), item.name, QStringLiteral("-testconfig")};
    return {QStringLiteral("-machine"), QStringLiteral("C-BIOS_MSX2+"), QStringLiteral("-ext"), item.name,
            QStringLiteral("-testconfig")};
}

// `kind` is "machines" or "extensions", the first column the list script writes. An item whose
// description file is not found or cannot be read counts as having no drive.
bool hasDiskDrive(const QString &kind, const QString &name)
{
    QFile file(descriptionFile(kind, name));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    return describesDiskDrive(file.readAll());
}

bool isCbios(const QString &machine)
{
    return machine.startsWith(QLatin1String("C-BIOS_"), Qt::CaseInsensitive);
}

} // namespace

// The name must match exactly, including case, and the first match wins. The pointer leads into
// the list itself, so it must not be kept across a change of `machines`; it is null for an unknown
// name.
const Hardware *Catalog::machine(const QString &name) const
{
    const auto it = std::find_if(machines.cbegin(), machines.cend(), [&](const Hardware &h) { return h.name == name; });
    return it == machines.cend() ? nullptr : &*it;
}

const Hardware *Catalog::extension(const QString &name) const
{
    const auto it =
        std::find_if(extensions.cbegin(), extensions.cend(), [&](const Hardware &h) { return h.name == name; });
    return it == extensions.cend() ? nullptr : &*it;
}

QList<Hardware> Catalog::diskInterfaces() const
{
    QList<Hardware> found;
    // `usable` is false until a test has passed or the cache has been read, so an entry that has
    // not been tested yet is left out.
    for (const Hardware &h : extensions) {
        if (h.usable && h.diskDrive)
            found << h;
    }
    return found;
}

QByteArray Catalog::toText(const QString &key) const
{
    // The key goes through field() as well, so that it stays on one line; fromText() has to
    // compare against the same form.
    QByteArray text = field(key).toUtf8() + '\n';
    const auto add = [&text](char kind, const Hardware &h) {
        const QStringList fields{QString(QLatin1Char(kind)),
                                 field(h.name),
                                 field(h.manufacturer),
                                 field(h.code),
                                 field(h.type),
                                 h.diskDrive ? QStringLiteral("1") : QStringLiteral("0"),
                                 h.usable ? QStringLiteral("1") : QStringLiteral("0"),
                                 field(h.missing),
                                 field(h.description)};
        // Nine fields in a fixed order: kind, name, manufacturer, code, type, drive flag, usable
        // flag, missing, description. fromText() reads them by position, so a change here needs
        // the same change there and a new prefix in cacheKey().
        text += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    };
    for (const Hardware &h : machines)
        add('M', h);
    for (const Hardware &h : extensions)
        add('E', h);
    return text;
}

std::optional<Catalog> Catalog::fromText(const QByteArray &text, const QString &key)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || QString::fromUtf8(lines.first()) != field(key))
        return std::nullopt;
    // toText() ends each line with a line end, so split() leaves one empty piece after the last
    // entry. Without this removal it would count as a damaged line and the cache would be refused
    // each time.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Catalog catalog;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = QString::fromUtf8(lines[i]).split(QLatin1Char('\t'));
        // One bad line discards the whole text, not just that entry, so that the discovery asks
        // openMSX again instead of working with a partial catalog.
        if (f.size() != 9 || (f[0] != QLatin1String("M") && f[0] != QLatin1String("E")))
            return std::nullopt;
        // The values follow the order of Hardware's members, not that of the line: the description
        // is last in the line (f[8]) but fifth in the struct, before the two flags.
        Hardware h{f[1], f[2], f[3], f[4], f[8], f[5] == QLatin1String("1"), f[6] == QLatin1String("1"), f[7]};
        (f[0] == QLatin1String("M") ? catalog.machines : catalog.extensions) << h;
    }
    return catalog;
}

QString typeLabel(const QString &openMsxType)
{
    if (openMsxType == QLatin1String("MSX"))
        return QStringLiteral("MSX1");
    if (openMsxType == QLatin1String("MSXturboR"))
        return QStringLiteral("turbo R");
    return openMsxType;
}

// Manufacturer "Maker", code "X1", type "MSXturboR" and a disk drive give "Maker X1 (turbo R)
// [ディスク]". Without a manufacturer the machine's name takes its place; an empty code or type leaves
// out its part.
QString machineLabel(const Hardware &machine)
{
    QString label = machine.manufacturer.isEmpty() ? machine.name : machine.manufacturer;
    if (!machine.code.isEmpty())
        label += QLatin1Char(' ') + machine.code;
    if (!machine.type.isEmpty())
        label += QStringLiteral(" (") + typeLabel(machine.type) + QLatin1Char(')');
    if (machine.diskDrive)
        label += QStringLiteral(" [ディスク]");
    return label;
}

QString missingRomFile(const QString &fatalLine)
{
    // The line `Couldn't find ROM file for "BIOS" bios.rom (...)` gives "bios.rom": the capture
    // starts after the quoted name and ends at the next blank.
    static const QRegularExpression rom(QStringLiteral("Couldn't find ROM file for \"[^\"]*\" (\\S+)"));
    const QRegularExpressionMatch m = rom.match(fatalLine);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString cacheKey(const QString &program)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QFileInfo exe(program);
    // The canonical path resolves links, so the size and time belong to the real program and an
    // update behind an unchanged link still changes the key.
    hash.addData(QStringLiteral("%1 %2 %3\n")
                     .arg(exe.canonicalFilePath())
                     .arg(exe.size())
                     .arg(exe.lastModified().toMSecsSinceEpoch())
                     .toUtf8());
    for (const QString &share : shareFolders()) {
        for (const char *sub : {"machines", "extensions", "systemroms"}) {
            const QString folder = QDir(share).filePath(QLatin1String(sub));
            QStringList entries;
            // Links are followed because users may keep their ROMs elsewhere and link to them. A
            // folder that does not exist gives no entries, but its name still goes into the hash,
            // so creating and filling it later changes the key.
            QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
            while (it.hasNext()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                // A directory gets -1 in place of its size, which depends on the file system and
                // says nothing about the content.
                entries << QStringLiteral("%1 %2 %3")
                               .arg(info.filePath())
                               .arg(info.isDir() ? -1 : info.size())
                               .arg(info.lastModified().toMSecsSinceEpoch());
            }
            // The iterator promises no order. Unsorted, the same files could give different hashes
            // and the cache would be thrown away for no reason.
            entries.sort();
            hash.addData(folder.toUtf8() + '\n' + entries.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    }
    // The prefix stands for the format of the cache text. Raising its number makes fromText()
    // refuse the files written before.
    return QStringLiteral("openmsx-catalog-1 ") + QString::fromLatin1(hash.result().toHex());
}

QString cacheFile()
{
    // A relative path is ignored like an unset variable, since it would move the cache with the
    // working directory.
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(base).filePath(QStringLiteral("pinorun/openmsx-catalog"));
}

// What the steps of a discovery share. `started` and `ready` go from false to true once and are
// not reset, so an object makes one discovery in its life.
struct Discovery::State
{
    QString program;
    QString key;
    bool started = false;
    bool ready = false;
    bool fromCache = false;
    Catalog catalog;
    // Holds the list script, its output and the homes of the runs. It must outlive those
    // processes; finishDiscovery() deletes it.
    std::unique_ptr<QTemporaryDir> scratch;
    QString home; ///< openMSX's home for the discovery's runs (a suffix for each), in `scratch`
    // Set while the listing run is awaited; listed() clears it and ignores a call that finds it
    // null.
    QProcess *lister = nullptr;
    // The tests still to start: (index, is a machine).
    QList<std::pair<int, bool>> queue;
    // Tests started and not yet ended. The discovery is complete only when this is 0 and the queue
    // is empty.
    int running = 0;
};

Discovery &Discovery::instance()
{
    // Made at the first call and not deleted here, so references to it and to its catalog stay
    // valid until the program ends.
    static Discovery *discovery = new Discovery;
    return *discovery;
}

Discovery::Discovery(QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
}

Discovery::~Discovery()
{
    // Children first: the processes still running are killed by their destructors.
    for (QProcess *p : findChildren<QProcess *>()) {
        // Must come before kill(): waitForFinished() lets the process emit finished(), whose
        // handler would otherwise use this object while it is being destroyed and start the next
        // test.
        p->disconnect(this);
        p->kill();
        p->waitForFinished(3000);
    }
}

bool Discovery::isStarted() const
{
    return m_state->started;
}

bool Discovery::isReady() const
{
    return m_state->ready;
}

bool Discovery::fromCache() const
{
    return m_state->fromCache;
}

const Catalog &Discovery::catalog() const
{
    return m_state->catalog;
}

void Discovery::start(const QString &program)
{
    if (m_state->started)
        return;
    m_state->started = true;
    m_state->program = program;
    // Taken before openMSX runs and stored with the results at the end. If the share folders
    // change in between, the next start computes another key and asks again.
    m_state->key = cacheKey(program);

    QFile cache(cacheFile());
    if (cache.open(QIODevice::ReadOnly)) {
        if (std::optional<Catalog> cached = Catalog::fromText(cache.readAll(), m_state->key)) {
            m_state->catalog = std::move(*cached);
            m_state->fromCache = true;
            // Told from the event loop, as a discovery that asks openMSX would.
            QTimer::singleShot(0, this, &Discovery::finishDiscovery);
            return;
        }
    }

    // From here on there is no valid cache and openMSX has to be run.
    m_state->scratch = std::make_unique<QTemporaryDir>();
    m_state->home = m_state->scratch->filePath(QStringLiteral("home"));
    const QString script = m_state->scratch->filePath(QStringLiteral("list.tcl"));
    QFile scriptFile(script);
    const QByteArray scriptText =
        QString::fromLatin1(listScript).arg(tclWord(m_state->scratch->filePath(QStringLiteral("list.txt")))).toUtf8();
    // Without a scratch folder or a complete script the discovery ends with an empty catalog, but
    // still emits ready(), and from the event loop, so that a caller can connect after start()
    // returns.
    if (!m_state->scratch->isValid() || !scriptFile.open(QIODevice::WriteOnly) ||
        scriptFile.write(scriptText) != scriptText.size()) {
        QTimer::singleShot(0, this, &Discovery::finishDiscovery);
        return;
    }
    // Closing flushes the script to disk before openMSX reads it.
    scriptFile.close();
    auto *p = new QProcess(this);
    m_state->lister = p;
    p->setProcessEnvironment(headlessEnvironment(m_state->home));
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    connect(p, &QProcess::finished, this, [this](int exitCode) { listed(exitCode); });
    // A process that fails to start emits no finished(), so this signal has to carry on the chain.
    // Other errors, such as a crash, are followed by finished() and are left to it.
    connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            listed(-1);
    });
    // The process is the timer's context, so the timer does nothing once the process has been
    // deleted. A kill leads to finished() and thus to listed().
    QTimer::singleShot(testTimeoutMs, p, [p] { p->kill(); });
    p->start(program, {QStringLiteral("-machine"), QStringLiteral("C-BIOS_MSX1"), QStringLiteral("-script"), script});
}

// The exit code plays no part: whether the list file can be read decides how it goes on.
void Discovery::listed(int exitCode)
{
    (void)exitCode;
    if (m_state->lister) {
        m_state->lister->deleteLater();
        m_state->lister = nullptr;
    } else {
        return;
    }
    QFile list(m_state->scratch->filePath(QStringLiteral("list.txt")));
    if (!list.open(QIODevice::ReadOnly)) {
        finishDiscovery();
        return;
    }
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        // Skips the empty piece after the last line end and any line cut short. A full line has
        // six fields: kind, name, manufacturer, code, type, description.
        if (f.size() < 6)
            continue;
        const bool isMachine = f[0] == QLatin1String("machines");
        Hardware h;
        h.name = f[1];
        h.manufacturer = f[2];
        h.code = f[3];
        h.type = f[4];
        h.description = f[5];
        h.diskDrive = hasDiskDrive(f[0], h.name);
        if (isMachine)
            m_state->catalog.machines << h;
        else
            m_state->catalog.extensions << h;
    }
    startTests();
}

void Discovery::startTests()
{
    // The queue holds indexes into the catalog's lists, so these must not be reordered or
    // shortened until the tests are over.
    for (int i = 0; i < m_state->catalog.machines.size(); ++i)
        m_state->queue << std::pair{i, true};
    // Of the extensions only the disk interfaces matter to a launch.
    for (int i = 0; i < m_state->catalog.extensions.size(); ++i) {
        // The other extensions keep `usable` false with an empty `missing`, which means not tested
        // rather than broken.
        if (m_state->catalog.extensions[i].diskDrive)
            m_state->queue << std::pair{i, false};
    }
    if (m_state->queue.isEmpty()) {
        finishDiscovery();
        return;
    }
    // At least two, also where one thread or none is reported. With more starts than items, the
    // surplus calls below find the queue empty and return.
    const int parallel = std::max(2, QThread::idealThreadCount());
    for (int i = 0; i < parallel; ++i)
        startNextTest();
}

void Discovery::startNextTest()
{
    // Each test that ends calls this again, so the number of parallel runs holds until the queue
    // is empty. The tests still running then end one by one, and the last of them, with `running`
    // at 0, finishes the discovery.
    if (m_state->queue.isEmpty()) {
        if (m_state->running == 0)
            finishDiscovery();
        return;
    }
    const auto [index, isMachine] = m_state->queue.takeFirst();
    const Hardware &item = isMachine ? m_state->catalog.machines[index] : m_state->catalog.extensions[index];
    auto *p = new QProcess(this);
    // Each test gets its own home: machine 3 uses "home-m3" and extension 3 "home-e3". The letter
    // is needed because both lists count from 0.
    p->setProcessEnvironment(
        headlessEnvironment(m_state->home + QStringLiteral("-%1%2").arg(isMachine ? 'm' : 'e').arg(index)));
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    ++m_state->running;
    // The handler below is copied into two connections. The shared flag lets both copies see that
    // one has already run, so `running` drops only once per process.
    auto done = std::make_shared<bool>(false);
    const auto finished = [this, p, index, isMachine, done](int exitCode) {
        if (*done)
            return;
        *done = true;
        // Has to come before startNextTest(), which would otherwise still count this test and
        // never see 0 at the end.
        --m_state->running;
        tested(index, isMachine, exitCode, p->readAllStandardError());
        p->deleteLater();
        startNextTest();
    };
    connect(p, &QProcess::finished, this, [finished](int exitCode, QProcess::ExitStatus status) {
        // The exit code means nothing after a crash or a kill, so -1 makes sure that the item is
        // not taken as usable.
        finished(status == QProcess::NormalExit ? exitCode : -1);
    });
    connect(p, &QProcess::errorOccurred, this, [finished](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finished(-1);
    });
    QTimer::singleShot(testTimeoutMs, p, [p] { p->kill(); });
    p->start(m_state->program, testArguments(item, isMachine));
}

void Discovery::tested(int index, bool isMachine, int exitCode, const QByteArray &standardError)
{
    Hardware &item = isMachine ? m_state->catalog.machines[index] : m_state->catalog.extensions[index];
    item.usable = exitCode == 0;
    if (!item.usable) {
        const QString fatal = fatalLineOf(standardError);
        const QString rom = missingRomFile(fatal);
        // The most exact reason wins: the ROM file's name, then the fatal line, then the exit code
        // with the whole error output. The prefix "openMSX:" matters, since
        // unusableMachineMessage() uses it to tell this last form from a ROM file's name.
        item.missing = !rom.isEmpty() ? rom
                       : !fatal.isEmpty()
                           ? fatal
                           : QStringLiteral("openMSX: %1 %2").arg(exitCode).arg(QString::fromLocal8Bit(standardError));
    }
}

void Discovery::finishDiscovery()
{
    // More than one path can lead here; this keeps ready() to a single emission.
    if (m_state->ready)
        return;
    m_state->ready = true;
    m_state->scratch.reset();
    // An empty catalog means that the listing failed. Storing it would repeat that failure from
    // the cache until the key changes.
    if (!m_state->fromCache && !m_state->catalog.machines.isEmpty()) {
        const QString path = cacheFile();
        QDir().mkpath(QFileInfo(path).path());
        // QSaveFile replaces the old file only at commit(), so another program instance reads
        // either the old or the new text, not half of one. If writing fails, the catalog is still
        // used for this run.
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(m_state->catalog.toText(m_state->key));
            out.commit();
        }
    }
    // Comes last, so that receivers already find isReady() true and the catalog filled.
    emit ready();
}

void startDiscovery()
{
    // When no program is found the discovery is not started and ready() is not emitted, so nothing
    // should wait for it.
    const QString program = findProgram();
    if (!program.isEmpty())
        Discovery::instance().start(program);
}

QString unusableMachineMessage(const QString &program, const QString &machine)
{
    const QString name = machine.trimmed();
    if (name.isEmpty() || isCbios(name) || program.isEmpty())
        return QString();
    QString missing;
    const Discovery &discovery = Discovery::instance();
    // Null both before the discovery is ready and for a name the catalog lacks; either way the
    // machine is tested directly below, which blocks the caller.
    const Hardware *known = discovery.isReady() ? discovery.catalog().machine(name) : nullptr;
    if (known) {
        if (known->usable)
            return QString();
        missing = known->missing;
    } else {
        // Declared before the process, so that it is destroyed after it and the folder lasts as
        // long as the run.
        QTemporaryDir home;
        QProcess p;
        p.setProcessEnvironment(headlessEnvironment(home.path()));
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        // Only the name is used by testArguments(); the other members are fillers.
        p.start(program, testArguments(Hardware{name, {}, {}, {}, {}, false, false, {}}, true));
        // Also false when the program could not be started. With no verdict there is no message,
        // and the launch goes ahead.
        if (!p.waitForFinished(testTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            return QString();
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return QString();
        // Stays empty when the error is not about a ROM file. A text from the catalog may instead
        // hold a fatal line or the "openMSX:" form, which is why the prefixes are checked below.
        missing = missingRomFile(fatalLineOf(p.readAllStandardError()));
    }
    // A name openMSX does not know, or another fault, is left for openMSX to report at the launch.
    if (missing.isEmpty() || missing.startsWith(QLatin1String("Fatal error")) ||
        missing.startsWith(QLatin1String("openMSX:")))
        return QString();
    return QStringLiteral("openMSXの機種「%1」は、システムROM「%2」が見つからないため起動できません。"
                          "ROMファイルをopenMSXのsystemromsフォルダー（~/.openMSX/share/systemroms）に置くか、"
                          "システムの設定で「openMSXの機種」に別の機種を選んでください。")
        .arg(name, missing);
}

} // namespace openmsx
