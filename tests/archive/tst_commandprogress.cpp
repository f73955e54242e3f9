// The bytes an extraction or write-back command of the archive library (loaded by name) tells as it writes, with
// LZH archives made by lha.
#include "archive/ArchiveLibrary.h"
#include "archive/LzhBackend.h"
#include "launch/support_lzh.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdint>

namespace {

// One call of the progress function; the tests keep the calls in the order heard and check the
// sequence once the command is over.
struct Heard
{
    uint64_t done = 0;
    uint64_t total = 0;
};

QString extractCommand(const QString &archive, const QString &dir, const QString &member)
{
    // The quotes keep blanks in a temporary path from splitting the word. The folder must end in a
    // separator, because the library joins it to the member name as it is.
    return QStringLiteral("e \"%1\" \"%2\" \"%3\"").arg(archive, dir, member);
}

} // namespace

class CommandProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void extractionTellsBytesWritten_data();
    void extractionTellsBytesWritten();
    void writeBackTellsBytesWritten();
    void onlyTheThreadThatAsked();
};

void CommandProgressTest::extractionTellsBytesWritten_data()
{
    QTest::addColumn<QString>("method"); // lha's option for it
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("-lh5-, several pieces") << "5" << qsizetype(300000);
    QTest::newRow("-lh0-, stored") << "0" << qsizetype(200000);
    // With size 0 the checks leave room for exactly one call, 0 of 0: the list may not be empty,
    // yet done has to grow from call to call.
    QTest::newRow("empty member") << "5" << qsizetype(0);
}

void CommandProgressTest::extractionTellsBytesWritten()
{
    QFETCH(QString, method);
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    const QString arc = dir.filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(size, 1);
    QTemporaryDir scratch;
    QVERIFY(lzh::writeFile(scratch.filePath("DISK.DSK"), disk));
    // The z option makes lha store the data uncoded, which gives the -lh0- row its member.
    QVERIFY(lzh::runLha({method == "0" ? "aqz" : "aq", arc, "DISK.DSK"}, scratch.path()));
    const QString out = dir.filePath("out") + '/';
    QVERIFY(QDir().mkpath(out));

    QList<Heard> heard;
    const archive::CommandProgress progress = [&heard](uint64_t done, uint64_t total) { heard << Heard{done, total}; };
    archive::setCommandProgress(&progress);
    QCOMPARE(archive::runCommand(nullptr, extractCommand(arc, out, "DISK.DSK")), 0);
    // The callback writes to the local list by reference, so it must not stay installed once this
    // function has returned.
    archive::setCommandProgress(nullptr);
    QCOMPARE(lzh::fileBytes(out + "DISK.DSK"), disk);

    // From nothing to the whole member, growing, the member's size as the total each time.
    QVERIFY(!heard.isEmpty());
    QCOMPARE(heard.first().done, uint64_t(0));
    QCOMPARE(heard.last().done, uint64_t(size));
    for (qsizetype i = 0; i < heard.size(); ++i) {
        QCOMPARE(heard[i].total, uint64_t(size));
        if (i > 0)
            QVERIFY(heard[i].done > heard[i - 1].done);
    }
    // More than two calls mean at least one report between the first and the last, so a command
    // that tells only its start and end fails here.
    if (size > 100000)
        QVERIFY(heard.size() > 2);

    // Once unset, nothing more is heard.
    heard.clear();
    // Without the old output, the second run has to write the whole member again, this time with
    // no listener.
    QVERIFY(QFile::remove(out + "DISK.DSK"));
    QCOMPARE(archive::runCommand(nullptr, extractCommand(arc, out, "DISK.DSK")), 0);
    QVERIFY(heard.isEmpty());
}

// A write-back tells the new archive's bytes as they are written, the records after the member a piece at a time,
// up to the new archive's size.
void CommandProgressTest::writeBackTellsBytesWritten()
{
    QTemporaryDir dir;
    const QString arc = dir.filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(300000, 1);
    QTemporaryDir scratch;
    QVERIFY(lzh::writeFile(scratch.filePath("DISK.DSK"), disk));
    // About 20 MB behind a member of 300000 bytes, so nearly all of the new archive is records
    // copied from the old one.
    QVERIFY(lzh::writeFile(scratch.filePath("MOVIE.BIN"), lzh::image(20 * 1024 * 1024, 2)));
    QVERIFY(lzh::runLha({"aq", arc, "DISK.DSK"}, scratch.path()));
    // A second run of lha adds this member after DISK.DSK, and z keeps it stored, so its record
    // stays large.
    QVERIFY(lzh::runLha({"aqz", arc, "MOVIE.BIN"}, scratch.path()));
    const QString stage = dir.filePath("stage") + '/';
    QVERIFY(QDir().mkpath(stage));
    // The content has to differ from the archived one, since a write-back of equal content writes
    // nothing.
    const QByteArray saved = lzh::poked(disk, 1000, "SAVED");
    QVERIFY(lzh::writeFile(stage + "DISK.DSK", saved));

    QList<Heard> heard;
    const archive::CommandProgress progress = [&heard](uint64_t done, uint64_t total) { heard << Heard{done, total}; };
    archive::setCommandProgress(&progress);
    QCOMPARE(archive::runCommand(nullptr, archive::LzhBackend::writeBackCommand(arc, stage, "DISK.DSK")), 0);
    archive::setCommandProgress(nullptr);
    QCOMPARE(lzh::member(arc, "DISK.DSK"), saved);

    // Taken after the command, because the total is the size of the new archive, not of the one it
    // replaced.
    const auto size = static_cast<uint64_t>(QFileInfo(arc).size());
    QVERIFY(heard.size() > 2);
    QCOMPARE(heard.last().done, size);
    // Unlike in an extraction, done may repeat between calls here, but it may not fall; the check
    // after the loop rules out a run that never advances.
    for (qsizetype i = 0; i < heard.size(); ++i) {
        QCOMPARE(heard[i].total, size);
        if (i > 0)
            QVERIFY(heard[i].done >= heard[i - 1].done);
    }
    QVERIFY(heard.first().done < heard.last().done);
}

// The listener is set on the test's thread while the command runs on another one, so the command
// has to succeed without a single call.
void CommandProgressTest::onlyTheThreadThatAsked()
{
    QTemporaryDir dir;
    const QString arc = dir.filePath("GAMES.LZH");
    QVERIFY(lzh::make(arc, {{"DISK.DSK", lzh::image(100000, 2)}}));
    const QString out = dir.filePath("out") + '/';
    QVERIFY(QDir().mkpath(out));

    int heardHere = 0;
    const archive::CommandProgress progress = [&heardHere](uint64_t, uint64_t) { ++heardHere; };
    archive::setCommandProgress(&progress);
    // Starts as a failure, so the check for 0 passes only if the other thread ran the command and
    // stored its result.
    int result = -1;
    std::unique_ptr<QThread> other(
        QThread::create([&] { result = archive::runCommand(nullptr, extractCommand(arc, out, "DISK.DSK")); }));
    other->start();
    // Waits up to 120000 ms. The other thread writes result by reference, so it has to be finished
    // before the value is read.
    QVERIFY(other->wait(120000));
    archive::setCommandProgress(nullptr);
    QCOMPARE(result, 0);
    QCOMPARE(heardHere, 0);
}

QTEST_MAIN(CommandProgressTest)
#include "tst_commandprogress.moc"
