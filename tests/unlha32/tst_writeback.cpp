// Write-back (`f ... -c1`) through the archive library loaded by name: round trips checked by lhasa, every
// other byte of the archive kept, the -lh5- encoder's output on hard inputs and as jlha reads it, and failures
// that must leave the original archive as it was.

#include "Lhasa.h"
#include "LzhBuilder.h"
#include "TestFiles.h"
#include "UnlhaLibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kKillWhenWriting = -2;

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<quint32> words((n + 3) / 4);
    random.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), n);
}

// Something like a disk image: a boot sector, text, a run of zeros, and some unpredictable bytes.
QByteArray diskLike(qsizetype n, quint32 seed)
{
    QByteArray out;
    out.append(randomBytes(512, seed));
    const QByteArray text = "10 PRINT \"HELLO, MSX\": GOTO 10\r\n20 SCREEN 1: COLOR 15,4,7\r\n";
    while (out.size() < n / 2)
        out.append(text).append(QByteArray::number(out.size()));
    out.append(QByteArray(n / 4, '\0'));
    QRandomGenerator random(seed);
    while (out.size() < n)
        out.append(char('A' + random.bounded(8)));
    return out.left(n);
}

// A patterned disk image: runs of distinct byte values, so every match is at distance 1 and the position table
// has a single symbol, whose codes take no bits; it ends in a long run, so the last code is such a match.
QByteArray runsImage(int variant)
{
    QByteArray out;
    int i = 0;
    for (;; ++i) {
        const int length = 4 + (i * 29 + variant * 11) % 37;
        if (out.size() + length >= 4096 - 64)
            break;
        out.append(length, char((i * 167 + variant) & 0xFF));
    }
    return out.append(4096 - out.size(), char((i * 167 + variant) & 0xFF));
}

// 32 KB of program text, one block's worth, then one byte: the last block holds a single literal, its tables
// in the one-symbol form and its one code of no bits.
QByteArray textThenOneByte(int variant)
{
    QByteArray out;
    for (int i = 0; out.size() < 32768; ++i) {
        const QByteArray value = QByteArray::number(i * (variant + 3) * 7919 % 1000);
        out += QByteArray::number(i * 10) + " PRINT \"" + value + "\"\r\n";
    }
    return out.left(32768) + '!';
}

// Runs a program in a folder; true when it exits with 0.
bool runIn(const QString &dir, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class WriteBackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void unchangedContentLeavesArchiveUntouched();
    void reencodedSizeStaysClose_data();
    void reencodedSizeStaysClose();
    void encoderInput_data();
    void encoderInput();
    void jlhaReadsWhatWeWrite_data();
    void jlhaReadsWhatWeWrite();
    void readOnlyFolder();
    void readOnlyArchive_data();
    void readOnlyArchive();
    void staleTemporariesOfOursGo();
    void oneNameTwiceWritesTheLast();
    void middleOfALargeArchive_data();
    void middleOfALargeArchive();
    void fileSystemFull();
    void killedMidway();
    void windows31jTexts_data();
    void windows31jTexts();

private:
    // Copies an archive (from the corpus, or given bytes) into a fresh folder; returns its path.
    QString place(const QTemporaryDir &dir, const QString &corpusPath, const QByteArray &bytes = {}) const;
    // Fork, run f in the child (after `prepare`), and return its exit status (or the signal).
    int updateInChild(const QString &archive, const QString &dir, const QByteArray &member, void (*prepare)(),
                      int killAfterMs = -1) const;

    UnlhaLibrary m_lib;
};

void WriteBackTest::initTestCase()
{
    QVERIFY2(m_lib.load(), "libunlha32.so did not load by the name UNLHA32.DLL");
}

QString WriteBackTest::place(const QTemporaryDir &dir, const QString &corpusPath, const QByteArray &bytes) const
{
    const QString path = dir.path() + QStringLiteral("/archive.lzh");
    const QByteArray data = corpusPath.isEmpty() ? bytes : readFile(corpus() + QLatin1Char('/') + corpusPath);
    return writeFile(path, data) ? path : QString();
}

void WriteBackTest::roundTrip_data()
{
    QTest::addColumn<QString>("corpusPath"); // empty: the archive is built here
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("target"); // index of the replaced member
    for (int level = 0; level <= 2; ++level) {
        for (int target : {0, 1, 2})
            QTest::addRow("built level %d, member %d", level, target) << QString() << level << target;
    }
    const QList<QPair<const char *, int>> corpusRows = {
        {"regression/multiple.lzh", 2},  {"regression/multiple.lzh", 4}, {"lha_unix114i/h0_lh5.lzh", 0},
        {"lha_unix114i/h1_lh5.lzh", 0},  {"lha_unix114i/h2_lh5.lzh", 0}, {"lha_os2_208/h3_lh5.lzh", 0},
        {"lhmelt_16536/h2_lh5.lzh", 0},  {"lha_osk_201/h2_lh5.lzh", 0},  {"explzh_723/h2_lh6.lzh", 0},
        {"explzh_723/h1_subdir.lzh", 0}, {"pmarc2/pm2.pma", 0},          {"lha_amiga_122/level2.lzh", 0},
        {"maclha_224/l1_lh5.lzh", 0},    {"unlha32/h2_lhx.lzh", 0},
    };
    for (const auto &[path, target] : corpusRows)
        QTest::addRow("%s, member %d", path, target) << QString::fromLatin1(path) << -1 << target;
}

void WriteBackTest::roundTrip()
{
    QFETCH(QString, corpusPath);
    QFETCH(int, level);
    QFETCH(int, target);
    if (!Lhasa::available())
        QSKIP("lhasa is not installed");
    QTemporaryDir tmp;
    QByteArray built;
    if (corpusPath.isEmpty()) {
        LzhBuilder builder(level);
        builder.add("README.TXT", "A short text member.\r\n");
        builder.add("GAMES/DISK1.DSK", diskLike(80000, 1));
        builder.add("TAPE.CAS", randomBytes(3000, 2));
        built = builder.archive();
    }
    const QString archive = place(tmp, corpusPath, built);
    QVERIFY(Lhasa::test(archive));
    const QByteArray before = readFile(archive);
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive));
    QVERIFY(target < members.size());
    const UnlhaLibrary::Member old = members[target];

    const QString dir = tmp.path() + QStringLiteral("/stage/");
    const QByteArray content = diskLike(120000, 7);
    QVERIFY(writeFile(dir + QFile::decodeName(old.name), content));
    QCOMPARE(m_lib.update(archive, dir, old.name), 0);

    const QByteArray after = readFile(archive);
    QVERIFY(Lhasa::test(archive));
    const QList<UnlhaLibrary::Member> now = m_lib.list(QFile::encodeName(archive));
    QCOMPARE(now.size(), members.size());
    for (qsizetype i = 0; i < now.size(); ++i)
        QCOMPARE(now[i].name, members[i].name);
    QCOMPARE(now[target].method, QByteArray("-lh5-"));

    // Every byte outside the member's record is as it was: leading bytes, other records, the end.
    QCOMPARE(after.left(qsizetype(old.offset)), before.left(qsizetype(old.offset)));
    QCOMPARE(after.mid(qsizetype(now[target].recordEnd)), before.mid(qsizetype(old.recordEnd)));

    // The member reads back as the new content, by the library and by lhasa.
    QTemporaryDir out;
    QCOMPARE(m_lib.extract(archive, out.path() + QLatin1Char('/'), old.name), 0);
    QCOMPARE(readFile(out.path() + QLatin1Char('/') + QFile::decodeName(old.name)), content);
    QTemporaryDir theirs;
    QVERIFY(Lhasa::extract(archive, theirs.path()));
    const QByteArray lhasaName = Lhasa::fileNames(archive).value(target);
    QCOMPARE(readFile(theirs.path() + QLatin1Char('/') + QFile::decodeName(lhasaName)), content);
}

void WriteBackTest::unchangedContentLeavesArchiveUntouched()
{
    QTemporaryDir tmp;
    const QString archive = place(tmp, QStringLiteral("lha213/lh5_long.lzh"));
    const QByteArray member = m_lib.list(QFile::encodeName(archive)).value(0).name;
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(QDir().mkpath(dir));
    QCOMPARE(m_lib.extract(archive, dir, member), 0);
    struct stat st1
    {
    };
    QCOMPARE(stat(QFile::encodeName(archive).constData(), &st1), 0);
    const QByteArray before = readFile(archive);
    QCOMPARE(m_lib.update(archive, dir, member), 0);
    struct stat st2
    {
    };
    QCOMPARE(stat(QFile::encodeName(archive).constData(), &st2), 0);
    QCOMPARE(st2.st_ino, st1.st_ino); // not rewritten: the same file
    QCOMPARE(readFile(archive), before);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("archive.lzh")});
}

void WriteBackTest::reencodedSizeStaysClose_data()
{
    // -lh5- archives from other encoders; our re-encoding of (nearly) the same content must not be larger
    // than theirs by more than a small margin.
    QTest::addColumn<QString>("corpusPath");
    for (const char *p : {"lha_unix114i/h0_lh5.lzh", "explzh_723/h2_lh5.lzh", "lhmelt_16536/h2_lh5.lzh",
                          "lha213/lh5_long.lzh", "lha255e/lh5.lzh"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void WriteBackTest::reencodedSizeStaysClose()
{
    QFETCH(QString, corpusPath);
    QTemporaryDir tmp;
    const QString archive = place(tmp, corpusPath);
    const qint64 originalSize = QFileInfo(archive).size();
    const UnlhaLibrary::Member m = m_lib.list(QFile::encodeName(archive)).value(0);
    QCOMPARE(m.method, QByteArray("-lh5-"));
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(QDir().mkpath(dir));
    QCOMPARE(m_lib.extract(archive, dir, m.name), 0);
    // Change one byte in the middle so that the member is written again.
    QByteArray content = readFile(dir + QFile::decodeName(m.name));
    content[content.size() / 2] = char(content[content.size() / 2] ^ 0x01);
    QVERIFY(writeFile(dir + QFile::decodeName(m.name), content));
    QCOMPARE(m_lib.update(archive, dir, m.name), 0);
    const qint64 newSize = QFileInfo(archive).size();
    qInfo("%s: %lld bytes before, %lld after", qPrintable(corpusPath), originalSize, newSize);
    QVERIFY2(newSize <= originalSize + originalSize / 100 + 8, qPrintable(QString::number(newSize)));
}

void WriteBackTest::encoderInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("method");
    QByteArray edge = randomBytes(8191, 3);
    edge += edge + edge; // repeats at the farthest distance the window reaches
    QByteArray nearEdge = randomBytes(8190, 4);
    nearEdge += nearEdge + randomBytes(5, 5) + nearEdge;
    QByteArray allBytes;
    for (int r = 0; r < 300; ++r)
        for (int b = 0; b < 256; ++b)
            allBytes.append(char((b * 7 + r) & 0xFF));
    QByteArray text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "Line " + QByteArray::number(i * 7919 % 1000) + ": the quick brown fox jumps over the lazy dog\r\n";
    QTest::newRow("empty") << QByteArray() << QByteArray("-lh0-");
    QTest::newRow("one byte") << QByteArray("x") << QByteArray("-lh0-");
    QTest::newRow("random") << randomBytes(50000, 6) << QByteArray("-lh0-");
    QTest::newRow("zeros, a 720 KB image") << QByteArray(737280, '\0') << QByteArray("-lh5-");
    QTest::newRow("one letter") << QByteArray(70000, 'a') << QByteArray("-lh5-");
    QTest::newRow("repeats at the window's far end") << edge << QByteArray("-lh5-");
    QTest::newRow("repeats near the window size") << nearEdge << QByteArray("-lh5-");
    QTest::newRow("every byte value") << allBytes << QByteArray("-lh5-");
    QTest::newRow("text of many blocks") << text << QByteArray("-lh5-");
    QTest::newRow("disk-like") << diskLike(300000, 8) << QByteArray("-lh5-");
}

void WriteBackTest::encoderInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, method);
    if (!Lhasa::available())
        QSKIP("lhasa is not installed");
    QTemporaryDir tmp;
    LzhBuilder builder(2);
    builder.add("IMAGE.DSK", "old");
    const QString archive = place(tmp, QString(), builder.archive());
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(writeFile(dir + QStringLiteral("IMAGE.DSK"), content));
    QCOMPARE(m_lib.update(archive, dir, "IMAGE.DSK"), 0);
    QCOMPARE(m_lib.list(QFile::encodeName(archive)).value(0).method, method);
    QVERIFY(Lhasa::test(archive));
    QTemporaryDir theirs;
    QVERIFY(Lhasa::extract(archive, theirs.path()));
    QCOMPARE(readFile(theirs.path() + QLatin1Char('/') + QFile::decodeName(Lhasa::fileNames(archive).value(0))),
             content);
}

void WriteBackTest::jlhaReadsWhatWeWrite_data()
{
    QTest::addColumn<int>("level"); // -1: the archive is made by jlha
    for (int level = 0; level <= 2; ++level)
        QTest::addRow("built level %d", level) << level;
    QTest::newRow("made by jlha") << -1;
}

void WriteBackTest::jlhaReadsWhatWeWrite()
{
    // jlha (Debian's jlha-utils, often installed as `lha`) needs at least one bit after the last code: when a
    // stream ends on a byte boundary with codes of no bits last, it stops short without an error (and its `t`
    // does not check the data CRC). The variants move where the streams end; a few end on a boundary.
    QFETCH(int, level);
    const QString jlha = QStandardPaths::findExecutable(QStringLiteral("jlha"));
    if (jlha.isEmpty())
        QSKIP("jlha is not installed");
    QList<QPair<QByteArray, QByteArray>> members; // name, new content
    for (int v = 0; v < 8; ++v) {
        members.append({"RUNS" + QByteArray::number(v) + ".DSK", runsImage(v)});
        members.append({"TEXT" + QByteArray::number(v) + ".BAS", textThenOneByte(v)});
    }
    members.append({"DISK.DSK", diskLike(50000, 15)});
    members.append({"LETTER.TXT", QByteArray(70000, 'a')});
    members.append({"RANDOM.CAS", randomBytes(3000, 16)});

    QTemporaryDir tmp;
    QString archive;
    if (level >= 0) {
        LzhBuilder builder(level);
        for (const auto &m : members)
            builder.add(m.first, "old");
        archive = place(tmp, QString(), builder.archive());
    } else {
        const QString made = tmp.path() + QStringLiteral("/made");
        QStringList arguments{QStringLiteral("a"), tmp.path() + QStringLiteral("/archive.lzh")};
        for (const auto &m : members) {
            QVERIFY(writeFile(made + QLatin1Char('/') + QString::fromLatin1(m.first), "old"));
            arguments << QString::fromLatin1(m.first);
        }
        QVERIFY(runIn(made, jlha, arguments));
        archive = tmp.path() + QStringLiteral("/archive.lzh");
    }
    QCOMPARE(m_lib.list(QFile::encodeName(archive)).size(), members.size());
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    for (const auto &m : members) {
        QVERIFY(writeFile(dir + QString::fromLatin1(m.first), m.second));
        QCOMPARE(m_lib.update(archive, dir, m.first), 0);
    }

    const QString out = tmp.path() + QStringLiteral("/jlha");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(runIn(out, jlha, {QStringLiteral("x"), archive}));
    for (const auto &m : members) {
        const QByteArray got = readFile(out + QLatin1Char('/') + QString::fromLatin1(m.first));
        QVERIFY2(got == m.second, qPrintable(QStringLiteral("%1: %2 of %3 bytes as jlha reads it")
                                                 .arg(QString::fromLatin1(m.first))
                                                 .arg(got.size())
                                                 .arg(m.second.size())));
    }
}

int WriteBackTest::updateInChild(const QString &archive, const QString &dir, const QByteArray &member,
                                 void (*prepare)(), int killAfterMs) const
{
    const QByteArray command =
        "f \"" + QFile::encodeName(archive) + "\" \"" + QFile::encodeName(dir) + "\" \"" + member + "\" -c1";
    const pid_t pid = fork();
    if (pid == 0) {
        if (prepare)
            prepare();
        _exit(m_lib.unlha(nullptr, command.constData(), nullptr, 0) == 0 ? 0 : 1);
    }
    if (killAfterMs >= 0) {
        usleep(useconds_t(killAfterMs) * 1000);
        kill(pid, SIGKILL);
    } else if (killAfterMs == kKillWhenWriting) {
        // As soon as the child's temporary file stands beside the archive (or the child has ended).
        const QDir folder = QFileInfo(archive).absoluteDir();
        for (int i = 0; i < 120000 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
            if (!folder.entryList({QStringLiteral("*.unlha32-writing-*")}, QDir::Files | QDir::Hidden).isEmpty()) {
                kill(pid, SIGKILL);
                break;
            }
            usleep(500);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void WriteBackTest::readOnlyFolder()
{
    QTemporaryDir tmp;
    LzhBuilder builder(1);
    builder.add("A.DSK", diskLike(20000, 9));
    const QString folder = tmp.path() + QStringLiteral("/ro");
    QVERIFY(QDir().mkpath(folder));
    const QString archive = folder + QStringLiteral("/archive.lzh");
    QVERIFY(writeFile(archive, builder.archive()));
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(writeFile(dir + QStringLiteral("A.DSK"), diskLike(20000, 10)));
    // Readable by all, writable by no one; the child drops root's rights, which ignore permissions.
    for (const QString &p : {tmp.path(), dir, folder})
        QVERIFY(QFile::setPermissions(p, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                                             QFile::ReadGroup | QFile::ExeGroup));
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    QFile::setPermissions(dir + QStringLiteral("A.DSK"), QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup);
    const QByteArray before = readFile(archive);
    const int result = updateInChild(archive, dir, "A.DSK", [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
    });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(result != 3);
    QCOMPARE(result, 1);
    QCOMPARE(readFile(archive), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("archive.lzh")});
}

void WriteBackTest::readOnlyArchive_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("r--r--r--") << 0444;
    QTest::newRow("r--------") << 0400;
    QTest::newRow("r--rw-rw-") << 0466;
}

void WriteBackTest::readOnlyArchive()
{
    // The folder is writable, the archive is not (for its owner); this runs as root as well, whose rights would
    // allow the write.
    QFETCH(int, mode);
    QTemporaryDir tmp;
    LzhBuilder builder(1);
    builder.add("A.DSK", diskLike(20000, 9));
    const QString archive = place(tmp, QString(), builder.archive());
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(writeFile(dir + QStringLiteral("A.DSK"), diskLike(20000, 10)));
    QCOMPARE(chmod(QFile::encodeName(archive).constData(), mode_t(mode)), 0);
    const QByteArray before = readFile(archive);
    struct stat st1
    {
    };
    QCOMPARE(stat(QFile::encodeName(archive).constData(), &st1), 0);
    QVERIFY(m_lib.update(archive, dir, "A.DSK") != 0);
    struct stat st2
    {
    };
    QCOMPARE(stat(QFile::encodeName(archive).constData(), &st2), 0);
    QCOMPARE(st2.st_ino, st1.st_ino);
    QCOMPARE(int(st2.st_mode & 07777), mode);
    QCOMPARE(readFile(archive), before);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("archive.lzh")});
}

void WriteBackTest::staleTemporariesOfOursGo()
{
    // Files a killed write-back or extraction left (their process is gone) are removed the next time that
    // archive is written back, or that member extracted into that folder; every other file stays.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    QVERIFY(dead > 0);
    waitpid(dead, nullptr, 0);
    const QString gone = QString::number(dead);
    const QString alive = QString::number(getppid());

    QTemporaryDir tmp;
    LzhBuilder builder(2);
    builder.add("A.DSK", diskLike(20000, 1));
    const QString archive = place(tmp, QString(), builder.archive());
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(QDir().mkpath(dir));
    const QStringList staleBeside = {QStringLiteral("archive.lzh.unlha32-writing-%1-a1b2c3d4.tmp").arg(gone)};
    const QStringList keptBeside = {
        QStringLiteral("archive.lzh.unlha32-writing-%1-a1b2c3d4.tmp").arg(alive), // its process runs
        QStringLiteral("other.lzh.unlha32-writing-%1-a1b2c3d4.tmp").arg(gone),    // another archive's
        QStringLiteral("archive.lzh.unlha32-writing-%1-a1b2c3d4.bak").arg(gone),  // not a name of ours
        QStringLiteral("archive.lzh.unlha32-writing-x%1-a1b2c3d4.tmp").arg(gone),
    };
    const QStringList staleInDir = {QStringLiteral("A.DSK.unlha32-extracting-%1-zz00zz00.tmp").arg(gone)};
    const QStringList keptInDir = {QStringLiteral("A.DSK.unlha32-extracting-%1-zz00zz00.tmp").arg(alive),
                                   QStringLiteral("B.DSK.unlha32-extracting-%1-zz00zz00.tmp").arg(gone)};
    for (const QString &name : staleBeside + keptBeside)
        QVERIFY(writeFile(tmp.path() + QLatin1Char('/') + name, "partial"));
    for (const QString &name : staleInDir + keptInDir)
        QVERIFY(writeFile(dir + name, "partial"));

    QCOMPARE(m_lib.extract(archive, dir, "A.DSK"), 0);
    QStringList inDir = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QStringList expectedInDir = keptInDir + QStringList{QStringLiteral("A.DSK")};
    inDir.sort();
    expectedInDir.sort();
    QCOMPARE(inDir, expectedInDir);

    QVERIFY(writeFile(dir + QStringLiteral("A.DSK"), diskLike(20000, 2)));
    QCOMPARE(m_lib.update(archive, dir, "A.DSK"), 0);
    QStringList beside = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList expectedBeside = keptBeside + QStringList{QStringLiteral("archive.lzh")};
    beside.sort();
    expectedBeside.sort();
    QCOMPARE(beside, expectedBeside);
}

void WriteBackTest::oneNameTwiceWritesTheLast()
{
    // A later member replaces an earlier one of the same name, for lhasa as for us: the last one is written
    // back, the first stays byte for byte.
    QTemporaryDir tmp;
    LzhBuilder builder(1);
    builder.add("A.DSK", diskLike(20000, 1));
    builder.add("B.DSK", diskLike(20000, 2));
    builder.add("A.DSK", diskLike(20000, 3));
    const QString archive = place(tmp, QString(), builder.archive());
    const QByteArray before = readFile(archive);
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive));
    QCOMPARE(members.size(), 2);
    QCOMPARE(members[1].name, QByteArray("A.DSK"));
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(QDir().mkpath(dir));
    QCOMPARE(m_lib.extract(archive, dir, "A.DSK"), 0);
    QCOMPARE(readFile(dir + QStringLiteral("A.DSK")), diskLike(20000, 3));
    const QByteArray content = diskLike(20000, 4);
    QVERIFY(writeFile(dir + QStringLiteral("A.DSK"), content));
    QCOMPARE(m_lib.update(archive, dir, "A.DSK"), 0);
    QCOMPARE(readFile(archive).left(qsizetype(members[1].offset)), before.left(qsizetype(members[1].offset)));
    QTemporaryDir out;
    QCOMPARE(m_lib.extract(archive, out.path(), "A.DSK"), 0);
    QCOMPARE(readFile(out.path() + QStringLiteral("/A.DSK")), content);
    if (!Lhasa::available())
        return;
    QTemporaryDir theirs;
    QVERIFY(Lhasa::extract(archive, theirs.path()));
    QCOMPARE(readFile(theirs.path() + QStringLiteral("/a.dsk")), content);
}

void WriteBackTest::middleOfALargeArchive_data()
{
    QTest::addColumn<int>("level");
    for (int level : {0, 1, 2})
        QTest::addRow("level %d", level) << level;
}

void WriteBackTest::middleOfALargeArchive()
{
    // 24 MB of stored members around the one written back: every other record stays byte for byte.
    QFETCH(int, level);
    QTemporaryDir tmp;
    LzhBuilder builder(level);
    constexpr int kMembers = 25;
    constexpr int kTarget = 12;
    for (int i = 0; i < kMembers; ++i)
        builder.add("DISK" + QByteArray::number(i) + ".DSK",
                    i == kTarget ? diskLike(737280, 30) : randomBytes(1 << 20, quint32(i)));
    const QString archive = place(tmp, QString(), builder.archive());
    const QByteArray before = readFile(archive);
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive));
    QCOMPARE(members.size(), kMembers);
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    const QByteArray content = diskLike(737280, 31);
    QVERIFY(writeFile(dir + QStringLiteral("DISK12.DSK"), content));
    QCOMPARE(m_lib.update(archive, dir, "DISK12.DSK"), 0);

    const QByteArray after = readFile(archive);
    const QList<UnlhaLibrary::Member> now = m_lib.list(QFile::encodeName(archive));
    QCOMPARE(now.size(), kMembers);
    const qint64 shift = qint64(now[kTarget].recordEnd) - qint64(members[kTarget].recordEnd);
    for (int i = 0; i < kMembers; ++i) {
        if (i == kTarget)
            continue;
        const qint64 at = qint64(members[i].offset);
        const qint64 size = qint64(members[i].recordEnd) - at;
        QCOMPARE(qint64(now[i].offset), i < kTarget ? at : at + shift);
        QVERIFY2(after.mid(qsizetype(now[i].offset), size) == before.mid(at, size), qPrintable(QString::number(i)));
    }
    QCOMPARE(after.mid(qsizetype(now.last().recordEnd)), before.mid(qsizetype(members.last().recordEnd)));
    QTemporaryDir out;
    QCOMPARE(m_lib.extract(archive, out.path(), "DISK12.DSK"), 0);
    QCOMPARE(readFile(out.path() + QStringLiteral("/DISK12.DSK")), content);
    if (Lhasa::available())
        QVERIFY(Lhasa::test(archive));
}

void WriteBackTest::fileSystemFull()
{
    // The child may write only a few bytes more than the archive holds: the new one does not fit.
    QTemporaryDir tmp;
    LzhBuilder builder(2);
    builder.add("A.DSK", QByteArray(40000, 'a'));
    builder.add("B.DSK", randomBytes(40000, 11));
    const QString archive = place(tmp, QString(), builder.archive());
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(writeFile(dir + QStringLiteral("A.DSK"), randomBytes(40000, 12)));
    const QByteArray before = readFile(archive);
    const int result = updateInChild(archive, dir, "A.DSK", [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit
        {
            50000, 50000
        };
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    QCOMPARE(result, 1);
    QCOMPARE(readFile(archive), before);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("archive.lzh")});
}

void WriteBackTest::killedMidway()
{
    if (!Lhasa::available())
        QSKIP("lhasa is not installed");
    QTemporaryDir tmp;
    LzhBuilder builder(2);
    builder.add("FIRST.TXT", "first\r\n");
    builder.add("BIG.DSK", diskLike(1500000, 13));
    builder.add("LAST.DSK", randomBytes(8 << 20, 17));
    const QByteArray original = builder.archive();
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    const QByteArray content = diskLike(1500000, 14);
    QVERIFY(writeFile(dir + QStringLiteral("BIG.DSK"), content));
    int untouched = 0;
    int replaced = 0;
    int leftovers = 0;
    // The last run is not killed: it must complete.
    for (int delay : {0, 5, 20, 60, 150, 400, 1000, kKillWhenWriting, kKillWhenWriting, -1}) {
        const QString archive = place(tmp, QString(), original);
        const int result = updateInChild(archive, dir, "BIG.DSK", nullptr, delay);
        const QByteArray now = readFile(archive);
        // A killed run may leave its temporary file; the next write-back of that archive removes it.
        const QStringList files = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
        leftovers += files.size() > 1 ? 1 : 0;
        QVERIFY(writeFile(dir + QStringLiteral("FIRST.TXT"), "first, changed\r\n"));
        QCOMPARE(updateInChild(archive, dir, "FIRST.TXT", nullptr), 0);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("archive.lzh")});
        if (now == original) {
            ++untouched;
            continue;
        }
        // Only a complete, verified archive may have taken the original's place.
        QCOMPARE(result == 0 || result == 128 + SIGKILL, true);
        QVERIFY(Lhasa::test(archive));
        QTemporaryDir out;
        QCOMPARE(m_lib.extract(archive, out.path(), "BIG.DSK"), 0);
        QCOMPARE(readFile(out.path() + QStringLiteral("/BIG.DSK")), content);
        ++replaced;
    }
    qInfo("killed runs: %d left the original, %d completed, %d left a file of ours", untouched, replaced, leftovers);
    QVERIFY(untouched > 0);
    QVERIFY(replaced > 0);
    QVERIFY(leftovers > 0);
}

void WriteBackTest::windows31jTexts_data()
{
    QTest::addColumn<int>("level");
    for (int level : {0, 1, 2})
        QTest::addRow("level %d", level) << level;
}

// The archive's path, DIR and the member's name come as Windows-31J bytes (a launcher's commands); the files
// they name are the file system's own, in its encoding. The name's second character has 0x5C as its second
// byte, which is no separator.
void WriteBackTest::windows31jTexts()
{
    QFETCH(int, level);
    QStringEncoder toWindows31J("Shift_JIS");
    const auto w31j = [&toWindows31J](const QString &text) { return QByteArray(toWindows31J.encode(text)); };
    const QString name = QStringLiteral("ゲーム/表計算.DSK");
    const QByteArray content = diskLike(30000, 11);
    LzhBuilder builder(level);
    builder.add("README.TXT", "text\r\n");
    builder.add(w31j(name), content);

    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/書庫/ゲーム集.LZH");
    QVERIFY(writeFile(archive, builder.archive()));
    const QString dir = tmp.path() + QStringLiteral("/一時/");
    QVERIFY(QDir().mkpath(dir));
    const auto command = [&](const char *verb, const QString &into, const char *tail) {
        return QByteArray(verb) + " \"" + w31j(archive) + "\" \"" + w31j(into) + "\" \"" + w31j(name) + "\"" + tail;
    };

    bool opened = false;
    const QList<UnlhaLibrary::Member> members = m_lib.list(w31j(archive), &opened);
    QVERIFY(opened);
    QCOMPARE(members.size(), 2);
    QCOMPARE(members[1].name, w31j(name));

    QCOMPARE(m_lib.run(command("e", dir, "")), 0);
    QCOMPARE(readFile(dir + name), content);
    const QByteArray changed = diskLike(30000, 12);
    QVERIFY(writeFile(dir + name, changed));
    QCOMPARE(m_lib.run(command("f", dir, " -c1")), 0);

    const QString again = tmp.path() + QStringLiteral("/再/");
    QVERIFY(QDir().mkpath(again));
    QCOMPARE(m_lib.run(command("e", again, "")), 0);
    QCOMPARE(readFile(again + name), changed);
    QCOMPARE(m_lib.list(w31j(archive)).value(1).name, w31j(name));
}

QTEST_GUILESS_MAIN(WriteBackTest)
#include "tst_writeback.moc"
