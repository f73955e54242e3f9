// The launch button end to end: the head, the staged media, FMSX.CFG, the stand-in emulator started
// and waited for, the main window disabled while it runs, the media put back.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Resolves symbolic links, so a temporary folder reached through a link compares equal to the path
// a child process reports. A path that does not exist gives an empty string, so call it while the
// folder is still there.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

const QByteArray dosDefaultLine = "-rom 1,1 -uperiod 2 -msx2+ -ifreq 60 -linedelay 3 -gamma 1.0 -font DEFAULT.FNT "
                                  "-swapbuttons 0 -verbose 1 -sound 255 -volume 10 -sq 3 -reverb 7 -chorus 0 "
                                  "-stereo 0 -speakerchannels 3,2,1 -cpuspeed 105 -vram 8 -ram 8 "
                                  "-serial stdin/stdout \r\n";
const QByteArray atDefaultLine = "-rom 1,1 -uperiod 2 -msx2+ -ram 8 -verbose 1 \r\n";

// Test rows carry the variant as text. Any word but "dos" and "at" gives None, which the row
// "neither variant" relies on.
Variant variantNamed(const QString &name)
{
    if (name == QLatin1String("dos"))
        return Variant::Dos;
    if (name == QLatin1String("at"))
        return Variant::AT;
    return Variant::None;
}

// Selects a variant as its radio button does: the button checked, the dialogs switched.
void choose(MainWindow *form, Variant variant)
{
    // The selection comes first, then the matching switch of the dialogs. With None neither switch
    // runs, so the dialogs stay as they were.
    form->selectVariant(variant);
    if (variant == Variant::AT)
        form->switchToFmsxAt();
    else if (variant == Variant::Dos)
        form->switchToFmsxDos();
}

} // namespace

// Both tests with a table click the real button on a fresh LaunchFixture per row, so no row sees
// files or settings left by another.
class TestLaunchButton : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by the suffix "_data"; renaming one without the other
    // leaves the test without its rows.
    void defaultLaunch_data();
    void defaultLaunch();
    void edgeCases_data();
    void edgeCases();
    void waitLeavesTheProcessorToTheEmulator();
};

void TestLaunchButton::defaultLaunch_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("fMSX-DOS") << "dos" << dosDefaultLine << "FMSX-DOS.EXE"
                              << "FMSX-DOS.EXE" << QStringList{"@FMSX.CFG"};
    // For fMSX-AT the program started is GO32.EXE, named "GO32" in argv[0] without the extension,
    // and the emulator is its argument. FMSX.CFG is not on this command line, unlike the
    // "@FMSX.CFG" of the row above.
    QTest::newRow("fMSX-AT") << "at" << atDefaultLine << "GO32.EXE"
                             << "GO32" << QStringList{"FMSXAT.EXE"};
}

// The click returns only after the emulator has ended, so what holds before and during the run is
// recorded by callbacks and compared afterwards.
void TestLaunchButton::defaultLaunch()
{
    QFETCH(QString, variant);
    QFETCH(QByteArray, line);
    QFETCH(QString, program);
    QFETCH(QString, argv0);
    QFETCH(QStringList, args);

    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    choose(f.form(), variantNamed(variant));
    f.control({"wait 800"});

    // At the head box: FMSX.CFG still old. While the stand-in runs (seen from timers, which fire only
    // if the wait serves the event loop): the main window disabled, the About box usable.
    QByteArray cfgAtHead;
    // Each flag starts at the value that fails the checks at the end, so a sample that was never
    // taken cannot pass for a good one.
    bool sampled = false, enabledDuringRun = true, aboutClosed = false;
    QTimer during;
    during.setInterval(10);
    connect(&during, &QTimer::timeout, [&] {
        if (sampled || f.starts().isEmpty())
            return;
        // Set before the About box is touched, so a tick that arrives meanwhile returns at once
        // and the sample is taken once.
        sampled = true;
        enabledDuringRun = f.form()->isEnabled();
        AboutBox *about = f.windows().aboutBox;
        about->show();
        about->okButton->click();
        aboutClosed = !about->isVisible();
    });
    // Relies on the box being shown already counting in f.boxes: size 1 means the head. Later
    // boxes must not overwrite the bytes taken there.
    f.onBox = [&](const platform::MessageBox::Shown &) {
        if (f.boxes.size() != 1)
            return;
        cfgAtHead = lzh::fileBytes(f.path("FMSX.CFG"));
        during.start();
    };
    f.form()->launchButton->click();

    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes[0].text, QStringLiteral("-rom 1,1"));
    QCOMPARE(f.boxes[0].icon, platform::MessageBox::Icon::None);
    QCOMPARE(f.boxes[0].buttons, QList<platform::MessageBox::Button>{platform::MessageBox::Button::Ok});
    QCOMPARE(cfgAtHead, LaunchFixture::oldCfg());
    QCOMPARE(lzh::fileBytes(f.path("FMSX.CFG")), line);

    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].program, program);
    QCOMPARE(starts[0].argv0, argv0);
    QCOMPARE(starts[0].args, args);
    QCOMPARE(canonical(starts[0].cwd), canonical(f.dir()));
    QCOMPARE(starts[0].cfg, line);

    QVERIFY(sampled);
    QVERIFY(!enabledDuringRun);
    QVERIFY(aboutClosed);
    QVERIFY(f.form()->isEnabled());
}

void TestLaunchButton::edgeCases_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("media"); // DiskA, DiskB, Slot1, Slot2, Tape; $ARC the archive, $BIG a plain disk
    QTest::addColumn<QStringList>("romsBefore");
    QTest::addColumn<QStringList>("romsAfter");
    QTest::addColumn<bool>("removeEmulator");
    QTest::addColumn<bool>("moveAway");
    QTest::addColumn<QStringList>("control");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("cfgWritten");
    QTest::addColumn<QStringList>("messages"); // after the head
    QTest::addColumn<int>("piecesA");          // pieces the stand-in got for drive A, -1: not looked at
    QTest::addColumn<int>("piecesB");
    QTest::addColumn<QStringList>("images"); // "IMAGE [OFFSET TEXT]": the image afterwards, with the pokes
    QTest::addColumn<bool>("archiveUntouched");

    const QStringList none;
    const QString extractionFailed = QStringLiteral("解凍に失敗しました。エミュレーターの起動は中止します");

    // DISK.DSK and DEMO.CAS are in the archive but NOPE.ROM is not. One missing member stops the
    // whole launch before FMSX.CFG is written, and the archive must keep its exact bytes.
    QTest::newRow("extraction fails") << "dos" << QStringList{"$ARC*DISK.DSK", "", "$ARC*NOPE.ROM", "", "$ARC*DEMO.CAS"}
                                      << none << none << false << false << none << false << false
                                      << QStringList{extractionFailed} << -1 << -1 << none << true;
    // The failure comes after FMSX.CFG is written, so cfgWritten is true although nothing runs.
    // The members are compared by content here, not the archive as a whole.
    QTest::newRow("start fails") << "dos" << QStringList{"$ARC*DISK.DSK", "", "$ARC*GAME.ROM", "", ""} << none << none
                                 << true << false << none << false << true << QStringList{"エミュレーターが異常です"}
                                 << -1 << -1 << QStringList{"$ARC*DISK.DSK", "$ARC*GAME.ROM"} << false;
    // QStringList(5) is five empty strings, one for each medium, so the test can index media[0] to
    // media[4] without a check.
    QTest::newRow("FMBIOS.ROM becomes FMPAC.ROM")
        << "dos" << QStringList(5) << QStringList{"FMBIOS.ROM"} << QStringList{"FMPAC.ROM"} << false << false << none
        << true << true << none << -1 << -1 << none << true;
    QTest::newRow("FMPAC.ROM becomes FMBIOS.ROM")
        << "at" << QStringList(5) << QStringList{"FMPAC.ROM"} << QStringList{"FMBIOS.ROM"} << false << false << none
        << true << true << none << -1 << -1 << none << true;
    QTest::newRow("both ROM names kept") << "dos" << QStringList(5) << QStringList{"FMBIOS.ROM", "FMPAC.ROM"}
                                         << QStringList{"FMBIOS.ROM", "FMPAC.ROM"} << false << false << none << true
                                         << true << none << -1 << -1 << none << true;
    QTest::newRow("current directory moved away")
        << "dos" << QStringList(5) << QStringList{"FMBIOS.ROM"} << QStringList{"FMPAC.ROM"} << false << true << none
        << true << true << none << -1 << -1 << none << true;
    // The head is still shown without a variant, but nothing is started, no error is reported and
    // FMSX.CFG stays old.
    QTest::newRow("neither variant") << "none" << QStringList{"$ARC*DISK.DSK", "", "", "", "$ARC*DEMO.CAS"} << none
                                     << none << false << false << none << false << false << none << -1 << -1
                                     << QStringList{"$ARC*DISK.DSK", "$ARC*DEMO.CAS"} << false;
    // Each 800000-byte disk is split after 737280 bytes, hence two pieces. Offset 7 falls in the
    // first piece; 737290 and 737300 fall 10 and 20 bytes into the second. DISK.DSK has no poke:
    // it must survive the change of its neighbour in the archive.
    QTest::newRow("fMSX-AT, large disks archived and plain")
        << "at" << QStringList{"$ARC*BIG.DSK", "$BIG", "", "", ""} << none << none << false << false
        << QStringList{"poke a 7 aaaa", "poke a 737290 AAAA", "poke b 737300 BBBB"} << true << true << none << 2 << 2
        << QStringList{"$ARC*BIG.DSK 7 aaaa", "$ARC*BIG.DSK 737290 AAAA", "$BIG 737300 BBBB", "$ARC*DISK.DSK"} << false;
}

void TestLaunchButton::edgeCases()
{
    QFETCH(QString, variant);
    QFETCH(QStringList, media);
    QFETCH(QStringList, romsBefore);
    QFETCH(QStringList, romsAfter);
    QFETCH(bool, removeEmulator);
    QFETCH(bool, moveAway);
    QFETCH(QStringList, control);
    QFETCH(bool, runs);
    QFETCH(bool, cfgWritten);
    QFETCH(QStringList, messages);
    QFETCH(int, piecesA);
    QFETCH(int, piecesB);
    QFETCH(QStringList, images);
    QFETCH(bool, archiveUntouched);

    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const QString arc = f.mediaPath("GAMES.LZH");
    const QString big = f.mediaPath("PLAIN.DSK");
    // Keyed by the same placeholders as the rows, so an entry of the images column finds its
    // starting bytes directly.
    const QHash<QString, QByteArray> original{{"$ARC*DISK.DSK", lzh::image(4096, 1)},
                                              {"$ARC*BIG.DSK", lzh::image(800000, 2)},
                                              {"$ARC*GAME.ROM", lzh::image(16384, 3)},
                                              {"$ARC*DEMO.CAS", lzh::image(2048, 4)},
                                              {"$BIG", lzh::image(800000, 5)}};
    QVERIFY(lzh::make(arc, {{"DISK.DSK", original["$ARC*DISK.DSK"]},
                            {"BIG.DSK", original["$ARC*BIG.DSK"]},
                            {"GAME.ROM", original["$ARC*GAME.ROM"]},
                            {"DEMO.CAS", original["$ARC*DEMO.CAS"]}}));
    QVERIFY(lzh::writeFile(big, original["$BIG"]));
    const QByteArray archiveBefore = lzh::fileBytes(arc);
    for (const QString &rom : romsBefore)
        QVERIFY(lzh::writeFile(f.path(rom), rom.toLatin1()));

    // Takes its text by value because replace() changes it in place. "$ARC*DISK.DSK" becomes the
    // archive's path followed by "*DISK.DSK"; an empty medium stays empty.
    auto resolve = [&](QString text) { return text.replace("$ARC", arc).replace("$BIG", big); };
    LaunchSettings &s = f.form()->settings();
    s.diskA = resolve(media[0]);
    s.diskB = resolve(media[1]);
    s.slot1 = resolve(media[2]);
    s.slot2 = resolve(media[3]);
    s.tape = resolve(media[4]);
    choose(f.form(), variantNamed(variant));
    f.control(control);
    // Removed only after the fixture has made the windows, so the emulator disappears between
    // start-up and launch. Just the fMSX-DOS program is removed, so a row using this must be a
    // "dos" row.
    if (removeEmulator)
        QVERIFY(QFile::remove(f.path("FMSX-DOS.EXE")));
    QTemporaryDir elsewhere;
    // From here a relative path would lead into the empty folder. The checks below want the ROM
    // names and FMSX.CFG right in the launcher's folder and nothing created in this one.
    if (moveAway)
        QVERIFY(QDir::setCurrent(elsewhere.path()));

    f.form()->launchButton->click();

    QCOMPARE(f.boxTexts(), QStringList{"-rom 1,1"} + messages);
    // The head is a plain box; each message after it tells of a failure and carries the error icon.
    QCOMPARE(f.boxes[0].icon, platform::MessageBox::Icon::None);
    for (qsizetype i = 1; i < f.boxes.size(); ++i)
        QCOMPARE(f.boxes[i].icon, platform::MessageBox::Icon::Error);
    QVERIFY(f.form()->isEnabled());
    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), runs ? 1 : 0);
    if (runs)
        QCOMPARE(canonical(starts[0].cwd), canonical(f.dir()));
    const QByteArray cfg = lzh::fileBytes(f.path("FMSX.CFG"));
    QCOMPARE(cfg != LaunchFixture::oldCfg(), cfgWritten);
    if (runs)
        QCOMPARE(starts[0].cfg, cfg);
    // Both names are looked at in every row: one that romsAfter does not list must be absent, so a
    // leftover under the old name fails too.
    for (const QString &rom : {QStringLiteral("FMBIOS.ROM"), QStringLiteral("FMPAC.ROM")})
        QCOMPARE(QFile::exists(f.path(rom)), romsAfter.contains(rom));
    if (moveAway)
        QCOMPARE(lzh::entriesUnder(elsewhere.path()), QStringList());
    // value(0) gives an empty record when nothing was started, so rows without a run do not index
    // past the end; -1 skips the count.
    if (piecesA >= 0)
        QCOMPARE(starts.value(0).diska.size(), piecesA);
    if (piecesB >= 0)
        QCOMPARE(starts.value(0).diskb.size(), piecesB);
    for (const QString &pokeLine : starts.value(0).pokes)
        QVERIFY2(pokeLine.endsWith(" ok"), qPrintable(pokeLine));

    // Each image afterwards: its old bytes with the stand-in's changes to it, nothing else.
    QHash<QString, QByteArray> expected;
    // Entries for the same image add up: the first copies the original bytes, later ones poke the
    // result. The two lines for BIG.DSK thus give one expected image with changes at 7 and at
    // 737290.
    for (const QString &check : images) {
        const QStringList words = check.split(' ');
        QByteArray &bytes = expected[words[0]];
        if (bytes.isNull())
            bytes = original[words[0]];
        // A lone name has one word and no poke, which demands that the image is unchanged.
        if (words.size() == 3)
            bytes = lzh::poked(bytes, words[1].toLongLong(), words[2].toLatin1());
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // mid(5) cuts off "$ARC*", leaving the member's name: "$ARC*GAME.ROM" gives "GAME.ROM".
        const QByteArray now = it.key() == "$BIG" ? lzh::fileBytes(big) : lzh::member(arc, it.key().mid(5));
        QVERIFY2(now == it.value(), qPrintable(it.key()));
    }
    if (archiveUntouched)
        QVERIFY(lzh::fileBytes(arc) == archiveBefore);
    // Holds for every row, failed launches included: whatever was staged or split is gone from
    // tempdir.
    QCOMPARE(lzh::entriesUnder(f.tempdir()), QStringList());
}

// Compares the launcher's processor time with the time on the clock across one click, so a wait
// that polls without sleeping shows up as a ratio near 1.
void TestLaunchButton::waitLeavesTheProcessorToTheEmulator()
{
    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    f.control({"wait 2000"});

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    f.form()->launchButton->click();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;

    QCOMPARE(f.starts().size(), 1);
    QVERIFY(seconds >= 2.0);
    qInfo("launcher CPU %.3f s over %.3f s of waiting (%.1f%%)", cpu, seconds, 100.0 * cpu / seconds);
    // The limit grows with the measured time: 2.4 s on the clock allows just under 0.6 s of
    // processor time, which leaves room for the launch work itself.
    QVERIFY2(cpu < 0.25 * seconds, "the wait keeps a processor busy");
}

// Makes the QApplication that the windows need. The .moc include after it is required because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestLaunchButton)
#include "tst_launchbutton.moc"
