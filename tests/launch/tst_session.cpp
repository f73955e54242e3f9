// A whole launch run as a LaunchSession with no window: a host that records what the window would be
// told, the stand-in emulators started for real, the real archive library staging and writing back.
#include "support_launch.h"
#include "support_lzh.h"

#include "emulators/EmulatorRunner.h"
#include "launch/LaunchJournal.h"
#include "launch/LaunchSession.h"

#include <QtTest>

#include <optional>

namespace {

/// The window as a launch sees it: every message and every change of the enabled state, in one log.
class RecordingHost final : public launch::LaunchHost
{
public:
    void showMessage(const QString &text) override { log << text; }
    void setMainWindowEnabled(bool enabled) override { log << (enabled ? "<enabled>" : "<disabled>"); }
    bool controlKeyHeld() const override { return controlHeld; }

    QStringList log;
    bool controlHeld = false;
};

/// The direct start, with what the session asked of it kept.
class RecordingRunner final : public launch::EmulatorRunner
{
public:
    launch::RunResult run(const launch::RunRequest &request) override
    {
        variant = request.variant;
        startdir = request.startdir;
        tempdir = request.tempdir;
        staged = request.staged;
        optionText = request.optionText;
        diskA = request.settings.diskA;
        return direct.run(request);
    }

    launch::DirectRunner direct;
    std::optional<Variant> variant;
    QString startdir, tempdir, optionText, diskA;
    option::StagedPaths staged;
};

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void launch_data();
    void launch();
    void runnerGetsTheStagedLaunch();
    void leftOpenMsxMessagesGo();
    void mediumStagedDuringTheRun();
};

void TestSession::launch_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("diskA"); // $ARC the archive, $BIG a plain disk of 800,000 bytes
    QTest::addColumn<QString>("slot1");
    QTest::addColumn<QStringList>("control");
    QTest::addColumn<bool>("controlHeld");
    QTest::addColumn<QString>("arrange"); // "no emulator", "read-only archive", or nothing
    QTest::addColumn<QStringList>("log"); // after the head; $COPY is the copy of DISK.DSK
    QTest::addColumn<int>("pieces");      // the disk option's pieces the stand-in got; 0: not started
    QTest::addColumn<QStringList>("images");

    const QStringList run{"<disabled>", "<enabled>"};
    QTest::newRow("fMSX-DOS, archived disk written back")
        << "dos"
        << "$ARC*DISK.DSK"
        << "$ARC*GAME.ROM" << QStringList{"poke a 10 NEW"} << false << "" << run << 1
        << QStringList{"$ARC*DISK.DSK 10 NEW", "$ARC*GAME.ROM"};
    QTest::newRow("Control held: discarded")
        << "dos"
        << "$ARC*DISK.DSK"
        << "" << QStringList{"poke a 10 NEW"} << true << "" << run << 1 << QStringList{"$ARC*DISK.DSK"};
    QTest::newRow("fMSX-AT, large archived disk split and joined")
        << "at"
        << "$ARC*BIG.DSK"
        << "" << QStringList{"poke a 737290 AAAA"} << false << "" << run << 2
        << QStringList{"$ARC*BIG.DSK 737290 AAAA"};
    QTest::newRow("fMSX-AT, large plain disk split and joined")
        << "at"
        << "$BIG"
        << "" << QStringList{"poke a 5 bbbb"} << false << "" << run << 2 << QStringList{"$BIG 5 bbbb"};
    QTest::newRow("extraction fails") << "dos"
                                      << "$ARC*DISK.DSK"
                                      << "$ARC*NOPE.ROM" << QStringList() << false << ""
                                      << QStringList{"解凍に失敗しました。エミュレーターの起動は中止します"} << 0
                                      << QStringList{"$ARC*DISK.DSK"};
    QTest::newRow("start fails") << "dos"
                                 << "$ARC*DISK.DSK"
                                 << "" << QStringList() << false << "no emulator"
                                 << QStringList{"<disabled>", "エミュレーターが異常です", "<enabled>"} << 0
                                 << QStringList{"$ARC*DISK.DSK"};
    QTest::newRow("write-back refused")
        << "dos"
        << "$ARC*DISK.DSK"
        << "" << QStringList{"poke a 10 NEW"} << false << "read-only archive"
        << QStringList{"<disabled>", "<enabled>", "圧縮に失敗しました。書庫は更新されていない可能性があります。\n$COPY"}
        << 1 << QStringList{"$ARC*DISK.DSK"};
    QTest::newRow("neither variant") << "none"
                                     << "$ARC*DISK.DSK"
                                     << "" << QStringList() << false << "" << QStringList{"<enabled>"} << 0
                                     << QStringList{"$ARC*DISK.DSK"};
}

void TestSession::launch()
{
    QFETCH(QString, variant);
    QFETCH(QString, diskA);
    QFETCH(QString, slot1);
    QFETCH(QStringList, control);
    QFETCH(bool, controlHeld);
    QFETCH(QString, arrange);
    QFETCH(QStringList, log);
    QFETCH(int, pieces);
    QFETCH(QStringList, images);

    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath("GAMES.LZH");
    const QString big = f.mediaPath("PLAIN.DSK");
    const QHash<QString, QByteArray> original{{"$ARC*DISK.DSK", lzh::image(4096, 1)},
                                              {"$ARC*BIG.DSK", lzh::image(800000, 2)},
                                              {"$ARC*GAME.ROM", lzh::image(16384, 3)},
                                              {"$BIG", lzh::image(800000, 5)}};
    QVERIFY(lzh::make(arc, {{"DISK.DSK", original["$ARC*DISK.DSK"]},
                            {"BIG.DSK", original["$ARC*BIG.DSK"]},
                            {"GAME.ROM", original["$ARC*GAME.ROM"]}}));
    QVERIFY(lzh::writeFile(big, original["$BIG"]));
    const QByteArray archiveBefore = lzh::fileBytes(arc);
    if (arrange == "no emulator")
        QVERIFY(QFile::remove(f.path("FMSX-DOS.EXE")));
    if (arrange == "read-only archive")
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner));
    f.control(control);

    auto resolve = [&](QString text) { return text.replace("$ARC", arc).replace("$BIG", big); };
    LaunchSettings settings;
    settings.diskA = resolve(diskA);
    settings.slot1 = resolve(slot1);
    const Variant chosen = variant == "dos" ? Variant::Dos : variant == "at" ? Variant::AT : Variant::None;
    RecordingHost host;
    host.controlHeld = controlHeld;
    RecordingRunner runner;
    launch::LaunchSession session(host, runner, settings, chosen, f.dir(), tempdir);
    const bool staged = session.run();

    QStringList expected{"-rom 1,1"};
    for (const QString &entry : log)
        expected << QString(entry).replace("$COPY", tempdir + "DISK.DSK");
    QCOMPARE(host.log, expected);
    QCOMPARE(staged, !expected.contains("解凍に失敗しました。エミュレーターの起動は中止します"));
    QCOMPARE(runner.variant.has_value(), chosen != Variant::None && staged);
    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), pieces > 0 ? 1 : 0);
    if (pieces > 0) {
        QCOMPARE(canonical(starts[0].cwd), canonical(f.dir()));
        QCOMPARE(starts[0].diska.size(), pieces);
        QCOMPARE(starts[0].cfg, lzh::fileBytes(f.path("FMSX.CFG")));
        for (const QString &pokeLine : starts[0].pokes)
            QVERIFY2(pokeLine.endsWith(" ok"), qPrintable(pokeLine));
    }
    QCOMPARE(lzh::fileBytes(f.path("FMSX.CFG")) == StandinFolder::oldCfg(), !runner.variant.has_value());

    // Each image afterwards: its old bytes with the stand-in's changes, when they were to be kept.
    for (const QString &check : images) {
        const QStringList words = check.split(' ');
        QByteArray want = original[words[0]];
        if (words.size() == 3)
            want = lzh::poked(want, words[1].toLongLong(), words[2].toLatin1());
        const QByteArray now = words[0] == "$BIG" ? lzh::fileBytes(big) : lzh::member(arc, words[0].mid(5));
        QVERIFY2(now == want, qPrintable(words[0]));
    }
    if (arrange == "read-only archive") {
        QVERIFY(lzh::fileBytes(arc) == archiveBefore);
        QVERIFY(lzh::fileBytes(tempdir + "DISK.DSK") == lzh::poked(original["$ARC*DISK.DSK"], 10, "NEW"));
        // The copy holds the only save: the journal keeps naming it.
        const qint64 pid = QCoreApplication::applicationPid();
        const QString journal = archive::journalFileName(pid, archive::processStartTime(pid));
        QCOMPARE(lzh::entriesUnder(tempdir), (QStringList{"DISK.DSK", journal}));
        QVERIFY(archive::Journal::fromText(lzh::fileBytes(tempdir + journal))->owns(tempdir + "DISK.DSK"));
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else {
        QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
    }
}

// The run step gets the launch as staged: the variant, the folders, the copy's path, the text of FMSX.CFG.
void TestSession::runnerGetsTheStagedLaunch()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath("GAMES.LZH");
    QVERIFY(lzh::make(arc, {{"DISK.DSK", lzh::image(4096, 1)}}));

    LaunchSettings settings;
    settings.diskA = arc + "*DISK.DSK";
    RecordingHost host;
    RecordingRunner runner;
    QVERIFY(launch::LaunchSession(host, runner, settings, Variant::Dos, f.dir(), tempdir).run());

    QCOMPARE(runner.variant, std::optional<Variant>(Variant::Dos));
    QCOMPARE(runner.startdir, f.dir());
    QCOMPARE(runner.tempdir, tempdir);
    QCOMPARE(runner.diskA, arc + "*DISK.DSK");
    QCOMPARE(runner.staged.diskA, tempdir + "DISK.DSK");
    QCOMPARE(runner.optionText.toLatin1() + "\r\n", lzh::fileBytes(f.path("FMSX.CFG")));
    QVERIFY(runner.optionText.startsWith("-rom 1,1 "));
    QVERIFY(runner.optionText.contains(" -diska "));
    QCOMPARE(f.starts().size(), 1);
    QCOMPARE(f.starts()[0].args, QStringList{"@FMSX.CFG"});
}

// A launcher killed while openMSX ran left openMSX's messages file in tempdir; the next launch, of any
// emulator, removes it.
void TestSession::leftOpenMsxMessagesGo()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    QProcess gone;
    gone.start("true", {});
    QVERIFY(gone.waitForStarted());
    const QString left = tempdir + QString("openmsx-%1-1.err").arg(gone.processId());
    QVERIFY(gone.waitForFinished());
    QVERIFY(lzh::writeFile(left, "Fatal error: no such machine\n"));

    RecordingHost host;
    RecordingRunner runner;
    QVERIFY(launch::LaunchSession(host, runner, LaunchSettings{}, Variant::Dos, f.dir(), tempdir).run());
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

// A medium changed while the emulator runs (openMSX's media change): its copy is in the journal before the
// emulator gets it, and it goes back with the launch's own media.
void TestSession::mediumStagedDuringTheRun()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath("GAMES.LZH");
    const QByteArray other = lzh::image(4096, 7);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", lzh::image(4096, 1)}, {"OTHER.DSK", other}}));

    struct ChangingRunner final : launch::EmulatorRunner
    {
        launch::RunResult run(const launch::RunRequest &) override
        {
            const archive::Staging::Staged staged = session->stageDuringRun(medium, true);
            copy = staged.path;
            QFile journal(session->journalPath());
            named = journal.open(QIODevice::ReadOnly) && journal.readAll().contains(copy.toUtf8());
            lzh::writeFile(copy, lzh::poked(lzh::fileBytes(copy), 50, "CHANGED"));
            launch::RunResult result;
            result.ran = true;
            return result;
        }
        launch::LaunchSession *session = nullptr;
        QString medium, copy;
        bool named = false;
    } runner;
    runner.medium = arc + "*OTHER.DSK";
    LaunchSettings settings;
    settings.diskA = arc + "*DISK.DSK";
    RecordingHost host;
    launch::LaunchSession session(host, runner, settings, Variant::Dos, f.dir(), tempdir);
    runner.session = &session;
    QVERIFY(session.run());

    QVERIFY2(runner.copy.startsWith(tempdir), qPrintable(runner.copy));
    QVERIFY(runner.named);
    QCOMPARE(host.log, QStringList({"-rom 1,1", "<disabled>", "<enabled>"}));
    QVERIFY(lzh::member(arc, "OTHER.DSK") == lzh::poked(other, 50, "CHANGED"));
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
