// Writing a changed member back into a ZIP archive: the other members' compressed bytes stay as they were,
// an unchanged member leaves the file alone, refusals leave it untouched, and a write-back killed at any
// moment leaves the old archive or the new one. The kills use this executable itself as the child that
// writes back (see main()).
#include "archive/StaleTemporaries.h"
#include "archive/zip/Deflate.h"
#include "archive/zip/ZipArchive.h"

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

using namespace archive;

namespace {

// A time as the inspection gives it ([year, month, day, hour, minute, second], local) within minutes of now.
bool writtenJustNow(const QJsonArray &t)
{
    // An array that is too short or holds something other than numbers yields zeros here, and
    // month 0 makes the date invalid, so broken inspection output fails the check below.
    const QDateTime when(QDate(t[0].toInt(), t[1].toInt(), t[2].toInt()),
                         QTime(t[3].toInt(), t[4].toInt(), t[5].toInt()));
    // The ten minutes either way absorb the two-second steps of ZIP times and a slow test run,
    // while a time carried over from the fixture or an empty one still fails.
    return when.isValid() && qAbs(when.secsTo(QDateTime::currentDateTime())) < 600;
}

// The child's side of a killed write-back: writes back, and at the named moment says so and waits for the kill.
int writeBackChild(const QString &archive, const QString &member, const QString &file, const QString &moment)
{
    // "Writing:3" splits into the stage name and a count; "Synced" has no count. "none" equals no
    // stage name, so that child writes back without stopping.
    const QStringList parts = moment.split(':');
    int writes = 0;
    // The callback runs inside writeBack(), so blocking in it freezes the write-back at exactly
    // that stage, with its files on disk as they are then.
    const zip::WriteBackResult result = zip::writeBack(archive, member, file, [&](zip::WriteStage stage, uint64_t) {
        // Indexed by the numeric value of the stage, so the order here has to follow the
        // enumerators of zip::WriteStage.
        static const char *const names[] = {"Writing", "Synced", "Verified", "Replaced"};
        if (parts[0] != names[static_cast<int>(stage)])
            return;
        // Counts just the Writing reports, as other stages returned above or fail the first half.
        // For "Writing:3" the first two calls return and the third goes on to stop; without a
        // number the first one stops.
        if (stage == zip::WriteStage::Writing && ++writes < parts.value(1, "1").toInt())
            return;
        // Goes straight to the descriptor, since text left in a stdio buffer would not reach the
        // parent while the process sits in the loop below. The size leaves out the terminating
        // null, so the parent reads exactly "stopped" and a newline.
        const char line[] = "stopped\n";
        if (write(STDOUT_FILENO, line, sizeof line - 1) < 0)
            _exit(3);
        // pause() returns after a handled signal, hence the loop: the process must not move past
        // this stage before SIGKILL ends it.
        for (;;)
            pause();
    });
    // The exit code matters just for a child that runs to its end; a killed one reports no result.
    return result.error == zip::Error::Ok ? 0 : 1;
}

// The child's side of the memory test: extracts the member, changes it, writes it back and prints its peak
// resident size in kB.
int memoryChild(const QString &archive, const QString &member, const QString &stage)
{
    // Each step that fails has its own exit code, 2 to 5, so the parent's comparison with 0 shows
    // which one it was.
    if (zip::extract(archive, member, stage + "/") != zip::Error::Ok)
        return 2;
    // Changes seven bytes in place at offset 1000 without loading the member, because reading all
    // of it here would itself raise the peak that is being measured.
    QFile f(stage + "/" + member);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(1000) || f.write("CHANGED") != 7)
        return 3;
    // Flushes the change out of QFile's buffer; writeBack() opens the file by name and would
    // otherwise see the old bytes.
    f.close();
    const zip::WriteBackResult result = zip::writeBack(archive, member, f.fileName());
    // An unchanged member succeeds without rewriting, and its peak would say nothing about the
    // rewrite, so that counts as a failure too.
    if (result.error != zip::Error::Ok || !result.rewritten)
        return 4;
    // The kernel keeps the high-water mark of resident memory here, so reading it once at the end
    // covers the extraction as well as the write-back.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 5;
    // A line such as "VmHWM:    20480 kB" loses its six-character label and the blanks around it,
    // then gives "20480" as the part before the first space.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
    return 0;
}

} // namespace

// Runs the write-back on copies of generated archives and judges the results with Python's zipfile
// and Info-ZIP's unzip, so that a mistake shared by the reading and writing code cannot hide
// itself. Tests write to the copies in m_archives; the fixtures stay as they were generated, since
// later tests copy them again.
class ZipWriteBackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writeBack_data();
    void writeBack();
    void unchangedWritesNothing();
    void refused_data();
    void refused();
    void throughSymbolicLink();
    void killed_data();
    void killed();
    void killedAtAnyTime();
    void memoryStaysBounded();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    // Gives the path of a fresh, writable-to copy in m_archives, or an empty string when the copy
    // fails.
    QString copyOf(const QString &name) const;
    // The entries come back in the order the script lists them, which the index column of the test
    // data relies on; whole, when given, receives the complete object with the archive's comment.
    QJsonArray inspect(const QString &archive, QJsonObject *whole = nullptr) const;
    // Takes a position instead of a name, so the result does not depend on how Python decodes a
    // name in an old encoding.
    QByteArray memberContent(const QString &archive, int index) const;
    // Extracts the member and changes some of its bytes (and its length when grow is set).
    QByteArray changedCopy(const QString &archive, const QString &member, bool grow = false) const;
    // An empty result means an empty file or one that could not be opened; the two are not told
    // apart.
    static QByteArray read(const QString &path);

    // Shared by all tests and removed with the test object.
    QTemporaryDir m_fixtures;
    // Owned; made in init() and deleted in cleanup(), so it is null between tests.
    QTemporaryDir *m_work = nullptr;
    QString m_archives; ///< the folder of the archives written to
    QString m_stage;    ///< where members are extracted and changed
};

// Generates the archives once. When this fails, QtTest skips the test functions, so they may take
// the fixtures for granted.
void ZipWriteBackTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    // The environment variable has to name the source tree; when it is unset the path starts at
    // "/tests" and Python fails to find the script.
    const QString script = qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py";
    QCOMPARE(QProcess::execute("python3", {script, "make", m_fixtures.path()}), 0);
}

// QtTest calls this before every test function and again for each data row, so a row never meets
// an archive or an extracted member left by the one before.
void ZipWriteBackTest::init()
{
    m_work = new QTemporaryDir;
    m_archives = m_work->filePath("archives");
    m_stage = m_work->filePath("stage");
    QVERIFY(QDir().mkpath(m_archives) && QDir().mkpath(m_stage));
}

void ZipWriteBackTest::cleanup()
{
    // Deleting the QTemporaryDir removes its folder with everything the test left in it.
    delete m_work;
    m_work = nullptr;
}

QString ZipWriteBackTest::copyOf(const QString &name) const
{
    const QString path = m_archives + "/" + name;
    // QFile::copy() refuses to overwrite, and killedAtAnyTime() copies the same archive into the
    // same folder once per round.
    QFile::remove(path);
    return QFile::copy(fixture(name), path) ? path : QString();
}

// Has the fixture script describe the archive as JSON. If the script fails or prints no JSON, the
// object and the returned array are empty.
QJsonArray ZipWriteBackTest::inspect(const QString &archive, QJsonObject *whole) const
{
    QProcess python;
    python.start("python3",
                 {qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py", "inspect", archive});
    python.waitForFinished();
    const QJsonObject object = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    if (whole)
        *whole = object;
    return object.value("entries").toArray();
}

// zipfile checks the CRC while reading, so a damaged member raises an exception, Python exits with
// an error and the result is empty, which no changed member equals.
QByteArray ZipWriteBackTest::memberContent(const QString &archive, int index) const
{
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "sys.stdout.buffer.write(z.read(z.infolist()[int(sys.argv[2])]))",
                             archive, QString::number(index)});
    python.waitForFinished();
    return python.exitCode() == 0 ? python.readAllStandardOutput() : QByteArray();
}

QByteArray ZipWriteBackTest::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the bytes the member is expected to hold after the write-back, and leaves the same bytes
// in the staged file. An empty result means the extraction or opening failed; an empty member
// would look the same.
QByteArray ZipWriteBackTest::changedCopy(const QString &archive, const QString &member, bool grow) const
{
    if (zip::extract(archive, member, m_stage + "/") != zip::Error::Ok)
        return {};
    QFile f(m_stage + "/" + member);
    if (!f.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = f.readAll();
    // XOR with a nonzero value alters each byte it touches. A member of 10000 bytes changes at
    // offsets 0, 4099 and 8198, so the changes are spread over its whole length.
    for (qsizetype at = 0; at < bytes.size(); at += 4099)
        bytes[at] = char(bytes[at] ^ 0x5A);
    if (grow)
        bytes += QByteArray(3000, 'G');
    // Reading left the position at the end. The new bytes are at least as many as the old ones, so
    // overwriting from the start needs no truncation, and closing on return flushes them.
    f.seek(0);
    f.write(bytes);
    return bytes;
}

// The index is the member's position in the archive, counted from 0, by which both the inspection
// and memberContent() find it again.
void ZipWriteBackTest::writeBack_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("grow");
    QTest::newRow("Info-ZIP, deflated in a folder") << "infozip.zip"
                                                    << "DISKS/GAME.DSK" << 3 << false;
    QTest::newRow("Info-ZIP, stored") << "infozip.zip"
                                      << "GAME.ROM" << 1 << false;
    // Finds the member of the first row through another spelling. The staged file is opened under
    // the name as asked for, so extraction has to use that spelling as well.
    QTest::newRow("Info-ZIP, named without ASCII case") << "infozip.zip"
                                                        << "disks/game.dsk" << 3 << false;
    QTest::newRow("zipfile, Windows-31J with a comment") << "python.zip"
                                                         << "ソフト.DSK" << 0 << false;
    QTest::newRow("zipfile, UTF-8, stored") << "python.zip"
                                            << "ディスク.DSK" << 1 << false;
    // The one row whose member changes its length, by 3000 bytes, so entries stored after it would
    // have to move.
    QTest::newRow("zipfile, a tape grown longer") << "python.zip"
                                                  << "SUB/TAPE.CAS" << 3 << true;
}

// Compares the archive entry by entry before and after: what describes a member stays for all of
// them, while content, sizes and time may differ for the changed one alone.
void ZipWriteBackTest::writeBack()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(int, index);
    QFETCH(bool, grow);
    const QString path = copyOf(archive);
    QJsonObject wholeBefore, wholeAfter;
    const QJsonArray before = inspect(path, &wholeBefore);
    const QByteArray changed = changedCopy(path, member, grow);
    QVERIFY(!changed.isEmpty());

    const zip::WriteBackResult result = zip::writeBack(path, member, m_stage + "/" + member);
    QCOMPARE(result.error, zip::Error::Ok);
    QVERIFY(result.rewritten);

    // Has a separate implementation unpack and check every member; exit code 0 means that it found
    // no error or warning.
    QCOMPARE(QProcess::execute("unzip", {"-tqq", path}), 0);
    QCOMPARE(memberContent(path, index), changed);
    const QJsonArray after = inspect(path, &wholeAfter);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(wholeAfter.value("comment"), wholeBefore.value("comment"));
    // Pairs the entries by position, so a member that moved within the list would fail as well.
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QJsonObject a = after[i].toObject();
        const QJsonObject b = before[i].toObject();
        // These hold for the changed member too: a write-back must not alter its name, encoding
        // flag, method, comment or attributes.
        for (const char *key : {"name", "localName", "utf8", "method", "comment", "attr"})
            QVERIFY2(a.value(key) == b.value(key), qPrintable(QString("entry %1, %2").arg(i).arg(key)));
        // For the other members the stored data and its length are compared as well, which a
        // recompression to the same content could fail.
        if (i != index) {
            for (const char *key : {"crc", "size", "csize", "data", "time"})
                QVERIFY2(a.value(key) == b.value(key), qPrintable(QString("entry %1, %2").arg(i).arg(key)));
            continue;
        }
        // The CRC recorded in the archive is checked against one computed here from the expected
        // bytes, not against a value from the code under test.
        QCOMPARE(a.value("crc").toInteger(),
                 qint64(crc32(0, reinterpret_cast<const Bytef *>(changed.constData()), uInt(changed.size()))));
        // The changed member takes the time of its write-back, as zip -u gives it.
        QVERIFY2(writtenJustNow(a.value("time").toArray()), qPrintable(QJsonDocument(a).toJson()));
        // Method 8 is Deflate in the ZIP format; the other methods in this data are stored ones,
        // where both sizes must be equal.
        if (a.value("method").toInt() == 8) {
            // Deflated at the best level: as small as zlib's one level-9 stream, give or take a few bytes at
            // each cut between the pieces deflated side by side (level 6 would be some 300 bytes larger).
            const qint64 cuts = (qint64(changed.size()) - 1) / qint64(zip::kDeflatePiece);
            QVERIFY2(a.value("csize").toInteger() <= a.value("level9").toInteger() + 32 * cuts,
                     qPrintable(QString("%1 bytes, level 9 makes %2")
                                    .arg(a.value("csize").toInteger())
                                    .arg(a.value("level9").toInteger())));
        } else
            QCOMPARE(a.value("csize").toInteger(), qint64(changed.size()));
    }
    // Nothing is left beside the archive.
    QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{archive});
}

// Writing back the member just as it was extracted must succeed without touching the file, which
// both its bytes and its modification time show.
void ZipWriteBackTest::unchangedWritesNothing()
{
    const QString path = copyOf("infozip.zip");
    // Far enough in the past that a rewrite, even one that produced identical bytes, would show in
    // the modification time.
    const QDateTime old = QDateTime::currentDateTime().addYears(-3);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QByteArray bytes = read(path);
    QCOMPARE(zip::extract(path, "DISKS/GAME.DSK", m_stage + "/"), zip::Error::Ok);
    const zip::WriteBackResult result = zip::writeBack(path, "DISKS/GAME.DSK", m_stage + "/DISKS/GAME.DSK");
    QCOMPARE(result.error, zip::Error::Ok);
    QVERIFY(!result.rewritten);
    QCOMPARE(read(path), bytes);
    QCOMPARE(QFileInfo(path).lastModified(), old);
}

// Each row is refused for a reason of its own; the expected error tells them apart, so a refusal
// for the wrong reason fails too.
void ZipWriteBackTest::refused_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<zip::Error>("error");
    QTest::newRow("no owner write permission") << "infozip.zip"
                                               << "GAME.ROM" << true << zip::Error::ReadOnly;
    QTest::newRow("encrypted") << "encrypted.zip"
                               << "README.TXT" << false << zip::Error::Encrypted;
    QTest::newRow("split") << "split.zip"
                           << "BIG.BIN" << false << zip::Error::MultiPart;
    QTest::newRow("damaged") << "damaged-offset.zip"
                             << "GAME.ROM" << false << zip::Error::Damaged;
    QTest::newRow("no such member") << "infozip.zip"
                                    << "NONE.ROM" << false << zip::Error::NoSuchMember;
    QTest::newRow("a folder") << "infozip.zip"
                              << "DISKS/" << false << zip::Error::UnsafeName;
    QTest::newRow("outside") << "hostile.zip"
                             << "../evil.txt" << false << zip::Error::UnsafeName;
}

// Whatever the reason, a refusal must leave the archive's bytes as they were and no temporary file
// beside it.
void ZipWriteBackTest::refused()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(bool, readOnly);
    QFETCH(zip::Error, error);
    const QString path = copyOf(archive);
    // The new content is made by hand and not extracted, because several of these members cannot
    // be extracted at all.
    const QString file = m_stage + "/new";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("changed content") > 0);
    }
    // Takes the write permission from the file but not from its folder, where a rename over the
    // archive would still succeed; the refusal has to come from the file's own permissions.
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray bytes = read(path);
    const zip::WriteBackResult result = zip::writeBack(path, member, file);
    QCOMPARE(result.error, error);
    QVERIFY(!result.rewritten);
    QCOMPARE(read(path), bytes);
    QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{archive});
    // Of the errors in this data, these three carry a message and the others an empty one.
    QCOMPARE(zip::message(error).isEmpty(),
             error != zip::Error::ReadOnly && error != zip::Error::Encrypted && error != zip::Error::MultiPart);
}

// The link lies outside the archives folder, so replacing the link itself and replacing the
// archive it points to give different results.
void ZipWriteBackTest::throughSymbolicLink()
{
    const QString path = copyOf("python.zip");
    const QString link = m_work->filePath("link.zip");
    QVERIFY(QFile::link(path, link));
    const QByteArray changed = changedCopy(link, "SUB/TAPE.CAS");
    QCOMPARE(zip::writeBack(link, "SUB/TAPE.CAS", m_stage + "/SUB/TAPE.CAS").error, zip::Error::Ok);
    // A rename onto the link's own path would have turned it into a plain file and left the real
    // archive old.
    QVERIFY(QFileInfo(link).isSymLink());
    // Reads through the real path to show that the new content arrived there.
    QCOMPARE(memberContent(path, 3), changed);
}

// Up to and including the Verified stage the old archive must survive; after Replaced it must be
// the new one.
void ZipWriteBackTest::killed_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("temporary file just made") << "Writing:1" << false;
    QTest::newRow("midway through the copy") << "Writing:3" << false;
    QTest::newRow("complete and flushed") << "Synced" << false;
    QTest::newRow("verified") << "Verified" << false;
    QTest::newRow("renamed into place") << "Replaced" << true;
}

// The child reports on its output that it has reached the moment and then waits, so the kill hits
// a known stage and does not depend on timing.
void ZipWriteBackTest::killed()
{
    QFETCH(QString, moment);
    QFETCH(bool, replaced);
    const QString path = copyOf("big.zip");
    const QByteArray old = read(path);
    const QByteArray changed = changedCopy(path, "DISK1.DSK");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--write-back-child", path, "DISK1.DSK", m_stage + "/DISK1.DSK", moment});
    // A failed start leaves the process id at 0, and kill() with 0 would signal the test's own
    // process group, so the test has to stop here.
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(60000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("stopped\n"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    // Shows that the signal ended the child and that it had not finished by itself.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    if (replaced) {
        QCOMPARE(QProcess::execute("unzip", {"-tqq", path}), 0);
        QCOMPARE(memberContent(path, 1), changed);
    } else {
        QVERIFY(read(path) == old);
    }
    // The next launcher that looks at the folder removes what the killed one left.
    archive::removeStaleTemporaries(m_archives);
    QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{"big.zip"});
}

// Complements killed(): the kill falls at arbitrary points inside the stages, and whichever
// archive is found must be wholly the old or wholly the new one.
void ZipWriteBackTest::killedAtAnyTime()
{
    int oldSeen = 0, newSeen = 0;
    // Milliseconds after the start, closer together at first; where in the write-back they fall
    // depends on the machine.
    for (int delay : {0, 1, 2, 4, 8, 15, 25, 40, 60, 90, 150, 250}) {
        const QString path = copyOf("big.zip");
        const QByteArray old = read(path);
        const QByteArray changed = changedCopy(path, "DISK1.DSK");
        QProcess child;
        // With "none" the child never stops itself and may even finish before the longer delays
        // run out.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--write-back-child", path, "DISK1.DSK", m_stage + "/DISK1.DSK", "none"});
        QVERIFY(child.waitForStarted());
        QThread::msleep(delay);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        archive::removeStaleTemporaries(m_archives);
        QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{"big.zip"});
        // Anything other than the exact old bytes has to pass as the complete new archive below,
        // so a mixture of both fails.
        if (read(path) == old) {
            ++oldSeen;
            continue;
        }
        ++newSeen;
        QVERIFY2(QProcess::execute("unzip", {"-tqq", path}) == 0, qPrintable(QString("killed after %1 ms").arg(delay)));
        QCOMPARE(memberContent(path, 1), changed);
    }
    // The counts are reported and not checked, because a fast or slow machine may see just one of
    // the two outcomes.
    qInfo("old archive %d times, new one %d times", oldSeen, newSeen);
}

void ZipWriteBackTest::memoryStaysBounded()
{
    // A 512 MB member, deflated: extracted and written back by a child whose peak resident size stays
    // under 64 MiB, whatever the member's size.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's own memory would be measured");
#endif
    const QString source = m_work->filePath("BIG.DSK");
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Text-like bytes that deflate does not make trivial, the block numbered so that no two are the same.
        QByteArray block(1024 * 1024, '\0');
        // A fixed seed makes the same bytes on every run, so the compressed size and the load on
        // the child stay comparable.
        quint32 seed = 1;
        for (char &c : block) {
            seed = seed * 1103515245u + 12345u;
            // The literal has 30 characters and a terminating null, so an index of 0 to 30 stays
            // inside it. The first step gives 1103527590, whose upper half is 16838; modulo 31
            // that is 5, the letter I.
            c = "MSX DISK BASIC 10 PRINT GOTO\r\n"[(seed >> 16) % 31];
        }
        for (int i = 0; i < 512; ++i) {
            // Stamps the block's number into the first four bytes of every 4096, 256 places in
            // all. The one block is reused 512 times, so the test never holds the whole 512 MB
            // itself.
            for (int at = 0; at < block.size(); at += 4096)
                std::memcpy(block.data() + at, &i, sizeof i);
            QVERIFY(f.write(block) == block.size());
        }
    }
    const QString archive = m_archives + "/big512.zip";
    // The options are quiet, fastest compression and no folder names; the last one makes the
    // member plain "BIG.DSK", the name the child asks for.
    QCOMPARE(QProcess::execute("zip", {"-q", "-1", "-j", archive, source, fixture("infozip.zip")}), 0);
    // Frees the space before the child extracts the member again.
    QVERIFY(QFile::remove(source));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--memory-child", archive, "BIG.DSK", m_stage});
    // Nine minutes, as the default of 30 seconds could be too short for half a gigabyte.
    QVERIFY(child.waitForFinished(540000));
    QCOMPARE(child.exitCode(), 0);
    const qint64 peakKb = child.readAllStandardOutput().trimmed().toLongLong();
    qInfo("peak resident size %lld kB", peakKb);
    // Output that is no number converts to 0 and must not pass as a small peak.
    QVERIFY(peakKb > 0);
    QVERIFY2(peakKb < 64 * 1024, qPrintable(QString("%1 kB").arg(peakKb)));
    QCOMPARE(QProcess::execute("unzip", {"-tqq", archive}), 0);
}

// Looks for the child modes before QtTest sees the arguments, since it would reject them as
// unknown options. The counts include the program name: four further arguments for the memory
// child and five for the write-back child.
int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--memory-child") == 0) {
        QCoreApplication app(argc, argv);
        return memoryChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    if (argc == 6 && std::strcmp(argv[1], "--write-back-child") == 0)
        return writeBackChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    QCoreApplication app(argc, argv);
    ZipWriteBackTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zipwriteback.moc"
