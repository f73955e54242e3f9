// The launch journal as a file: its text, how it is written, and which journals are left by a launcher
// that is gone.
#include "launch/support_lzh.h"

#include "core/DiskSplit.h"
#include "launch/LaunchJournal.h"

#include <QtTest>

#include <csignal>

namespace {

// Makes a copy entry with a fixed archive state. The second and third numbers need more than 32
// bits, so a value narrowed on the way to the text or back shows up in compareJournals. `crc` and
// `ownDir` stay at their defaults for the caller to set.
archive::JournalCopy copyNamed(const QString &dir, const QString &archivePath, const QString &member)
{
    archive::JournalCopy item;
    item.copy.archivePath = archivePath;
    item.copy.member = member;
    item.copy.dir = dir;
    item.copy.archive = {true, 123456789012, 1700000000123456789};
    return item;
}

// `tempdir` must end in a slash, as names are appended to it directly. One copy has a crc and lies
// straight in `tempdir`, the other has a folder of its own and no crc set, so both kinds pass
// through the text.
archive::Journal sample(const QString &tempdir)
{
    archive::Journal journal;
    journal.pid = 4242;
    journal.started = 987654321;
    journal.copies.push_back(copyNamed(tempdir, "/msx/GAMES.LZH", "DISK.DSK"));
    journal.copies.back().crc = 0x0a1b;
    journal.copies.push_back(copyNamed(tempdir + "stage-AbC123/", "/msx/OTHER.LZH", "SUB/DISK.DSK"));
    journal.copies.back().copy.ownDir = true;
    archive::JournalPieces pieces;
    pieces.image = tempdir + "DISK.DSK";
    // 1474565 bytes: two full pieces of 737280 and a third of 5, which is why three pieces are
    // named below.
    pieces.size = 2 * 737280 + 5;
    pieces.folder = tempdir + "pieces-1";
    pieces.ownFolder = true;
    pieces.pieces =
        QStringList{pieces.folder + "/0DISK.DSK", pieces.folder + "/1DISK.DSK", pieces.folder + "/2DISK.DSK"};
    journal.pieces.push_back(pieces);
    return journal;
}

// A failing QCOMPARE returns from this function only: the test is marked failed, but the caller
// goes on. The size checks come before the loops so that no index runs past the shorter list.
// `file` is left out, since only a journal found on disk has one.
void compareJournals(const archive::Journal &read, const archive::Journal &written)
{
    QCOMPARE(read.pid, written.pid);
    QCOMPARE(read.started, written.started);
    QCOMPARE(read.copies.size(), written.copies.size());
    for (size_t i = 0; i < read.copies.size(); ++i) {
        const archive::StagedCopy &a = read.copies[i].copy;
        const archive::StagedCopy &b = written.copies[i].copy;
        QCOMPARE(a.archivePath, b.archivePath);
        QCOMPARE(a.member, b.member);
        QCOMPARE(a.dir, b.dir);
        QCOMPARE(a.ownDir, b.ownDir);
        QCOMPARE(a.archive, b.archive);
        QCOMPARE(read.copies[i].crc, written.copies[i].crc);
        QCOMPARE(read.copies[i].path(), written.copies[i].path());
    }
    QCOMPARE(read.pieces.size(), written.pieces.size());
    for (size_t i = 0; i < read.pieces.size(); ++i) {
        QCOMPARE(read.pieces[i].image, written.pieces[i].image);
        QCOMPARE(read.pieces[i].size, written.pieces[i].size);
        QCOMPARE(read.pieces[i].folder, written.pieces[i].folder);
        QCOMPARE(read.pieces[i].ownFolder, written.pieces[i].ownFolder);
        QCOMPARE(read.pieces[i].pieces, written.pieces[i].pieces);
    }
}

// A process that runs until it is killed.
struct Sleeper
{
    QProcess process;
    // Only starts the process; wait for it to be started before asking for its pid.
    Sleeper() { process.start("sleep", {"600"}); }
    ~Sleeper()
    {
        process.kill();
        // Waiting reaps the child, so that the QProcess is not destroyed while its process still
        // runs. After a test has killed the process itself, both calls do nothing.
        process.waitForFinished();
    }
};

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void incompleteTextIsNoJournal_data();
    void incompleteTextIsNoJournal();
    void writtenInPlace();
    void pendingOnlyWhenLauncherGone();
    void ownsItsFiles();
    void piecesOfASplit();
    void crcOfAFile();

private:
    // Made in init() and deleted in cleanup(), which Qt Test runs around each test function and
    // each data row, so no row sees another's files.
    QTemporaryDir *m_temp = nullptr;
    // Ends in a slash; the tests append file names to it as they are.
    QString m_tempdir;
};

void TestJournal::init()
{
    m_temp = new QTemporaryDir;
    m_tempdir = m_temp->path() + "/";
}

void TestJournal::cleanup()
{
    delete m_temp;
}

// Any name a file system may hold comes back as it was, with the text still one item a line.
void TestJournal::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "DISK.DSK";
    // The member ends with this name, so its last blank stands right before the line end, where a
    // reader that trims lines would lose it.
    QTest::newRow("blanks at both ends") << "  DISK .DSK ";
    QTest::newRow("line breaks") << "A\nB\r\nC.DSK";
    // The name itself is \x41\\n\.DSK, which already looks escaped: unless backslashes are escaped
    // too, reading would turn it into another name.
    QTest::newRow("backslashes and escapes") << "\\x41\\\\n\\.DSK";
    QTest::newRow("control characters") << QString("T\tA\x01\x1f\x7f.DSK");
    QTest::newRow("Japanese") << "ゲーム　ディスク①.DSK";
    QTest::newRow("outside the basic plane") << "𠮷野家🎮.DSK";
    // Two surrogates without their partners are not valid UTF-16, and a plain conversion to UTF-8
    // would replace them, so they need a form of their own in the text.
    QTest::newRow("half a character") << QString("A") + QChar(0xd800) + "B" + QChar(0xdc00) + ".DSK";
    QTest::newRow("looks like a key") << "end";
    // Elsewhere an asterisk parts archive and member; here the two have separate lines, so it
    // needs no special reading.
    QTest::newRow("asterisk") << "A*B.DSK";
}

void TestJournal::roundTrip()
{
    QFETCH(QString, name);
    // The name goes into a folder, an archive path, a member and a piece. Nothing is created on
    // disk, so it need not be a name this file system takes.
    archive::Journal journal = sample(m_tempdir + name + "/");
    journal.copies[0].copy.archivePath = "/msx/" + name + "/GAMES.LZH";
    journal.copies[1].copy.member = "SUB/" + name;
    journal.pieces[0].pieces[1] = m_tempdir + "1" + name;

    const QByteArray text = journal.toText();
    const auto lines = text.split('\n');
    QVERIFY(text.endsWith("end\r\n"));
    // Splitting at the line feed leaves a carriage return on each line and an empty string after
    // the last. A raw "A\nB" from a name would give a line ending in A and fail here.
    for (const QByteArray &line : lines)
        QVERIFY2(line.isEmpty() || line.endsWith('\r'), line.constData());
    QVERIFY2(text.contains("  archive /msx/"), text.constData());

    const auto read = archive::Journal::fromText(text);
    QVERIFY(read);
    compareJournals(*read, journal);
}

// A journal is only read when it is whole; a text cut short or changed by hand is no journal.
void TestJournal::incompleteTextIsNoJournal_data()
{
    const QByteArray whole = sample("/tmp/x/").toText();
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    // Takes off exactly the five bytes of "end\r\n": all other lines are whole, and only the
    // missing last line tells that the text was cut.
    QTest::newRow("cut before the end") << whole.left(whole.size() - 5);
    QTest::newRow("cut in the middle") << whole.left(whole.size() / 2);
    QTest::newRow("another file") << QByteArray("pid 1\r\nstarted 2\r\nend\r\n");
    QTest::newRow("bad escape") << QByteArray(whole).replace("DISK.DSK", "DI\\qSK.DSK");
    // The staged path also follows from the copy's folder and member, so a line that disagrees
    // with them makes the journal invalid.
    QTest::newRow("staged path not the copy's") << QByteArray(whole).replace("staged /tmp/x/DISK.DSK", "staged /etc");
    QTest::newRow("pieces without pieces") << QByteArray(whole).replace("  piece ", "  xpiece ");
    QTest::newRow("text after the end") << whole + "copy\r\n";
}

void TestJournal::incompleteTextIsNoJournal()
{
    QFETCH(QByteArray, text);
    QVERIFY(!archive::Journal::fromText(text));
}

// The journal is replaced whole at each record, never left half written, and goes once nothing is out.
void TestJournal::writtenInPlace()
{
    archive::LaunchJournal journal(m_tempdir);
    const qint64 pid = QCoreApplication::applicationPid();
    QCOMPARE(journal.path(), m_tempdir + archive::journalFileName(pid, archive::processStartTime(pid)));
    QVERIFY(archive::processStartTime(pid) != 0);

    const archive::Journal first = sample(m_tempdir);
    QVERIFY(journal.record(first.copies, first.pieces));
    // The journal is the only entry, so no temporary file stays behind after a record.
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList{QFileInfo(journal.path()).fileName()});
    auto read = archive::Journal::fromText(lzh::fileBytes(journal.path()));
    QVERIFY(read);
    // record() puts in the pid of this process, not the 4242 of the sample.
    QCOMPARE(read->pid, pid);
    QCOMPARE(read->copies.size(), size_t(2));

    // A record replaces the earlier one and does not add to it: the first copy and the pieces are
    // gone afterwards.
    QVERIFY(journal.record({first.copies[1]}, {}));
    read = archive::Journal::fromText(lzh::fileBytes(journal.path()));
    QVERIFY(read);
    QCOMPARE(read->copies.size(), size_t(1));
    QCOMPARE(read->copies[0].copy.member, QStringLiteral("SUB/DISK.DSK"));
    QVERIFY(read->pieces.empty());

    QVERIFY(journal.record(std::vector<archive::JournalCopy>{}, {}));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
    // Succeeds although the empty record has already deleted the file.
    QVERIFY(journal.remove());
}

// A journal is pending when its launcher is gone: the process ended, or its pid now belongs to a process
// that started at another time. A launcher still running keeps its journal to itself.
void TestJournal::pendingOnlyWhenLauncherGone()
{
    Sleeper sleeper;
    QVERIFY(sleeper.process.waitForStarted());
    const qint64 pid = sleeper.process.processId();
    const quint64 started = archive::processStartTime(pid);
    QVERIFY(started != 0);
    QVERIFY(archive::processRunning(pid, started));

    archive::Journal running = sample(m_tempdir);
    running.pid = pid;
    running.started = started;
    QVERIFY(archive::writeJournalFile(m_tempdir + archive::journalFileName(pid, started), running));

    archive::LaunchJournal mine(m_tempdir);
    QVERIFY(mine.record(sample(m_tempdir).copies, {}));

    archive::Journal reused = sample(m_tempdir);
    reused.pid = QCoreApplication::applicationPid();
    // This pid is running, but with a start time one off it stands for an earlier process that had
    // the same pid. The start time is in the file name too, so this file does not overwrite that
    // of `mine`.
    reused.started = archive::processStartTime(reused.pid) + 1;
    QVERIFY(archive::writeJournalFile(m_tempdir + archive::journalFileName(reused.pid, reused.started), reused));
    // Half a journal left by a launcher that died while writing it.
    QVERIFY(lzh::writeFile(m_tempdir + archive::journalFileName(7, 8) + ".new", "pinorun-journal 1\r\npid 7"));

    std::vector<archive::Journal> pending = archive::pendingJournals(m_tempdir);
    // The sleeper and this process both still run, so their journals are passed over.
    QCOMPARE(pending.size(), size_t(1));
    QCOMPARE(pending[0].started, reused.started);
    QCOMPARE(pending[0].file, m_tempdir + archive::journalFileName(reused.pid, reused.started));
    QVERIFY(!QFile::exists(m_tempdir + archive::journalFileName(7, 8) + ".new"));

    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // Until its parent has waited for it, a killed child keeps its pid as a zombie, so this must
    // come before processRunning() is asked.
    QVERIFY(sleeper.process.waitForFinished());
    QVERIFY(!archive::processRunning(pid, started));
    pending = archive::pendingJournals(m_tempdir);
    QCOMPARE(pending.size(), size_t(2));
    QStringList pids;
    for (const archive::Journal &journal : pending)
        pids << QString::number(journal.pid);
    // The order of the pending journals is not part of what is tested, so both lists are sorted
    // the same way.
    pids.sort();
    QStringList expected{QString::number(pid), QString::number(reused.pid)};
    expected.sort();
    QCOMPARE(pids, expected);
    for (const archive::Journal &journal : pending) {
        if (journal.pid == pid)
            compareJournals(journal, running);
    }
}

// Ownership is decided from the paths alone; none of these files exists.
void TestJournal::ownsItsFiles()
{
    const archive::Journal journal = sample(m_tempdir);
    QVERIFY(journal.owns(m_tempdir + "DISK.DSK"));
    QVERIFY(journal.owns(m_tempdir + "./sub/../DISK.DSK"));
    QVERIFY(journal.owns(m_tempdir + "stage-AbC123/SUB/DISK.DSK"));
    // The second copy has a folder of its own, so whatever lies in it is owned, not just the
    // member.
    QVERIFY(journal.owns(m_tempdir + "stage-AbC123/ANY.DSK"));
    QVERIFY(journal.owns(m_tempdir + "pieces-1/1DISK.DSK"));
    QVERIFY(!journal.owns(m_tempdir + "disk.dsk"));
    // The folder's name is only a prefix of this one; a comparison that ignored the slash would
    // take it as owned.
    QVERIFY(!journal.owns(m_tempdir + "stage-AbC1234/SUB/DISK.DSK"));
    QVERIFY(!journal.owns(m_tempdir + "0DISK.DSK"));
    QVERIFY(!journal.owns(m_tempdir));
}

// The pieces a split made are named with the image's size and their folder; a folder made for them is
// theirs.
void TestJournal::piecesOfASplit()
{
    const QString image = m_tempdir + "BIG.DSK";
    QVERIFY(lzh::writeFile(image, lzh::image(2 * 737280 + 1, 3)));
    DiskPieces split;
    split.split(image, m_tempdir);
    // The name of the first piece is taken, so the second split has to put its pieces into a new
    // folder.
    QVERIFY(lzh::writeFile(m_tempdir + "0SECOND.DSK", "taken"));
    const QString second = m_tempdir + "SECOND.DSK";
    // One byte more than a full piece, hence two pieces.
    QVERIFY(lzh::writeFile(second, lzh::image(737281, 4)));
    split.split(second, m_tempdir);

    const auto first = archive::JournalPieces::of(split, image, m_tempdir);
    QVERIFY(first);
    QCOMPARE(first->image, image);
    QCOMPARE(first->size, 2 * 737280 + 1);
    QCOMPARE(first->pieces, (QStringList{m_tempdir + "0BIG.DSK", m_tempdir + "1BIG.DSK", m_tempdir + "2BIG.DSK"}));
    QVERIFY(!first->ownFolder);
    const auto own = archive::JournalPieces::of(split, second, m_tempdir);
    QVERIFY(own);
    QVERIFY(own->ownFolder);
    QCOMPARE(own->pieces.size(), 2);
    QCOMPARE(QFileInfo(own->pieces[0]).absolutePath(), own->folder);
    // cleanPath drops the closing slash; without that the two would differ even for the same
    // folder.
    QVERIFY(own->folder != QDir::cleanPath(m_tempdir));
    QVERIFY(!archive::JournalPieces::of(split, m_tempdir + "NONE.DSK", m_tempdir));
}

void TestJournal::crcOfAFile()
{
    QVERIFY(lzh::writeFile(m_tempdir + "A", "123456789"));
    QCOMPARE(archive::fileCrc16(m_tempdir + "A"), std::optional<quint16>(0xbb3d)); // CRC-16/ARC check value
    // A file that cannot be read gives no value, which stays distinct from a checksum of 0.
    QVERIFY(!archive::fileCrc16(m_tempdir + "none"));
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
