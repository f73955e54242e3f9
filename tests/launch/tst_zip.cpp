// Launches with media inside ZIP archives made by Info-ZIP's zip and Python's zipfile: the member staged,
// changed by the stand-in emulator and written back (the archive tested clean by `unzip -t`, every other
// member's stored bytes as they were), an unchanged member leaving the archive untouched, and the refusals
// (encryption, size, multi-part, damage, hostile names, write protection) abandoning or keeping as for LZH.
#include "support_launch.h"
#include "support_lzh.h"

#include "emulators/EmulatorRunner.h"
#include "launch/LaunchJournal.h"
#include "launch/LaunchSession.h"
#include "launch/Staging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>

namespace {

const QString extractionFailed = QStringLiteral("解凍に失敗しました。エミュレーターの起動は中止します");
const QString writeBackFailed = QStringLiteral("圧縮に失敗しました。書庫は更新されていない可能性があります。");

class RecordingHost final : public launch::LaunchHost
{
public:
    void showMessage(const QString &text) override { log << text; }
    void setMainWindowEnabled(bool enabled) override { log << (enabled ? "<enabled>" : "<disabled>"); }
    bool controlKeyHeld() const override { return false; }

    QStringList log;
};

QString fixtureScript()
{
    return qEnvironmentVariable("PINORUN_SOURCE_DIR") + QStringLiteral("/tests/data/zip/fixtures.py");
}

// The direct start of the stand-in; with `pokeHere`, the run also writes "CHANGED" at offset 100 of the
// disk in drive A itself. The stand-in reads the disk's path from FMSX.CFG as Windows-31J bytes, which name
// no file on a UTF-8 file system when the path is not ASCII; an emulator run through DOSBox gets DOS paths.
class PokingRunner final : public launch::EmulatorRunner
{
public:
    launch::RunResult run(const launch::RunRequest &request) override
    {
        const launch::RunResult result = direct.run(request);
        if (pokeHere) {
            QFile disk(request.staged.diskA);
            if (!disk.open(QIODevice::ReadWrite) || !disk.seek(100) || disk.write("CHANGED") != 7)
                qWarning("the disk could not be changed");
        }
        return result;
    }

    launch::DirectRunner direct;
    bool pokeHere = false;
};

// The archive's entries as Python's zipfile reads them, each with a hash of its stored (compressed) bytes.
QJsonArray inspect(const QString &archive)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {fixtureScript(), QStringLiteral("inspect"), archive});
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("entries")).toArray();
}

// The content of the archive's entry `index` as Python's zipfile extracts it; null when it cannot.
QByteArray memberContent(const QString &archive, int index)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                 "sys.stdout.buffer.write(z.read(z.infolist()[int(sys.argv[2])]))"),
                  archive, QString::number(index)});
    python.waitForFinished(60000);
    return python.exitCode() == 0 ? python.readAllStandardOutput() : QByteArray();
}

// Info-ZIP's own test of every member.
bool unzipTestsClean(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive});
    return unzip.waitForFinished(60000) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

} // namespace

class ZipLaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenBack_data();
    void writtenBack();
    void refused_data();
    void refused();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }

    QTemporaryDir m_fixtures;
};

void ZipLaunchTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {fixtureScript(), QStringLiteral("make"), m_fixtures.path()}),
             0);
}

void ZipLaunchTest::writtenBack_data()
{
    QTest::addColumn<QString>("archive"); // the fixture
    QTest::addColumn<QString>("savedAs"); // its name in the media folder
    QTest::addColumn<QString>("medium");  // "DiskA" (changed by the stand-in) or "Tape" (left as it was)
    QTest::addColumn<QString>("member");  // as the media path names it
    QTest::addColumn<int>("index");       // the member's place in the archive
    // A non-ASCII name: the runner changes the disk, not the stand-in (see PokingRunner).

    QTest::newRow("Info-ZIP, deflated in a folder") << "infozip.zip"
                                                    << "GAMES.ZIP"
                                                    << "DiskA"
                                                    << "DISKS/GAME.DSK" << 3;
    QTest::newRow("Info-ZIP, stored") << "infozip.zip"
                                      << "GAMES.ZIP"
                                      << "DiskA"
                                      << "GAME.ROM" << 1;
    QTest::newRow("Info-ZIP, letters in another case") << "infozip.zip"
                                                       << "games.zip"
                                                       << "DiskA"
                                                       << "disks/Game.dsk" << 3;
    QTest::newRow("zipfile, Windows-31J without the flag") << "python.zip"
                                                           << "GAMES.ZIP"
                                                           << "DiskA" << QString("ソフト.DSK") << 0;
    QTest::newRow("zipfile, UTF-8 with the flag, stored") << "python.zip"
                                                          << "GAMES.ZIP"
                                                          << "DiskA" << QString("ディスク.DSK") << 1;
    QTest::newRow("a ZIP named .LZH goes by its content") << "python.zip"
                                                          << "GAMES.LZH"
                                                          << "DiskA"
                                                          << "SUB/TAPE.CAS" << 3;
    QTest::newRow("unchanged disk: archive untouched") << "infozip.zip"
                                                       << "GAMES.ZIP"
                                                       << "Tape"
                                                       << "DISKS/GAME.DSK" << 3;
    QTest::newRow("unchanged tape, Windows-31J: archive untouched") << "python.zip"
                                                                    << "GAMES.ZIP"
                                                                    << "Tape" << QString("ソフト.DSK") << 0;
}

void ZipLaunchTest::writtenBack()
{
    QFETCH(QString, archive);
    QFETCH(QString, savedAs);
    QFETCH(QString, medium);
    QFETCH(QString, member);
    QFETCH(int, index);
    const bool changed = medium == QLatin1String("DiskA");
    const bool ascii = std::all_of(member.cbegin(), member.cend(), [](QChar c) { return c.unicode() < 128; });

    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath(savedAs);
    QVERIFY(QFile::copy(fixture(archive), arc));
    QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QJsonArray before = inspect(arc);
    QVERIFY(index < before.size());
    const QByteArray original = memberContent(arc, index);
    QVERIFY(!original.isEmpty());
    const QByteArray archiveBefore = lzh::fileBytes(arc);
    const archive::ArchiveState stateBefore = archive::ArchiveState::of(arc);
    if (ascii)
        f.control({"poke a 100 CHANGED"});

    LaunchSettings settings;
    (changed ? settings.diskA : settings.tape) = arc + "*" + member;
    RecordingHost host;
    PokingRunner runner;
    runner.pokeHere = changed && !ascii;
    launch::LaunchSession session(host, runner, settings, Variant::Dos, f.dir(), tempdir);
    QVERIFY(session.run());

    QCOMPARE(host.log, QStringList({"-rom 1,1", "<disabled>", "<enabled>"}));
    QCOMPARE(f.starts().size(), 1);
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
    if (!changed) {
        QVERIFY(lzh::fileBytes(arc) == archiveBefore);
        QVERIFY(archive::ArchiveState::of(arc) == stateBefore);
        return;
    }
    if (ascii)
        QCOMPARE(f.starts()[0].pokes, QStringList{"a 100 ok"});
    QVERIFY(unzipTestsClean(arc));
    QCOMPARE(memberContent(arc, index), lzh::poked(original, 100, "CHANGED"));
    const QJsonArray after = inspect(arc);
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QJsonObject was = before[i].toObject();
        QJsonObject now = after[i].toObject();
        if (i == index) {
            // The changed member keeps its name, comment, attributes and method; its data differ, and its time
            // is that of the write-back.
            QVERIFY(now.value("data") != was.value("data"));
            const QJsonArray t = now.value("time").toArray();
            const QDateTime written(QDate(t[0].toInt(), t[1].toInt(), t[2].toInt()),
                                    QTime(t[3].toInt(), t[4].toInt(), t[5].toInt()));
            QVERIFY(qAbs(written.secsTo(QDateTime::currentDateTime())) < 600);
            for (const char *key : {"data", "crc", "csize", "level9", "time", "local"})
                now.insert(key, was.value(key));
        }
        QCOMPARE(now, was);
    }
}

void ZipLaunchTest::refused_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("log"); // after the head; $COPY is the kept copy's path

    QTest::newRow("encrypted member") << "encrypted.zip"
                                      << "README.TXT" << false
                                      << QStringList{"暗号化されたZIP書庫のファイルは扱えません。\n" +
                                                     extractionFailed};
    QTest::newRow("multi-part") << "split.zip"
                                << "BIG.BIN" << false
                                << QStringList{"分割されたZIP書庫は扱えません。\n" + extractionFailed};
    QTest::newRow("ZIP64 of 4.5 GB") << "huge.zip"
                                     << "HUGE.DSK" << false
                                     << QStringList{"4GB以上のZIP書庫は扱えません。\n" + extractionFailed};
    QTest::newRow("damaged central directory") << "damaged-offset.zip"
                                               << "DISKS/GAME.DSK" << false << QStringList{extractionFailed};
    QTest::newRow("member claiming 4 GB") << "claims4g.zip"
                                          << "M.DSK" << false << QStringList{extractionFailed};
    QTest::newRow("CRC mismatch") << "badcrc.zip"
                                  << "M.DSK" << false << QStringList{extractionFailed};
    QTest::newRow("name going up") << "hostile.zip"
                                   << "../evil.txt" << false << QStringList{extractionFailed};
    QTest::newRow("name going up inside") << "hostile.zip"
                                          << "a/../../up.txt" << false << QStringList{extractionFailed};
    QTest::newRow("absolute name") << "hostile.zip"
                                   << "/abs.txt" << false << QStringList{extractionFailed};
    QTest::newRow("no such member") << "infozip.zip"
                                    << "NONE.DSK" << false << QStringList{extractionFailed};
    QTest::newRow("read-only archive: the copy kept")
        << "infozip.zip"
        << "DISKS/GAME.DSK" << true
        << QStringList{"<disabled>", "<enabled>",
                       "書庫が書き込み禁止のため、更新できません。\n" + writeBackFailed + "\n$COPY"};
}

void ZipLaunchTest::refused()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, log);

    StandinFolder f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    // `tempdir` inside a folder of the test's own, so that anything written beside it shows.
    QTemporaryDir outer;
    const QString tempdir = outer.filePath("temp") + "/";
    QVERIFY(QDir().mkpath(tempdir));
    // The archives are used where they were made (the 4.5 GB one is a sparse file); a refusal writes nothing.
    QString arc = fixture(archive);
    if (readOnly) {
        arc = f.mediaPath("GAMES.ZIP");
        QVERIFY(QFile::copy(fixture(archive), arc));
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner));
    }
    const archive::ArchiveState stateBefore = archive::ArchiveState::of(arc);
    const QStringList fixturesBefore = lzh::entriesUnder(m_fixtures.path());
    f.control({"poke a 100 CHANGED"});

    LaunchSettings settings;
    settings.diskA = arc + "*" + member;
    RecordingHost host;
    launch::DirectRunner runner;
    launch::LaunchSession session(host, runner, settings, Variant::Dos, f.dir(), tempdir);
    const bool staged = session.run();

    const QString copy = tempdir + member;
    QStringList expected{"-rom 1,1"};
    for (const QString &entry : log)
        expected << QString(entry).replace("$COPY", copy);
    QCOMPARE(host.log, expected);
    QCOMPARE(staged, readOnly);
    QCOMPARE(f.starts().size(), readOnly ? 1 : 0);
    QVERIFY(archive::ArchiveState::of(arc) == stateBefore);
    QCOMPARE(lzh::entriesUnder(m_fixtures.path()), fixturesBefore);
    // A kept copy stays named in the launcher's journal, so the next start asks about it.
    const QString journal = QStringLiteral("temp/") +
                            archive::journalFileName(QCoreApplication::applicationPid(),
                                                     archive::processStartTime(QCoreApplication::applicationPid()));
    QCOMPARE(lzh::entriesUnder(outer.path()),
             readOnly ? QStringList({"temp", "temp/DISKS", "temp/DISKS/GAME.DSK", journal}) : QStringList{"temp"});
    if (readOnly) {
        // The copy holds the emulator's change; the archive was not touched.
        const QByteArray kept = lzh::fileBytes(copy);
        QCOMPARE(kept.mid(100, 7), QByteArray("CHANGED"));
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
}

QTEST_MAIN(ZipLaunchTest)
#include "tst_zip.moc"
