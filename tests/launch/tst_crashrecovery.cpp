// A launcher killed with SIGKILL during a launch, then a new launcher in the same folder: the recovery
// question at its start, answered through the message box seam, and what each answer leaves. The killed
// launcher is a real process (journal_launcher: a launch session with the stand-in emulators and the real
// archive library); the archives are read back with lhasa.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "launch/LaunchJournal.h"
#include "launch/Recovery.h"
#include "platform/Paths.h"

#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

using platform::MessageBox::Button;
using platform::MessageBox::Shown;

const QString question = QStringLiteral("前回の起動で書き戻されなかったファイルがあります。");

/// The media of a test: one archive of four members and a large plain image.
struct Media
{
    explicit Media(const StandinFolder &f)
        : arc(f.mediaPath("GAMES.LZH"))
        , plain(f.mediaPath("PLAIN.DSK"))
    {
    }

    bool make() const
    {
        return lzh::make(arc, {{"DISK.DSK", original("DISK.DSK")},
                               {"SAVE.DSK", original("SAVE.DSK")},
                               {"BIG.DSK", original("BIG.DSK")},
                               {"OTHER.DSK", original("OTHER.DSK")}}) &&
               lzh::writeFile(plain, original("$PLAIN"));
    }

    static QByteArray original(const QString &name)
    {
        if (name == "DISK.DSK")
            return lzh::image(20000, 1);
        if (name == "SAVE.DSK")
            return lzh::image(8192, 2);
        if (name == "BIG.DSK")
            return lzh::image(800000, 3);
        if (name == "OTHER.DSK")
            return lzh::image(4096, 4);
        return lzh::image(800000, 5);
    }

    QString resolve(QString text) const { return text.replace("$ARC", arc).replace("$PLAIN", plain); }
    /// The entry of the recovery question for a media text.
    QString listed(const QString &text) const { return QDir::toNativeSeparators(resolve(text)); }
    /// What a medium holds now: the archive's member as lhasa reads it, or the plain image.
    QByteArray now(const QString &text) const
    {
        return text.startsWith("$ARC*") ? lzh::member(arc, text.mid(5)) : lzh::fileBytes(plain);
    }
    static QByteArray before(const QString &text) { return original(text.startsWith("$ARC*") ? text.mid(5) : text); }

    QString arc;
    QString plain;
};

/// The offset and text each drive's poke writes.
constexpr qsizetype pokeOffset = 100;
constexpr qsizetype pokeOffsetB = 750000; // in the second piece of a large image
QByteArray pokeText(int drive)
{
    return drive == 0 ? QByteArrayLiteral("SAVED-A") : QByteArrayLiteral("SAVED-B");
}

/// The journal_launcher process, in a process group of its own so that the emulator it started can be
/// ended with it.
/// Whether a process of the group `group` still runs (zombies do not: they hold no descriptor).
bool groupRunning(qint64 group)
{
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            return true;
    }
    return false;
}

class Launcher
{
public:
    Launcher()
    {
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }
    ~Launcher() { end(); }

    /// `prefix`: a program the launcher runs under (unshare). `workingDirectory`: its current folder at
    /// the start, against which relative media paths count.
    bool start(const StandinFolder &f, const QString &tempdir, const QString &variant, const QString &moment,
               const QStringList &disks, const QStringList &prefix = {}, const QString &workingDirectory = {})
    {
        const QString program = QDir(qEnvironmentVariable("PINORUN_BIN_DIR")).filePath("journal_launcher");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        const QStringList arguments = QStringList{f.dir(), tempdir, variant, moment} + disks;
        if (prefix.isEmpty())
            m_process.start(program, arguments);
        else
            m_process.start(prefix.first(), prefix.mid(1) + QStringList{program} + arguments);
        if (!m_process.waitForStarted())
            return false;
        m_group = m_process.processId();
        return true;
    }

    /// Kills the launcher (the emulator goes on), then the emulator.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(30000);
        end();
    }

    /// Kills the launcher alone: the emulator it started goes on.
    void killLauncherOnly()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(30000);
    }

    /// Waits for the launcher to end by itself; its messages, one a line.
    QStringList finished()
    {
        m_process.waitForFinished(60000);
        return QString::fromUtf8(m_process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    /// Whether the launcher ended killed by SIGKILL.
    bool killed(int timeout = 60000)
    {
        if (!m_process.waitForFinished(timeout))
            return false;
        end();
        return m_process.exitStatus() == QProcess::CrashExit;
    }

    QByteArray output() { return m_process.readAllStandardOutput(); }

private:
    void end()
    {
        if (m_group > 0) {
            ::kill(-static_cast<pid_t>(m_group), SIGKILL);
            // The emulator is no child of ours: its end is waited for in /proc.
            QTRY_VERIFY_WITH_TIMEOUT(!groupRunning(m_group), 30000);
        }
        m_process.waitForFinished(30000);
    }

    QProcess m_process;
    qint64 m_group = 0;
};

/// The answer a test gives to the recovery question, by the caption of its button; the confirmation of a
/// discard is answered yes.
Button answerBy(const Shown &shown, const QString &label)
{
    if (shown.text == archive::recoveryDiscardConfirmation())
        return Button::Yes;
    const qsizetype at = shown.labels.indexOf(label);
    return at >= 0 ? shown.buttons.at(at) : shown.buttons.first();
}

/// The entries the recovery question lists, after its first line.
QStringList listedIn(const QString &text)
{
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    lines.removeFirst();
    lines.sort();
    return lines;
}

bool pokeSeen(const StandinFolder &f)
{
    const QList<StandinStart> starts = f.starts();
    return !starts.isEmpty() && !starts.last().pokes.isEmpty();
}

QStringList pokes(const QStringList &disks)
{
    QStringList control;
    for (int drive = 0; drive < disks.size(); ++drive) {
        const qsizetype offset = drive == 0 || !disks[drive].contains("PLAIN") ? pokeOffset : pokeOffsetB;
        control << QStringLiteral("poke %1 %2 %3").arg(drive == 0 ? "a" : "b").arg(offset).arg(pokeText(drive));
    }
    return control;
}

QByteArray changed(const QString &disk, int drive)
{
    const qsizetype offset = drive == 0 || !disk.contains("PLAIN") ? pokeOffset : pokeOffsetB;
    return lzh::poked(Media::before(disk), offset, pokeText(drive));
}

} // namespace

class CrashRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { platform::MessageBox::setHandler({}); }
    void killedLauncher_data();
    void killedLauncher();
    void liveLauncherBringsNoQuestion();
    void archiveChangedKeepsItsCopy();
    void launchOverLeftOversAsksFirst();
    void emulatorOutlivesTheLauncher();
    void launcherInItsOwnPidNamespace();
    void recoveryFromAnotherFolder();
    void twoLaunchersOnOneMember();
    void earlierVersionsFolderOfferedOnce();
};

void CrashRecoveryTest::killedLauncher_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("disks");  // drive A, drive B
    QTest::addColumn<QString>("moment");     // journal_launcher's, or "run": killed once the stand-in saved
    QTest::addColumn<QString>("answer");     // the button pressed
    QTest::addColumn<QStringList>("listed"); // what the question names
    QTest::addColumn<QList<bool>>("saved");  // per drive: the medium holds the stand-in's change at the end

    const QStringList two{"$ARC*DISK.DSK", "$ARC*SAVE.DSK"};
    const QString back = archive::recoveryWriteBackButton();
    QTest::newRow("before the emulator starts") << "dos" << QStringList{"$ARC*DISK.DSK"} << "journal:1" << back
                                                << QStringList{"$ARC*DISK.DSK"} << QList<bool>{false};
    QTest::newRow("while it runs, written back") << "dos" << two << "run" << back << two << QList<bool>{true, true};
    QTest::newRow("while it runs, kept") << "dos" << two << "run" << archive::recoveryKeepButton() << two
                                         << QList<bool>{false, false};
    QTest::newRow("while it runs, discarded")
        << "dos" << two << "run" << archive::recoveryDiscardButton() << two << QList<bool>{false, false};
    QTest::newRow("during the join") << "at" << QStringList{"$ARC*BIG.DSK", "$PLAIN"} << "journal:2" << back
                                     << QStringList{"$ARC*BIG.DSK", "$PLAIN"} << QList<bool>{true, true};
    QTest::newRow("during a write-back") << "dos" << two << "writeback:2" << back << QStringList{"$ARC*SAVE.DSK"}
                                         << QList<bool>{true, true};
}

void CrashRecoveryTest::killedLauncher()
{
    QFETCH(QString, variant);
    QFETCH(QStringList, disks);
    QFETCH(QString, moment);
    QFETCH(QString, answer);
    QFETCH(QStringList, listed);
    QFETCH(QList<bool>, saved);

    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString tempdir = platform::tempDirectory();
    f.control(pokes(disks) + (moment == "run" ? QStringList{"wait 60000"} : QStringList()));

    QStringList resolved;
    for (const QString &disk : disks)
        resolved << m.resolve(disk);
    Launcher launcher;
    QVERIFY(launcher.start(f, tempdir, variant, moment == "run" ? "none" : moment, resolved));
    if (moment == "run") {
        QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);
        launcher.kill();
    } else {
        QVERIFY2(launcher.killed(), launcher.output().constData());
    }
    QCOMPARE(f.starts().size(), moment == "journal:1" ? 0 : 1);

    // The new launcher.
    QList<Shown> boxes;
    platform::MessageBox::setHandler([&](const Shown &shown) {
        boxes << shown;
        return answerBy(shown, answer);
    });
    std::unique_ptr<AppWindows> windows = createWindows();
    QVERIFY(!boxes.isEmpty());
    const Shown asked = boxes.first();
    QVERIFY(asked.text.startsWith(question));
    const QStringList expected = [&] {
        QStringList names;
        for (const QString &item : listed)
            names << m.listed(item);
        names.sort();
        return names;
    }();
    QCOMPARE(listedIn(asked.text), expected);
    QCOMPARE(asked.labels, (QStringList{archive::recoveryWriteBackButton(), archive::recoveryKeepButton(),
                                        archive::recoveryDiscardButton()}));
    const bool discarded = answer == archive::recoveryDiscardButton();
    QCOMPARE(boxes.size(), discarded ? 2 : 1); // nothing to report; a discard is confirmed first
    windows.reset();

    for (int drive = 0; drive < disks.size(); ++drive) {
        const QByteArray expectedBytes = saved[drive] ? changed(disks[drive], drive) : Media::before(disks[drive]);
        QVERIFY2(m.now(disks[drive]) == expectedBytes, qPrintable(disks[drive]));
    }
    for (const QString other : {"$ARC*OTHER.DSK", "$ARC*DISK.DSK", "$ARC*SAVE.DSK", "$ARC*BIG.DSK"}) {
        if (!disks.contains(other))
            QVERIFY2(m.now(other) == Media::before(other), qPrintable(other));
    }

    // Whatever the killed launcher was writing beside the archive is gone after the new start.
    const QStringList beside = QFileInfo(m.arc).dir().entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(beside.filter(".unlha32-").isEmpty() && beside.filter(".pinorun-zip").isEmpty(),
             qPrintable(beside.join(", ")));

    const std::vector<archive::Journal> pending = archive::pendingJournals(tempdir);
    if (answer == archive::recoveryKeepButton()) {
        // The copies and the journal stay, holding the save: the question comes again.
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(pending[0].copies.size(), size_t(disks.size()));
        for (size_t i = 0; i < pending[0].copies.size(); ++i) {
            const QString member = pending[0].copies[i].copy.member;
            const int drive = member == "DISK.DSK" ? 0 : 1;
            QCOMPARE(lzh::fileBytes(pending[0].copies[i].path()), changed(disks[drive], drive));
        }
    } else {
        QVERIFY(pending.empty());
        QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
    }
}

// A second launcher running at the same time is no crash: its journal brings no question, and its
// copies stay where they are.
void CrashRecoveryTest::liveLauncherBringsNoQuestion()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString tempdir = platform::tempDirectory();
    f.control({"poke a 100 SAVED-A", "wait 60000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, tempdir, "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);

    QStringList texts;
    platform::MessageBox::setHandler([&](const Shown &shown) {
        texts << shown.text;
        return shown.buttons.first();
    });
    createWindows().reset();
    QCOMPARE(texts, QStringList());
    QVERIFY(QFileInfo::exists(tempdir + "DISK.DSK"));

    // Once it is gone, the same journal is the question.
    launcher.kill();
    QCOMPARE(archive::pendingJournals(tempdir).size(), size_t(1));
}

// The archive was written by someone else after the extraction: writing back keeps the copy, says
// where it is, and the question comes again.
void CrashRecoveryTest::archiveChangedKeepsItsCopy()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString tempdir = platform::tempDirectory();
    f.control({"poke a 100 SAVED-A", "wait 60000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, tempdir, "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);
    launcher.kill();

    QTest::qWait(20); // the archive's modification time moves on
    QVERIFY(lzh::make(m.arc, {{"NEW.DSK", lzh::image(1000, 9)}}));

    QStringList texts;
    platform::MessageBox::setHandler([&](const Shown &shown) {
        texts << shown.text;
        return shown.buttons.first();
    });
    createWindows().reset();
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts[0].startsWith(question));
    QVERIFY2(texts[1].contains("書庫が前回の起動の後に変更されているため") &&
                 texts[1].contains(QDir::toNativeSeparators(tempdir + "DISK.DSK")),
             qPrintable(texts[1]));
    QCOMPARE(m.now("$ARC*DISK.DSK"), Media::before("DISK.DSK"));
    QVERIFY(!lzh::member(m.arc, "NEW.DSK").isNull());
    QCOMPARE(lzh::fileBytes(tempdir + "DISK.DSK"), changed("$ARC*DISK.DSK", 0));
    QCOMPARE(archive::pendingJournals(tempdir).size(), size_t(1));
}

// A launcher that is already running when another one dies: its next launch of the same disk asks for
// the recovery before staging it, so the emulator gets the save.
void CrashRecoveryTest::launchOverLeftOversAsksFirst()
{
    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QCOMPARE(f.boxes.size(), 0);
    const Media m(f);
    QVERIFY(m.make());
    f.control({"poke a 100 SAVED-A", "wait 60000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, f.tempdir(), "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);
    launcher.kill();

    f.control({"poke a 200 AGAIN"});
    f.form()->settings().diskA = m.resolve("$ARC*DISK.DSK");
    f.form()->selectVariant(Variant::Dos);
    f.form()->switchToFmsxDos();
    int startsWhenAsked = -1;
    f.onBox = [&](const Shown &shown) {
        if (shown.text.startsWith(question))
            startsWhenAsked = int(f.starts().size());
    };
    f.form()->launch();

    const QStringList texts = f.boxTexts();
    QCOMPARE(texts.size(), 2); // the head, then the question
    QVERIFY(texts[1].startsWith(question));
    QCOMPARE(startsWhenAsked, 1);
    QCOMPARE(f.starts().size(), 2);
    // The second run got the first one's save and added its own.
    QCOMPARE(m.now("$ARC*DISK.DSK"), lzh::poked(changed("$ARC*DISK.DSK", 0), 200, "AGAIN"));
    QCOMPARE(lzh::entriesUnder(f.tempdir()), QStringList());
}

// The launcher is killed while its emulator goes on and saves more: a new launcher says so, touches
// nothing, and once the emulator has ended writes every save back with the usual question.
void CrashRecoveryTest::emulatorOutlivesTheLauncher()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString tempdir = platform::tempDirectory();
    f.control({"poke a 100 SAVED-A", "wait 600000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, tempdir, "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);
    launcher.killLauncherOnly();
    const QString copy = f.starts().at(0).diska.value(0);
    const QByteArray archived = lzh::fileBytes(m.arc);

    QStringList texts;
    platform::MessageBox::setHandler([&](const Shown &shown) {
        texts << shown.text;
        return shown.buttons.first();
    });
    std::unique_ptr<AppWindows> windows = createWindows();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("前回の起動のエミュレーターがまだ動いています。終了後に書き戻します。") &&
                 texts[0].contains(m.listed("$ARC*DISK.DSK")),
             qPrintable(texts[0]));
    // The emulator saves again, into the copy it has open.
    QByteArray later = lzh::fileBytes(copy);
    QCOMPARE(later, changed("$ARC*DISK.DSK", 0));
    later = lzh::poked(later, 300, "LATER");
    QVERIFY(lzh::writeFile(copy, later));
    QTest::qWait(2500); // two looks of the watch: nothing happens while the emulator runs
    QCOMPARE(texts.size(), 1);
    QCOMPARE(lzh::fileBytes(m.arc), archived);
    QCOMPARE(lzh::fileBytes(copy), later);

    // The emulator ends: the question comes by itself, and the default answer writes both saves back.
    launcher.kill();
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, 30000);
    QVERIFY(texts[1].startsWith(question));
    QCOMPARE(m.now("$ARC*DISK.DSK"), later);
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

// A launcher in a PID namespace of its own (a container, a sandbox) is seen as alive from outside.
void CrashRecoveryTest::launcherInItsOwnPidNamespace()
{
    if (::geteuid() != 0)
        QSKIP("needs root for a PID namespace");
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty() || QProcess::execute(unshare, {"--pid", "--fork", "--mount-proc", "true"}) != 0)
        QSKIP("unshare --pid cannot run here");
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString tempdir = platform::tempDirectory();
    f.control({"poke a 100 SAVED-A", "wait 600000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, tempdir, "dos", "none", {m.resolve("$ARC*DISK.DSK")},
                           {unshare, "--pid", "--fork", "--mount-proc"}));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);

    const archive::JournalScan scan = archive::scanJournals(tempdir);
    QVERIFY(scan.empty());
    QVERIFY(QFileInfo::exists(tempdir + "DISK.DSK"));
    launcher.kill();
    QCOMPARE(archive::pendingJournals(tempdir).size(), size_t(1));
}

// A launcher started in the media folder with a relative media path dies; the recovery, from another
// folder, finds the archive all the same.
void CrashRecoveryTest::recoveryFromAnotherFolder()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString tempdir = platform::tempDirectory();
    f.control({"poke a 100 SAVED-A", "wait 600000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, tempdir, "dos", "none", {"GAMES.LZH*DISK.DSK"}, {}, QFileInfo(m.arc).path()));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);
    launcher.kill();

    QCOMPARE(QDir::currentPath(), f.dir());
    const std::vector<archive::Journal> pending = archive::pendingJournals(tempdir);
    QCOMPARE(pending.size(), size_t(1));
    QCOMPARE(pending[0].copies.at(0).copy.archivePath, QFileInfo(m.arc).canonicalFilePath());
    const archive::RecoveryReport report = archive::recoverByWritingBack(pending[0]);
    QCOMPARE(archive::recoveryReportMessage(report), QString());
    QCOMPARE(m.now("$ARC*DISK.DSK"), changed("$ARC*DISK.DSK", 0));
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

// Two launchers of one member started at the same moment never share a copy: each save ends in the
// archive or in a kept copy that its launcher's message names.
void CrashRecoveryTest::twoLaunchersOnOneMember()
{
    StandinFolder one;
    StandinFolder two;
    QVERIFY2(one.problem().isEmpty() && two.problem().isEmpty(), qPrintable(one.problem() + two.problem()));
    const Media m(one);
    const QString tempdir = platform::tempDirectory();
    one.control({"poke a 100 FIRST", "wait 100"});
    two.control({"poke a 200 SECOND", "wait 100"});
    for (int round = 0; round < 20; ++round) {
        QVERIFY(m.make());
        Launcher a;
        Launcher b;
        QVERIFY(a.start(one, tempdir, "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
        QVERIFY(b.start(two, tempdir, "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
        const QStringList said[] = {a.finished(), b.finished()};
        const QByteArray archived = m.now("$ARC*DISK.DSK");
        const std::pair<qsizetype, QByteArray> saves[] = {{100, "FIRST"}, {200, "SECOND"}};
        for (int i = 0; i < 2; ++i) {
            const auto &[offset, text] = saves[i];
            if (archived.mid(offset, text.size()) == text)
                continue;
            // Not in the archive: in the copy its launcher's message names.
            const QStringList kept = said[i].filter("書庫が前回の起動の後に変更されているため");
            QVERIFY2(kept.size() == 1,
                     qPrintable(QString("round %1, launcher %2: ").arg(round).arg(i) + said[i].join(" / ") + " -- " +
                                said[1 - i].join(" / ") + " -- " + (i ? two : one).starts().value(0).diska.join(";")));
            const QString copy = kept[0].section('|', -1);
            QVERIFY2(lzh::fileBytes(copy).mid(offset, text.size()) == text, qPrintable(copy));
        }
        // The next round starts afresh.
        QDir(tempdir).removeRecursively();
        QVERIFY(QDir().mkpath(tempdir));
    }
}

// An earlier version staged in the system's temporary folder: what a launcher killed there left is
// offered at the next start, once.
void CrashRecoveryTest::earlierVersionsFolderOfferedOnce()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const Media m(f);
    QVERIFY(m.make());
    const QString earlier = QDir::tempPath() + QStringLiteral("/pinorun-%1/").arg(::geteuid());
    QVERIFY(QDir().mkpath(earlier));
    QVERIFY(QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    f.control({"poke a 100 SAVED-A", "wait 600000"});
    Launcher launcher;
    QVERIFY(launcher.start(f, earlier, "dos", "none", {m.resolve("$ARC*DISK.DSK")}));
    QTRY_VERIFY_WITH_TIMEOUT(pokeSeen(f), 30000);
    launcher.kill();

    QStringList texts;
    platform::MessageBox::setHandler([&](const Shown &shown) {
        texts << shown.text;
        return shown.buttons.first();
    });
    createWindows().reset();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].startsWith(question) && texts[0].contains(m.listed("$ARC*DISK.DSK")));
    QCOMPARE(m.now("$ARC*DISK.DSK"), changed("$ARC*DISK.DSK", 0));
    QVERIFY(!QFileInfo::exists(earlier + "DISK.DSK"));

    createWindows().reset();
    QCOMPARE(texts.size(), 1);
    QDir(earlier).removeRecursively();
}

QTEST_MAIN(CrashRecoveryTest)
#include "tst_crashrecovery.moc"
