// A whole launch run as a LaunchSession with no window: a host that records what the window would be
// told, the stand-in emulators started for real, the real archive library staging and writing back.
#include "support_launch.h"
#include "support_lzh.h"

#include "emulators/EmulatorRunner.h"
#include "launch/LaunchJournal.h"
#include "launch/LaunchSession.h"
#include "launch/RunLog.h"

#include <QtTest>

#include <optional>

namespace {

/// The window as a launch sees it: every message and every change of the enabled state, in one log.
class RecordingHost final : public launch::LaunchHost
{
public:
    // Messages and enable changes share one list, so a test can also compare the order in which
    // they came. The angle brackets keep the two state markers apart from message text.
    void showMessage(const QString &text) override { log << text; }
    void setMainWindowEnabled(bool enabled) override { log << (enabled ? "<enabled>" : "<disabled>"); }
    // The answer comes from the field, so a test sets it before the session runs and needs no real
    // key.
    bool controlKeyHeld() const override { return controlHeld; }
    QString configurationName() const override { return configuration; }

    QStringList log;
    QString configuration;
    bool controlHeld = false;
};

/// The direct start, with what the session asked of it kept.
class RecordingRunner final : public launch::EmulatorRunner
{
public:
    // The request is copied before it is passed on, so a start that fails still leaves a full
    // record. The result is the direct runner's own, unchanged.
    launch::RunResult run(const launch::RunRequest &request) override
    {
        variant = request.variant;
        startdir = request.startdir;
        tempdir = request.tempdir;
        staged = request.staged;
        optionText = request.optionText;
        // This is the disk as the settings name it, for instance an archive path followed by
        // *DISK.DSK. The path of the extracted copy is in staged.diskA.
        diskA = request.settings.diskA;
        return direct.run(request);
    }

    launch::DirectRunner direct;
    // Stays empty until run is called, which is how launch() tells a session that never reached
    // the run step from one whose emulator failed to start.
    std::optional<Variant> variant;
    QString startdir, tempdir, optionText, diskA;
    option::StagedPaths staged;
};

// Resolves symbolic links and relative parts, so two spellings of one existing folder compare
// equal. Qt returns an empty string for a path that does not exist.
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
    void runLogOfTwoLaunches();
    void runLogKeptBounded_data();
    void runLogKeptBounded();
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
    // One entry for each image to check afterwards: a key alone means the bytes must be unchanged,
    // while a key, an offset and a text mean that text must now stand at that offset.
    QTest::addColumn<QStringList>("images");

    // What the host logs after the head when a launch has nothing to report: the window is
    // disabled for the run and enabled again.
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
    // The changed offset, 737290, lies towards the end of the 800,000 bytes, while the plain disk
    // row below changes offset 5. Between them the two rows check that bytes near both ends come
    // back to their places after the join.
    QTest::newRow("fMSX-AT, large archived disk split and joined")
        << "at"
        << "$ARC*BIG.DSK"
        << "" << QStringList{"poke a 737290 AAAA"} << false << "" << run << 2
        << QStringList{"$ARC*BIG.DSK 737290 AAAA"};
    QTest::newRow("fMSX-AT, large plain disk split and joined")
        << "at"
        << "$BIG"
        << "" << QStringList{"poke a 5 bbbb"} << false << "" << run << 2 << QStringList{"$BIG 5 bbbb"};
    // The archive has no NOPE.ROM, so staging fails although DISK.DSK could be extracted. The
    // window is never disabled, the runner is not called, and no copy may stay in the temporary
    // folder.
    QTest::newRow("extraction fails") << "dos"
                                      << "$ARC*DISK.DSK"
                                      << "$ARC*NOPE.ROM" << QStringList() << false << ""
                                      << QStringList{"解凍に失敗しました。エミュレーターの起動は中止します"} << 0
                                      << QStringList{"$ARC*DISK.DSK"};
    // Here staging succeeds and the runner is called, so the window is disabled first. The error
    // is shown before the window is enabled again.
    QTest::newRow("start fails") << "dos"
                                 << "$ARC*DISK.DSK"
                                 << "" << QStringList() << false << "no emulator"
                                 << QStringList{"<disabled>", "エミュレーターが異常です", "<enabled>"} << 0
                                 << QStringList{"$ARC*DISK.DSK"};
    // The failure message comes after the enabled marker, because the write-back is reported once
    // the window is usable again. The old disk is expected in the archive, as the change exists in
    // the copy alone.
    QTest::newRow("write-back refused")
        << "dos"
        << "$ARC*DISK.DSK"
        << "" << QStringList{"poke a 10 NEW"} << false << "read-only archive"
        << QStringList{"<disabled>", "<enabled>", "圧縮に失敗しました。書庫は更新されていない可能性があります。\n$COPY"}
        << 1 << QStringList{"$ARC*DISK.DSK"};
    // With no variant chosen the runner is never called and FMSX.CFG keeps its old text. The
    // session still returns true, and the host sees the enabled marker without a disabled one
    // before it.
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
    // The keys are the same tokens the rows use, so the first word of an images entry looks up its
    // starting bytes directly.
    const QHash<QString, QByteArray> original{{"$ARC*DISK.DSK", lzh::image(4096, 1)},
                                              {"$ARC*BIG.DSK", lzh::image(800000, 2)},
                                              {"$ARC*GAME.ROM", lzh::image(16384, 3)},
                                              {"$BIG", lzh::image(800000, 5)}};
    QVERIFY(lzh::make(arc, {{"DISK.DSK", original["$ARC*DISK.DSK"]},
                            {"BIG.DSK", original["$ARC*BIG.DSK"]},
                            {"GAME.ROM", original["$ARC*GAME.ROM"]}}));
    QVERIFY(lzh::writeFile(big, original["$BIG"]));
    const QByteArray archiveBefore = lzh::fileBytes(arc);
    // With the program file gone the launch still stages its media, then fails at the start
    // itself.
    if (arrange == "no emulator")
        QVERIFY(QFile::remove(f.path("FMSX-DOS.EXE")));
    // The owner can still read the archive, so extraction works and the launch gets as far as the
    // write-back before it is refused.
    if (arrange == "read-only archive")
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner));
    f.control(control);

    // The text is taken by value because replace edits in place. "$ARC*DISK.DSK" becomes the
    // archive's full path followed by *DISK.DSK, and an empty slot stays empty.
    auto resolve = [&](QString text) { return text.replace("$ARC", arc).replace("$BIG", big); };
    LaunchSettings settings;
    settings.diskA = resolve(diskA);
    settings.slot1 = resolve(slot1);
    // Any text other than "dos" or "at" gives None, which is what the "neither variant" row relies
    // on.
    const Variant chosen = variant == "dos" ? Variant::Dos : variant == "at" ? Variant::AT : Variant::None;
    RecordingHost host;
    host.controlHeld = controlHeld;
    RecordingRunner runner;
    launch::LaunchSession session(host, runner, settings, chosen, f.dir(), tempdir);
    const bool staged = session.run();

    // The head is expected in every row, even where extraction fails or no variant is chosen, so
    // it is added here and left out of the table.
    QStringList expected{"-rom 1,1"};
    // The entry is copied first, since replace would change it and the loop holds it as const.
    for (const QString &entry : log)
        expected << QString(entry).replace("$COPY", tempdir + "DISK.DSK");
    QCOMPARE(host.log, expected);
    // The return value tells whether the media could be staged, not whether the emulator ran: it
    // is true for a failed start and for a refused write-back as well.
    QCOMPARE(staged, !expected.contains("解凍に失敗しました。エミュレーターの起動は中止します"));
    QCOMPARE(runner.variant.has_value(), chosen != Variant::None && staged);
    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), pieces > 0 ? 1 : 0);
    if (pieces > 0) {
        QCOMPARE(canonical(starts[0].cwd), canonical(f.dir()));
        QCOMPARE(starts[0].diska.size(), pieces);
        QCOMPARE(starts[0].cfg, lzh::fileBytes(f.path("FMSX.CFG")));
        // A poke that did not take would leave the image unchanged and make the later comparison
        // misleading, so each reported line is checked first.
        for (const QString &pokeLine : starts[0].pokes)
            QVERIFY2(pokeLine.endsWith(" ok"), qPrintable(pokeLine));
    }
    // Both sides are booleans: the file holds its old text exactly when the runner was not called.
    // A failed start therefore leaves the new options in place.
    QCOMPARE(lzh::fileBytes(f.path("FMSX.CFG")) == StandinFolder::oldCfg(), !runner.variant.has_value());

    // Each image afterwards: its old bytes with the stand-in's changes, when they were to be kept.
    for (const QString &check : images) {
        // "$ARC*DISK.DSK 10 NEW" gives three words: the key, the offset 10 and the bytes NEW. A
        // lone key gives one word, and the original bytes are then expected as they are.
        const QStringList words = check.split(' ');
        QByteArray want = original[words[0]];
        if (words.size() == 3)
            want = lzh::poked(want, words[1].toLongLong(), words[2].toLatin1());
        // Five characters, "$ARC*", are cut off to leave the member's name, such as DISK.DSK. The
        // plain disk is read straight from its file.
        const QByteArray now = words[0] == "$BIG" ? lzh::fileBytes(big) : lzh::member(arc, words[0].mid(5));
        QVERIFY2(now == want, qPrintable(words[0]));
    }
    if (arrange == "read-only archive") {
        // The refused write-back must leave the archive as it was, byte for byte, while the copy
        // in the temporary folder keeps the change.
        QVERIFY(lzh::fileBytes(arc) == archiveBefore);
        QVERIFY(lzh::fileBytes(tempdir + "DISK.DSK") == lzh::poked(original["$ARC*DISK.DSK"], 10, "NEW"));
        // The copy holds the only save: the journal keeps naming it.
        const qint64 pid = QCoreApplication::applicationPid();
        // The journal's name is built from the process id and start time. The session runs inside
        // this test process, so the test can work out the same name.
        const QString journal = archive::journalFileName(pid, archive::processStartTime(pid));
        QCOMPARE(lzh::entriesUnder(tempdir), (QStringList{"DISK.DSK", journal}));
        QVERIFY(archive::Journal::fromText(lzh::fileBytes(tempdir + journal))->owns(tempdir + "DISK.DSK"));
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else {
        // In all the other rows nothing may remain, neither copies nor the journal, including
        // those where extraction or the start failed.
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
    // The settings reach the runner as they were written, with the archive and member. The
    // extracted file is passed separately, in the staged paths.
    QCOMPARE(runner.diskA, arc + "*DISK.DSK");
    QCOMPARE(runner.staged.diskA, tempdir + "DISK.DSK");
    // The option text is passed without a line end, while the file ends in CR LF, so the pair is
    // added before comparing.
    QCOMPARE(runner.optionText.toLatin1() + "\r\n", lzh::fileBytes(f.path("FMSX.CFG")));
    QVERIFY(runner.optionText.startsWith("-rom 1,1 "));
    QVERIFY(runner.optionText.contains(" -diska "));
    QCOMPARE(f.starts().size(), 1);
    // The emulator gets a single argument naming the option file, not the options themselves.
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
    // A real process that has ended supplies an id whose owner is gone. The id has to be read
    // while it is still known, because QProcess reports 0 once the process has finished.
    QProcess gone;
    gone.start("true", {});
    QVERIFY(gone.waitForStarted());
    const QString left = tempdir + QString("openmsx-%1-1.err").arg(gone.processId());
    QVERIFY(gone.waitForFinished());
    QVERIFY(lzh::writeFile(left, "Fatal error: no such machine\n"));

    RecordingHost host;
    RecordingRunner runner;
    // Default settings name no media, so the removal cannot depend on anything having been staged.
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

    // Stands in for the emulator without starting a process. Its run call falls between the
    // staging and the write-back, which is where a medium would be changed.
    struct ChangingRunner final : launch::EmulatorRunner
    {
        launch::RunResult run(const launch::RunRequest &) override
        {
            const archive::Staging::Staged staged = session->stageDuringRun(medium, true);
            copy = staged.path;
            // The journal is read inside the run, straight after staging, since it is removed by
            // the end of the launch. If it cannot be opened, named stays false and the test fails.
            QFile journal(session->journalPath());
            named = journal.open(QIODevice::ReadOnly) && journal.readAll().contains(copy.toUtf8());
            // Changes the copy as an emulator would. The session is told nothing about it, so the
            // change must reach the archive through the write-back of the staged copy.
            lzh::writeFile(copy, lzh::poked(lzh::fileBytes(copy), 50, "CHANGED"));
            launch::RunResult result;
            result.ran = true;
            return result;
        }
        // Must be set before the session runs, and cannot be set earlier than the session's
        // construction, because the session itself takes the runner as an argument.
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
    // The extra medium causes no message of its own: the log is that of a plain successful launch.
    QCOMPARE(host.log, QStringList({"-rom 1,1", "<disabled>", "<enabled>"}));
    QVERIFY(lzh::member(arc, "OTHER.DSK") == lzh::poked(other, 50, "CHANGED"));
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

// Each launch appends its steps to the user's run log: a second launch adds to what the first wrote.
void TestSession::runLogOfTwoLaunches()
{
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath("GAMES.LZH");
    QVERIFY(lzh::make(arc, {{"DISK.DSK", lzh::image(4096, 1)}, {"OTHER.DSK", lzh::image(4096, 2)}}));
    const QString logPath = launch::RunLog::defaultPath();
    // The path is checked to lie under the state folder from the environment before the file there
    // is deleted.
    QVERIFY2(logPath.startsWith(qEnvironmentVariable("XDG_STATE_HOME") + "/pinorun/"), qPrintable(logPath));
    QFile::remove(logPath); // what earlier launches of this test program wrote

    struct ChangingRunner final : launch::EmulatorRunner
    {
        launch::RunResult run(const launch::RunRequest &request) override
        {
            if (!medium.isEmpty())
                session->stageDuringRun(medium, true);
            return direct.run(request);
        }
        launch::DirectRunner direct;
        launch::LaunchSession *session = nullptr;
        QString medium;
    } runner;
    LaunchSettings settings;
    settings.diskA = arc + "*DISK.DSK";
    RecordingHost host;
    host.configuration = "ゲーム";
    f.control({"poke a 10 NEW"});
    runner.medium = arc + "*OTHER.DSK";
    {
        // The block ends this session before the next one is built. The runner keeps a plain
        // pointer to it, so the pointer is set again for each session.
        launch::LaunchSession session(host, runner, settings, Variant::Dos, f.dir(), tempdir);
        runner.session = &session;
        QVERIFY(session.run());
    }
    const QByteArray first = lzh::fileBytes(logPath);

    // The second launch: no configuration, the emulator cannot start.
    QVERIFY(QFile::remove(f.path("FMSX-DOS.EXE")));
    host.configuration.clear();
    runner.medium.clear();
    {
        launch::LaunchSession session(host, runner, settings, Variant::Dos, f.dir(), tempdir);
        runner.session = &session;
        // True although the emulator cannot start, because the disk was staged.
        QVERIFY(session.run());
    }
    const QByteArray both = lzh::fileBytes(logPath);
    // The first launch's bytes must stand unchanged at the front, which shows that the log was
    // added to and not rewritten.
    QVERIFY(both.startsWith(first));
    QVERIFY(both.size() > first.size());

    // The log ends in a newline, so splitting leaves an empty last piece. Taking it off also
    // checks that the last line is complete.
    QStringList lines = QString::fromUtf8(both).split('\n');
    QCOMPARE(lines.takeLast(), QString());
    // The head's time, then what follows it; the option text is FMSX.CFG's own.
    const QRegularExpression time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d ");
    // Times differ from run to run, so they are stripped from line starts. The option line is
    // shortened only if it begins with the expected options, so a wrong beginning still shows up
    // in the comparison.
    for (QString &line : lines) {
        line.remove(time);
        if (line.startsWith("  FMSX.CFG: -rom 1,1 "))
            line = "  FMSX.CFG: …";
    }
    const QString disk = "  準備: " + arc + "*DISK.DSK → " + tempdir + "DISK.DSK";
    const QStringList run{"  エミュレーター: fMSX-DOS", "  コマンドライン: FMSX-DOS.EXE @FMSX.CFG", "  FMSX.CFG: …"};
    // The empty first entry is the blank line that opens each launch's part of the log.
    QStringList expected{"", "起動 構成: ゲーム", disk};
    expected << run;
    // The order matters: the extra medium is logged between the command line and the end of the
    // run, and it is written back after the launch's own disk.
    expected << "  実行中に準備: " + arc + "*OTHER.DSK → " + tempdir + "OTHER.DSK"
             << "  終了: 終わりました"
             << "  書き戻し: " + arc + "*DISK.DSK … 成功"
             << "  書き戻し: " + arc + "*OTHER.DSK … 成功";
    // An unnamed configuration is logged as (なし). The failed start adds an error line, and the
    // staged disk is still written back.
    expected << ""
             << "起動 構成: (なし)" << disk << run << "  終了: 起動できませんでした"
             << "  エラー: エミュレーターが異常です"
             << "  書き戻し: " + arc + "*DISK.DSK … 成功";
    QCOMPARE(lines, expected);
    // The change comes from the first launch. The second one staged the disk with NEW already in
    // it and put it back unaltered.
    QVERIFY(lzh::member(arc, "DISK.DSK") == lzh::poked(lzh::image(4096, 1), 10, "NEW"));
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

// The log is kept to its bound: over it, the newest half stays, from a line's start; a launch keeps the
// user's log to the bound of a MiB.
void TestSession::runLogKeptBounded_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QByteArray>("kept");

    // The text is exactly 10 bytes, so a log that just reaches its bound is left alone.
    QTest::newRow("within the bound") << QByteArray("aaaa\nbbbb\n") << 10 << QByteArray("aaaa\nbbbb\n");
    // The text has 13 bytes. Its last five, half the bound, are "b", a newline, "cc" and a
    // newline; the rest of the cut line is dropped and "cc" stays.
    QTest::newRow("over it, cut inside a line") << QByteArray("aaaa\nbbbb\ncc\n") << 10 << QByteArray("cc\n");
    QTest::newRow("over it, cut at a line start") << QByteArray("aaaaaa\nbbbb\ncccc\n") << 16 << QByteArray("cccc\n");
    // The half that would stay holds no newline, so there is no line start to keep from and the
    // log ends up empty.
    QTest::newRow("one long line") << QByteArray(30, 'x') << 10 << QByteArray();
}

void TestSession::runLogKeptBounded()
{
    QFETCH(QByteArray, text);
    QFETCH(int, bound);
    QFETCH(QByteArray, kept);

    QTemporaryDir dir;
    const QString path = dir.filePath("launch.log");
    QVERIFY(lzh::writeFile(path, text));
    QVERIFY(launch::RunLog::keepBounded(path, bound));
    QCOMPARE(lzh::fileBytes(path), kept);

    // A launch keeps the user's log within the bound, its own entries at the end.
    if (QTest::currentDataTag() != QLatin1String("within the bound"))
        return;
    // The launch below does not use the row's data, so it runs for the first row alone.
    QByteArray old;
    // Fills the log to just over one and a half times the limit, so the launch has to cut it. The
    // number makes each line distinct.
    for (int i = 0; old.size() <= launch::RunLog::limit * 3 / 2; ++i)
        old += "an earlier launch's line " + QByteArray::number(i) + "\n";
    const QString logPath = launch::RunLog::defaultPath();
    // The folder may not exist if no launch has logged yet; mkpath also succeeds when it is
    // already there.
    QVERIFY(QDir().mkpath(QFileInfo(logPath).path()));
    QVERIFY(lzh::writeFile(logPath, old));
    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    RecordingHost host;
    host.configuration = "最後";
    RecordingRunner runner;
    QVERIFY(launch::LaunchSession(host, runner, LaunchSettings{}, Variant::Dos, f.dir(), temp.path() + "/").run());
    const QByteArray now = lzh::fileBytes(logPath);
    QVERIFY(now.size() <= launch::RunLog::limit);
    // The newest half, less the start of the line the cut fell in (the lines are shorter than 64 bytes).
    QVERIFY(now.size() > launch::RunLog::limit / 2 - 64);
    QVERIFY(now.startsWith("an earlier launch's line "));
    // Takes the first kept line with its newline and looks for it in the old text right after a
    // newline. A line that had lost its beginning would not be found.
    QVERIFY(old.contains("\n" + now.left(now.indexOf("\n") + 1)));
    // The leading space is the one after the time. With no media in the settings, the emulator's
    // line follows the head directly.
    QVERIFY(now.contains(" 起動 構成: 最後\n  エミュレーター: fMSX-DOS\n"));
    QVERIFY(now.endsWith("  終了: 終わりました\n"));
}

// Runs with a QCoreApplication, so no display is needed; the session reaches its window only
// through the host.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
