// Archived media put back after a launch: discarded with Control held, each disk into its own archive,
// one copy for a member named twice, and a copy kept when its archive cannot take it back.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "platform/Keyboard.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
const QString writeBackFailed = QStringLiteral("圧縮に失敗しました。書庫は更新されていない可能性があります。");
}

// These tests drive the real main window by clicking its launch button. The click returns when the
// launch is over, so results are checked straight after it.
class WriteBackTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void controlHeldDiscardsTheCopies();
    void twoArchivesOneMemberName_data();
    void twoArchivesOneMemberName();
    void sameMemberTwiceSharesOneCopy();
    void failedWriteBackKeepsTheCopy();
};

// Qt Test calls this after each test function and each data row, even a failed one, so a Control
// key held by one test cannot discard the copies of the next.
void WriteBackTest::cleanup()
{
    platform::setControlKeyOverride(std::nullopt);
}

void WriteBackTest::controlHeldDiscardsTheCopies()
{
    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const QString arc = f.mediaPath("GAMES.LZH");
    QVERIFY(lzh::make(arc, {{"DISK.DSK", lzh::image(4096, 1)}, {"DEMO.CAS", lzh::image(2048, 2)}}));
    const QByteArray before = lzh::fileBytes(arc);
    f.form()->settings().diskA = arc + "*DISK.DSK";
    f.form()->settings().tape = arc + "*DEMO.CAS";
    // The change is needed for the test to mean anything: without it an unchanged archive would
    // not show that a copy was discarded.
    f.control({"poke a 100 CHANGED"});
    platform::setControlKeyOverride(true);

    f.form()->launchButton->click();

    QCOMPARE(f.starts().size(), 1);
    // Confirms that the disk copy really was changed before the archive is compared with its old
    // bytes.
    QCOMPARE(f.starts()[0].pokes, QStringList{"a 100 ok"});
    QCOMPARE(f.boxTexts(), QStringList{"-rom 1,1"});
    QVERIFY(lzh::fileBytes(arc) == before);
    QCOMPARE(lzh::entriesUnder(f.tempdir()), QStringList());
}

void WriteBackTest::twoArchivesOneMemberName_data()
{
    QTest::addColumn<bool>("at");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("offsetA");
    QTest::addColumn<qint64>("offsetB");
    // The two offsets differ, so a change that went into the wrong archive would be seen in both
    // comparisons.
    QTest::newRow("fMSX-DOS") << false << 4096 << qint64(10) << qint64(20);
    // Large images go to fMSX-AT as pieces named after the image's file name: one name, two images.
    QTest::newRow("fMSX-AT, split") << true << 800000 << qint64(737290) << qint64(737300);
}

void WriteBackTest::twoArchivesOneMemberName()
{
    QFETCH(bool, at);
    QFETCH(int, size);
    QFETCH(qint64, offsetA);
    QFETCH(qint64, offsetB);

    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const QString a = f.mediaPath("A.LZH");
    const QString b = f.mediaPath("B.LZH");
    const QByteArray diskA = lzh::image(size, 1);
    const QByteArray diskB = lzh::image(size, 2);
    QVERIFY(lzh::make(a, {{"DISK.DSK", diskA}}));
    QVERIFY(lzh::make(b, {{"DISK.DSK", diskB}}));
    f.form()->settings().diskA = a + "*DISK.DSK";
    f.form()->settings().diskB = b + "*DISK.DSK";
    // The second row needs the window on fMSX-AT before the click; the first row uses the window
    // as the fixture set it up.
    if (at) {
        f.form()->selectVariant(Variant::AT);
        f.form()->switchToFmsxAt();
    }
    f.control({QStringLiteral("poke a %1 AAAA").arg(offsetA), QStringLiteral("poke b %1 BBBB").arg(offsetB)});

    f.form()->launchButton->click();

    QCOMPARE(f.boxTexts(), QStringList{"-rom 1,1"});
    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].pokes,
             (QStringList{QStringLiteral("a %1 ok").arg(offsetA), QStringLiteral("b %1 ok").arg(offsetB)}));
    // With an empty list the loop below would check nothing and pass.
    QVERIFY(!starts[0].diska.isEmpty());
    // Both images are called DISK.DSK, so pieces named after the file alone would collide. No path
    // given to drive A may also be given to drive B.
    for (const QString &piece : starts[0].diska)
        QVERIFY2(!starts[0].diskb.contains(piece), qPrintable(piece));
    // Each member is compared with its own original and its own change, so swapped or mixed images
    // fail here.
    QVERIFY(lzh::member(a, "DISK.DSK") == lzh::poked(diskA, offsetA, "AAAA"));
    QVERIFY(lzh::member(b, "DISK.DSK") == lzh::poked(diskB, offsetB, "BBBB"));
    QCOMPARE(lzh::entriesUnder(f.tempdir()), QStringList());
}

void WriteBackTest::sameMemberTwiceSharesOneCopy()
{
    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const QString arc = f.mediaPath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}}));
    f.form()->settings().diskA = arc + "*DISK.DSK";
    f.form()->settings().diskB = arc + "*DISK.DSK";
    // The offsets do not overlap, so both changes can be found afterwards. With two separate
    // copies, the later write-back would overwrite the earlier one's change.
    f.control({"poke a 10 AAAA", "poke b 20 BBBB"});

    f.form()->launchButton->click();

    // Both drives held the one copy; it went back once, with both changes, and nothing was left.
    QCOMPARE(f.boxTexts(), QStringList{"-rom 1,1"});
    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), 1);
    // Both drives must have been given the same path, which shows the sharing during the run and
    // not just in the result.
    QCOMPARE(starts[0].diska, starts[0].diskb);
    QVERIFY(lzh::member(arc, "DISK.DSK") == lzh::poked(lzh::poked(disk, 10, "AAAA"), 20, "BBBB"));
    QCOMPARE(lzh::entriesUnder(f.tempdir()), QStringList());
}

void WriteBackTest::failedWriteBackKeepsTheCopy()
{
    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const QString arc = f.mediaPath("GAMES.LZH");
    const QString away = f.mediaPath("MOVED.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}}));
    const QByteArray before = lzh::fileBytes(arc);
    f.form()->settings().diskA = arc + "*DISK.DSK";
    f.control({"poke a 100 SAVED", "wait 300"});
    // While the emulator runs, the archive goes away (a removed medium, a renamed folder).
    f.onBox = [&](const platform::MessageBox::Shown &) {
        // The size test limits this to the first box, so the failure message later does not move
        // the archive again. The zero timer puts the rename off until events are next handled,
        // after this callback has returned.
        if (f.boxes.size() == 1)
            QTimer::singleShot(0, [&] { QFile::rename(arc, away); });
    };

    f.form()->launchButton->click();

    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].diska.size(), 1);
    const QString copy = starts[0].diska[0];
    // The message names the archive that is gone, and where the copy is.
    QCOMPARE(f.boxTexts(),
             (QStringList{"-rom 1,1",
                          "書庫が見つからないため、書き戻しませんでした。イメージは次の場所に残してあります。\n" + arc +
                              "*DISK.DSK\n" + copy}));
    // The copy holds the only saved change, so it must still be there with that change in it.
    QVERIFY(lzh::fileBytes(copy) == lzh::poked(disk, 100, "SAVED"));
    // The moved archive must be untouched, and the next check makes sure that no new archive was
    // created under the old name.
    QVERIFY(lzh::fileBytes(away) == before);
    QVERIFY(!QFile::exists(arc));
    // A failed write-back must not leave the window disabled.
    QVERIFY(f.form()->isEnabled());
}

// Unlike the guiless variant, this main sets up a GUI application, which the window and its button
// need.
QTEST_MAIN(WriteBackTest)
#include "tst_writeback.moc"
