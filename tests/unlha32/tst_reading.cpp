// Listing and extraction through the archive library, loaded by name as the launcher loads it, checked
// against lhasa on the shared corpus of real archives; hostile archives and malformed commands.

#include "Lhasa.h"
#include "LzhBuilder.h"
#include "TestFiles.h"
#include "UnlhaLibrary.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Members stored by methods liblhasa cannot decode (-lh2-, -lh3-): not offered, and extracting them by name
// fails. LHARK's own variant of -lh7- passes for -lh7- until its data is decoded: listed, and its extraction
// fails. Neither may leave a file.
const QStringList kNotOffered = {QStringLiteral("unlha32/lh2.lzh"), QStringLiteral("unlha32/lh3.lzh")};
const QStringList kUndecodable = {QStringLiteral("lhark04d/lh7.lzh"), QStringLiteral("lhark04d/lh7_long.lzh")};
// 4.7 GB of zeros behind 64-bit sizes, which lhasa 0.3.1 does not read: listed, not extracted.
const QStringList kTooLarge = {QStringLiteral("morphos_lha_2717/h2_huge.lzh")};

// lhasa 0.3.1 stops listing at a level-0 folder entry with an empty name; these archives' members, as stored.
const QHash<QString, QByteArrayList> kListedBeyondLhasa = {
    {QStringLiteral("lha_unix114i/h0_subdir.lzh"), {"hello.txt"}},
    {QStringLiteral("lha_osk_201/h0_subdir.lzh"), {"hello.txt"}},
    {QStringLiteral("lha_amiga_122/lh0_dirs_bug.lzh"),
     {"MainDir/00_File.txt", "MainDir/01_Dir/File01.txt", "MainDir/03_Dir/File01.txt", "MainDir/04_File.txt"}},
};

// Members stored by classic Mac OS archivers carry a 128-byte MacBinary header, which lhasa removes and we keep.
bool isMacBinaryOf(const QByteArray &ours, const QByteArray &theirs)
{
    return ours.size() >= 128 + theirs.size() && ours[0] == '\0' && ours.mid(128, theirs.size()) == theirs;
}

QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    return files;
}

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contentOf(int index)
{
    return "content of member " + QByteArray::number(index) + "\r\n";
}

// -lh5- data of 257 blocks, each of 65535 copies of 256 bytes coded in no bits (one-symbol tables): 4.3 GB of
// output from 1.7 KB.
QByteArray lh5Bomb()
{
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](quint32 value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) {
                out.append(char(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    for (int block = 0; block < 257; ++block) {
        put(65535, 16); // codes in the block
        put(0, 5);      // the pre-table: one symbol
        put(0, 5);
        put(0, 9); // the code table: only "copy 256 bytes"
        put(509, 9);
        put(0, 4); // the position table: only distance 1
        put(0, 4);
    }
    put(0, 8 - count);
    return out;
}

// Runs f in a child process that dies after `seconds`; returns f's result (or 128 + the signal that ended the
// child) and the child's growth in peak memory, in KiB.
int inChild(const std::function<int()> &f, long *grownKib = nullptr, unsigned seconds = 20)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        alarm(seconds);
        struct rusage before
        {
        };
        getrusage(RUSAGE_SELF, &before);
        const int result = f();
        struct rusage after
        {
        };
        getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        _exit(write(channel[1], &grown, sizeof grown) == sizeof grown ? result : 99);
    }
    close(channel[1]);
    long grown = -1;
    if (read(channel[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    close(channel[0]);
    if (grownKib)
        *grownKib = grown;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

class ReadingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusArchive_data();
    void corpusArchive();
    void hostileArchive_data();
    void hostileArchive();
    void linkInDirIsNotFollowed();
    void truncatedMemberLeavesNoFile();
    void wrongCrcLeavesNoFile_data();
    void wrongCrcLeavesNoFile();
    void memberNames_data();
    void memberNames();
    void decompressionBombFailsAtOnce();
    void unreadableSources();
    void unopenable_data();
    void unopenable();
    void badCommand_data();
    void badCommand();
    void quotedWordsAndMissingSeparator();
    void fuzzRegressionCases();

private:
    UnlhaLibrary m_lib;
};

void ReadingTest::initTestCase()
{
    QVERIFY2(m_lib.load(), "libunlha32.so did not load by the name UNLHA32.DLL");
    QVERIFY(QDir(corpus()).exists());
}

void ReadingTest::corpusArchive_data()
{
    QTest::addColumn<QString>("relative");
    QDirIterator it(corpus(), QDir::Files, QDirIterator::Subdirectories);
    QStringList rows;
    while (it.hasNext()) {
        const QString rel = QDir(corpus()).relativeFilePath(it.next());
        if (!rel.startsWith(QLatin1String("regression/")) && !rel.endsWith(QLatin1String(".md")))
            rows << rel;
    }
    rows.sort();
    QVERIFY(rows.size() > 150);
    for (const QString &rel : rows)
        QTest::newRow(qPrintable(rel)) << rel;
}

void ReadingTest::corpusArchive()
{
    QFETCH(QString, relative);
    if (!Lhasa::available())
        QSKIP("lhasa is not installed");
    const QString archive = corpus() + QLatin1Char('/') + relative;
    bool opened = false;
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive), &opened);
    QVERIFY(opened);

    // Names as lhasa lists them; lhasa lower-cases names from DOS-like systems, ours keep the stored bytes.
    const QByteArrayList expected = kListedBeyondLhasa.value(relative, Lhasa::fileNames(archive));
    QByteArrayList names;
    for (const auto &m : members)
        names << m.name.toLower();
    QByteArrayList expectedLower;
    for (const auto &n : expected)
        expectedLower << n.toLower();
    QTemporaryDir ours;
    QTemporaryDir theirs;
    const QString dir = ours.path() + QLatin1Char('/');
    if (kNotOffered.contains(relative)) {
        QCOMPARE(names, QByteArrayList());
        QVERIFY(!expected.isEmpty());
        for (const auto &n : expected)
            QVERIFY2(m_lib.extract(archive, dir, n) != 0, n.constData());
        QCOMPARE(filesBelow(ours.path()), QStringList());
        return;
    }
    QCOMPARE(names, expectedLower);

    if (kTooLarge.contains(relative))
        return;
    if (kUndecodable.contains(relative)) {
        for (const auto &m : members)
            QVERIFY2(m_lib.extract(archive, dir, m.name) != 0, m.name.constData());
        QCOMPARE(filesBelow(ours.path()), QStringList());
        return;
    }
    const bool wholeExtracted = Lhasa::extract(archive, theirs.path());
    for (qsizetype i = 0; i < members.size(); ++i) {
        // A name with leading separators (LHMelt, MacLHA, Tascal) lands below DIR as lhasa puts it.
        const QByteArray &name = members[i].name;
        // Each member into a folder of its own: a member may be a file where another one's folder would be.
        QTemporaryDir own;
        QVERIFY2(m_lib.extract(archive, own.path(), name) == 0, name.constData());
        const QByteArray got = readFile(own.path() + QLatin1Char('/') + QFile::decodeName(name));
        QCOMPARE(quint64(got.size()), members[i].originalSize);
        if (kListedBeyondLhasa.contains(relative))
            continue; // lhasa extracts nothing past that entry; the library checked the CRC
        QTemporaryDir single;
        const QString lhasaDir = wholeExtracted ? theirs.path() : single.path();
        if (!wholeExtracted)
            QVERIFY(Lhasa::extract(archive, lhasaDir, expected[i]));
        const QByteArray want = readFile(lhasaDir + QLatin1Char('/') + QFile::decodeName(expected[i]));
        QVERIFY2(got == want || (relative.startsWith(QLatin1String("maclha_")) && isMacBinaryOf(got, want)),
                 name.constData());
    }
}

void ReadingTest::hostileArchive_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QByteArrayList>("refused"); // names that are not listed and whose extraction fails
    QTest::addColumn<QStringList>("written");    // what extracting every listed member writes below DIR
    QTest::newRow("dotdot") << QStringLiteral("regression/dotdot.lzh") << QByteArrayList{"../evil1.txt", "../evil2.txt"}
                            << QStringList();
    QTest::newRow("abspath") << QStringLiteral("regression/abspath.lzh") << QByteArrayList()
                             << QStringList{QStringLiteral("tmp/absolute_path.txt")};
    QTest::newRow("tascal abspath") << QStringLiteral("tascal_lha_051h/abspath.lzh") << QByteArrayList()
                                    << QStringList{QStringLiteral("Mounted Volume/subdir/subdir2/hello.txt")};
    QTest::newRow("symlink2") << QStringLiteral("regression/symlink2.lzh") << QByteArrayList()
                              << QStringList{QStringLiteral("etc/passwd")};
    QTest::newRow("symlink3") << QStringLiteral("regression/symlink3.lzh") << QByteArrayList()
                              << QStringList{QStringLiteral("etc/passwd")};
}

void ReadingTest::hostileArchive()
{
    QFETCH(QString, relative);
    QFETCH(QByteArrayList, refused);
    QFETCH(QStringList, written);
    const QString archive = corpus() + QLatin1Char('/') + relative;
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(dir));
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive));
    const QStringList absoluteTargets = {QStringLiteral("/tmp/absolute_path.txt"), QStringLiteral("/Mounted Volume")};
    QStringList existedBefore;
    for (const QString &t : absoluteTargets)
        if (QFileInfo::exists(t))
            existedBefore << t;

    // Every member listed can be extracted; the refused ones are neither listed nor extracted.
    for (const auto &m : members) {
        QVERIFY2(!refused.contains(m.name), m.name.constData());
        QVERIFY2(m_lib.extract(archive, dir, m.name) == 0, m.name.constData());
    }
    for (const QByteArray &name : refused)
        QVERIFY2(m_lib.extract(archive, dir, name) != 0, name.constData());
    QCOMPARE(entriesOf(root.path()), QStringList{QStringLiteral("out")});
    for (const QString &t : absoluteTargets)
        if (!existedBefore.contains(t))
            QVERIFY2(!QFileInfo::exists(t), qPrintable(t));
    QStringList files = filesBelow(dir);
    files.sort();
    QCOMPARE(files, written);
    // Whatever was written lies inside DIR and is a plain file, never a link.
    for (const QString &f : files)
        QVERIFY(!QFileInfo(dir + f).isSymLink());
}

void ReadingTest::linkInDirIsNotFollowed()
{
    // DIR already holds a link "etc" to a folder outside it: extracting etc/passwd must not write through it.
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/out/");
    const QString victim = root.path() + QStringLiteral("/victim");
    QVERIFY(QDir().mkpath(dir) && QDir().mkpath(victim));
    QVERIFY(QFile::link(victim, dir + QStringLiteral("etc")));
    const QString archive = corpus() + QStringLiteral("/regression/symlink2.lzh");
    QVERIFY(m_lib.extract(archive, dir, "etc/passwd") != 0);
    QCOMPARE(entriesOf(victim), QStringList());

    // A link in the file's own place is replaced, not written through.
    const QString unixsep = corpus() + QStringLiteral("/regression/multiple.lzh");
    const QString outsideFile = root.path() + QStringLiteral("/outside.txt");
    QVERIFY(QFile(outsideFile).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(outsideFile, dir + QStringLiteral("file1.txt")));
    QCOMPARE(m_lib.extract(unixsep, dir, "file1.txt"), 0);
    QVERIFY(!QFileInfo(dir + QStringLiteral("file1.txt")).isSymLink());
    QCOMPARE(QFileInfo(outsideFile).size(), 0);
}

void ReadingTest::truncatedMemberLeavesNoFile()
{
    const QString archive = corpus() + QStringLiteral("/regression/truncated.lzh");
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive));
    QCOMPARE(members.size(), 1);
    QTemporaryDir dir;
    QVERIFY(m_lib.extract(archive, dir.path() + QLatin1Char('/'), members[0].name) != 0);
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void ReadingTest::wrongCrcLeavesNoFile_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArray>("name");
    // A real -lh5- archive (header level 1) whose data CRC is one bit off, the header's byte sum made right again.
    QByteArray lh5 = readFile(corpus() + QStringLiteral("/lha213/lh5.lzh"));
    QVERIFY(lh5.size() > 64 && lh5[20] == 1);
    const int crcAt = 22 + quint8(lh5[21]);
    lh5[crcAt] = char(lh5[crcAt] ^ 0x10);
    quint8 sum = 0;
    for (int i = 2; i < 2 + quint8(lh5[0]); ++i)
        sum = quint8(sum + quint8(lh5[i]));
    lh5[1] = char(sum);
    QTest::newRow("lh5") << lh5 << QByteArray("GPL-2");
    // A stored member of 100 KB (read in several pieces) whose CRC is one bit off.
    QByteArray content;
    for (int i = 0; content.size() < 100000; ++i)
        content += QByteArray::number(i * 7919) + ' ';
    LzhBuilder stored(2);
    stored.addCoded("STORED.TXT", "-lh0-", content, quint64(content.size()), LzhBuilder::crc16(content) ^ 0x0100);
    QTest::newRow("lh0") << stored.archive() << QByteArray("STORED.TXT");
}

void ReadingTest::wrongCrcLeavesNoFile()
{
    QFETCH(QByteArray, archive);
    QFETCH(QByteArray, name);
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/bad.lzh");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(archive) == archive.size());
    f.close();
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(path));
    QCOMPARE(members.size(), 1);
    QCOMPARE(members[0].name, name);
    const QString dir = tmp.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(m_lib.extract(path, dir, name) != 0);
    QCOMPARE(entriesOf(dir), QStringList());
}

void ReadingTest::memberNames_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArrayList>("stored"); // member i holds contentOf(i)
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArrayList>("listed");
    QTest::addColumn<QByteArray>("request"); // the name given to `e`
    QTest::addColumn<QString>("written");    // the file it writes below DIR; empty: `e` fails
    QTest::addColumn<int>("from");           // the member whose content it holds

    // Windows-31J: ヒ 83 71, ゲ 83 51 (the second bytes are 'q' and 'Q'); ア 83 41, ヂ 83 61 ('A', 'a'); ー 81 5B.
    const QByteArray hiimu("\x83\x71\x81\x5b\x83\x80.DSK");
    const QByteArray geemu("\x83\x51\x81\x5b\x83\x80.DSK");
    const QByteArray a("\x83\x41.DSK");
    const QByteArray di("\x83\x61.DSK");
    const QByteArray all("*.*");
    const QByteArray folders = QByteArray(200, 'D') + '/' + QByteArray(200, 'E') + '/';
    const QByteArray longest = folders + QByteArray(512 - folders.size(), 'F');
    const QByteArray tooLong = longest + 'F';

    for (int level : {0, 1, 2})
        QTest::addRow("leading separator, level %d", level)
            << level << QByteArrayList{"/GAMES/A.DSK"} << all << QByteArrayList{"/GAMES/A.DSK"}
            << QByteArray("/GAMES/A.DSK") << QStringLiteral("GAMES/A.DSK") << 0;
    QTest::newRow("two leading separators") << 2 << QByteArrayList{"//A.DSK"} << all << QByteArrayList{"//A.DSK"}
                                            << QByteArray("//A.DSK") << QStringLiteral("A.DSK") << 0;
    QTest::newRow("drive letter") << 0 << QByteArrayList{"C:/A.DSK"} << all << QByteArrayList()
                                  << QByteArray("C:/A.DSK") << QString() << 0;
    QTest::newRow("dotdot after a separator")
        << 2 << QByteArrayList{"/../A.DSK"} << all << QByteArrayList() << QByteArray("/../A.DSK") << QString() << 0;
    QTest::newRow("one name twice: the last")
        << 1 << QByteArrayList{"A.DSK", "B.DSK", "A.DSK"} << all << QByteArrayList{"B.DSK", "A.DSK"}
        << QByteArray("A.DSK") << QStringLiteral("A.DSK") << 2;
    QTest::newRow("one name twice, asked in another case")
        << 2 << QByteArrayList{"A.DSK", "A.DSK", "B.DSK"} << all << QByteArrayList{"A.DSK", "B.DSK"}
        << QByteArray("a.dsk") << QStringLiteral("a.dsk") << 1;
    QTest::newRow("two cases: the exact one")
        << 0 << QByteArrayList{"A.DSK", "a.dsk"} << all << QByteArrayList{"A.DSK", "a.dsk"} << QByteArray("A.DSK")
        << QStringLiteral("A.DSK") << 0;
    QTest::newRow("single-byte letters fold")
        << 2 << QByteArrayList{hiimu} << all << QByteArrayList{hiimu} << QByteArray(hiimu).replace(".DSK", ".dsk")
        << QStringLiteral("ヒーム.dsk") << 0;
    QTest::newRow("second byte 'q' is no letter")
        << 2 << QByteArrayList{hiimu} << all << QByteArrayList{hiimu} << geemu << QString() << 0;
    QTest::newRow("second byte 'A' is no letter")
        << 0 << QByteArrayList{a} << all << QByteArrayList{a} << di << QString() << 0;
    QTest::newRow("pattern: double-byte characters exact")
        << 2 << QByteArrayList{hiimu} << geemu << QByteArrayList() << hiimu << QStringLiteral("ヒーム.DSK") << 0;
    QTest::newRow("pattern: '?' is one character")
        << 2 << QByteArrayList{hiimu, a} << QByteArray("?\x81\x5b?.dsk") << QByteArrayList{hiimu} << hiimu
        << QStringLiteral("ヒーム.DSK") << 0;
    // What is not Windows-31J keeps its bytes as private-use characters U+F0000 + byte (or + code), so the
    // file lies where the launcher's conversion of the listed name looks for it.
    const QString kept80 = QString::fromUcs4(U"\U000F0080", 1);
    const QString kept8540 = QString::fromUcs4(U"\U000F8540", 1);
    QTest::newRow("a byte that is no character")
        << 2 << QByteArrayList{"GAME\x80.DSK"} << all << QByteArrayList{"GAME\x80.DSK"} << QByteArray("GAME\x80.DSK")
        << (QStringLiteral("GAME") + kept80 + QStringLiteral(".DSK")) << 0;
    QTest::newRow("an undefined double-byte code beside a character")
        << 1 << QByteArrayList{"\x83\x51\x85\x40.DSK"} << all << QByteArrayList{"\x83\x51\x85\x40.DSK"}
        << QByteArray("\x83\x51\x85\x40.DSK") << (QStringLiteral("ゲ") + kept8540 + QStringLiteral(".DSK")) << 0;
    QTest::newRow("name as long as the record holds") << 2 << QByteArrayList{longest} << all << QByteArrayList{longest}
                                                      << longest << QString::fromLatin1(longest) << 0;
    QTest::newRow("name longer than the record holds")
        << 2 << QByteArrayList{tooLong, "B.DSK"} << all << QByteArrayList{"B.DSK"} << tooLong << QString() << 0;
}

void ReadingTest::memberNames()
{
    QFETCH(int, level);
    QFETCH(QByteArrayList, stored);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArrayList, listed);
    QFETCH(QByteArray, request);
    QFETCH(QString, written);
    QFETCH(int, from);
    LzhBuilder builder(level);
    for (qsizetype i = 0; i < stored.size(); ++i)
        builder.add(stored[i], contentOf(int(i)));
    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/a.lzh");
    QFile f(archive);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(builder.archive()) > 0);
    f.close();

    void *handle = m_lib.open(nullptr, QFile::encodeName(archive).constData(), 0);
    QVERIFY(handle);
    QByteArrayList names;
    unsigned char record[558];
    for (int r = m_lib.findFirst(handle, pattern.constData(), record); r == 0; r = m_lib.findNext(handle, record))
        names << QByteArray(reinterpret_cast<const char *>(record + 26));
    m_lib.close(handle);
    QCOMPARE(names, listed);

    const QString dir = tmp.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(dir));
    const int result = m_lib.extract(archive, dir, request);
    if (written.isEmpty()) {
        QVERIFY(result != 0);
        QCOMPARE(filesBelow(dir), QStringList());
        return;
    }
    QCOMPARE(result, 0);
    QCOMPARE(filesBelow(dir), QStringList{written});
    QCOMPARE(readFile(dir + written), contentOf(from));
}

void ReadingTest::decompressionBombFailsAtOnce()
{
    // 4.3 GB of output behind a header that states a 720 KB disk image: decoding stops at the stated size.
    LzhBuilder builder(1);
    const QByteArray bomb = lh5Bomb();
    QVERIFY(bomb.size() < 2000);
    builder.addCoded("DISK.DSK", "-lh5-", bomb, 737280, 0x1234);
    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/bomb.lzh");
    QFile f(archive);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(builder.archive()) > 0);
    f.close();
    const QString dir = tmp.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(dir));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_lib.extract(archive, dir, "DISK.DSK") != 0);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(filesBelow(dir), QStringList());
}

void ReadingTest::unreadableSources()
{
    // A FIFO (as the archive and as the file to write back) and sparse files of 2 TB: every call returns its
    // failure at once, through the C interface, without reading the file whole.
    QTemporaryDir tmp;
    const QByteArray fifo = QFile::encodeName(tmp.path() + QStringLiteral("/fifo.lzh"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    const QString dir = tmp.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(dir));
    QCOMPARE(mkfifo(QFile::encodeName(dir + QStringLiteral("A.DSK")).constData(), 0600), 0);

    constexpr qint64 kTwoTB = qint64(2) << 40;
    const QString zeros = tmp.path() + QStringLiteral("/zeros.lzh");
    const QString holed = tmp.path() + QStringLiteral("/holed.lzh");
    LzhBuilder builder(2);
    builder.add("A.DSK", contentOf(0));
    for (const QString &path : {zeros, holed}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (path == holed)
            f.write(builder.archive());
        QVERIFY(f.resize(kTwoTB));
    }
    const QString archive = tmp.path() + QStringLiteral("/a.lzh");
    QFile plain(archive);
    QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write(builder.archive()) > 0);
    plain.close();

    long grown = 0;
    const int result = inChild(
        [&]() -> int {
            if (m_lib.open(nullptr, fifo.constData(), 0))
                return 1;
            if (m_lib.extract(QFile::decodeName(fifo), dir, "A.DSK") == 0 ||
                m_lib.update(QFile::decodeName(fifo), dir, "A.DSK") == 0)
                return 2;
            if (m_lib.update(archive, dir, "A.DSK") == 0) // DIR's A.DSK is the FIFO
                return 3;
            if (m_lib.open(nullptr, QFile::encodeName(zeros).constData(), 0) ||
                m_lib.extract(zeros, dir, "A.DSK") == 0 || m_lib.update(zeros, dir, "A.DSK") == 0)
                return 4;
            // The archive's records come first: they are listed and extracted, and the rest is never read.
            const QString other = tmp.path() + QStringLiteral("/other/");
            if (m_lib.list(QFile::encodeName(holed)).size() != 1 || !QDir().mkpath(other) ||
                m_lib.extract(holed, other, "A.DSK") != 0 || readFile(other + QStringLiteral("A.DSK")) != contentOf(0))
                return 5;
            return 0;
        },
        &grown);
    QCOMPARE(result, 0);
    qInfo("peak memory grew by %ld KiB", grown);
    QVERIFY(grown < 64 * 1024);
}

void ReadingTest::unopenable_data()
{
    QTest::addColumn<QByteArray>("content"); // written to the file; "<missing>" and "<folder>" are special
    QTest::newRow("missing") << QByteArray("<missing>");
    QTest::newRow("folder") << QByteArray("<folder>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("This is not an archive.\r\n").repeated(40);
    QTest::newRow("end mark only") << QByteArray(1, '\0');
    QTest::newRow("method text without a header") << QByteArray("xx-lh5-xxxxxxxxxxxxxxxxxxxxxxxxxxxx");
}

void ReadingTest::unopenable()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.lzh");
    if (content == "<folder>") {
        QVERIFY(QDir().mkdir(path));
    } else if (content != "<missing>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QCOMPARE(m_lib.open(nullptr, QFile::encodeName(path).constData(), 0), nullptr);
}

void ReadingTest::badCommand_data()
{
    QTest::addColumn<QByteArray>("command"); // A = archive, D = folder, M = member
    QTest::newRow("unknown command") << QByteArray("x \"A\" \"D\" \"M\"");
    QTest::newRow("missing word") << QByteArray("e \"A\" \"D\"");
    QTest::newRow("extra word") << QByteArray("e \"A\" \"D\" \"M\" \"M\"");
    QTest::newRow("unknown member") << QByteArray("e \"A\" \"D\" \"nosuch.txt\"");
    QTest::newRow("folder entry") << QByteArray("e \"A\" \"D\" \"subdir/\"");
    QTest::newRow("switch on e") << QByteArray("e \"A\" \"D\" \"M\" -c1");
    QTest::newRow("f without -c1") << QByteArray("f \"A\" \"D\" \"M\"");
    QTest::newRow("f with another switch") << QByteArray("f \"A\" \"D\" \"M\" -c2");
    QTest::newRow("f of an unknown member") << QByteArray("f \"A\" \"D\" \"nosuch.txt\" -c1");
    QTest::newRow("unclosed quote") << QByteArray("e \"A\" \"D\" \"M");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("missing archive") << QByteArray("e \"A.missing\" \"D\" \"M\"");
    QTest::newRow("missing folder") << QByteArray("e \"A\" \"D/missing/\" \"M\"");
}

void ReadingTest::badCommand()
{
    QFETCH(QByteArray, command);
    QTemporaryDir tmp;
    const QString archive = tmp.path() + QStringLiteral("/a.lzh");
    QVERIFY(QFile::copy(corpus() + QStringLiteral("/explzh_723/h1_subdir.lzh"), archive));
    QFile::setPermissions(archive, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = readFile(archive);
    const QString dir = tmp.path() + QStringLiteral("/d");
    QVERIFY(QDir().mkdir(dir));
    command.replace("\"A", '"' + QFile::encodeName(archive));
    command.replace("\"D", '"' + QFile::encodeName(dir) + '/');
    command.replace("\"M", "\"subdir/subdir2/hello.txt");
    QVERIFY(m_lib.run(command) != 0);
    QCOMPARE(filesBelow(dir), QStringList());
    QCOMPARE(readFile(archive), before);
    QCOMPARE(entriesOf(tmp.path()), (QStringList{QStringLiteral("a.lzh"), QStringLiteral("d")}));
}

void ReadingTest::quotedWordsAndMissingSeparator()
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/with blanks");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/out dir")));
    const QString archive = folder + QStringLiteral("/my archive.lzh");
    QVERIFY(QFile::copy(corpus() + QStringLiteral("/regression/multiple.lzh"), archive));
    // DIR without its trailing separator still names the folder.
    QCOMPARE(m_lib.extract(archive, folder + QStringLiteral("/out dir"), "file2-1.txt"), 0);
    QCOMPARE(filesBelow(folder + QStringLiteral("/out dir")), QStringList{QStringLiteral("file2-1.txt")});
    // Unquoted words, split at blanks.
    const QString plainDir = tmp.path() + QStringLiteral("/plain");
    QVERIFY(QDir().mkdir(plainDir));
    QVERIFY(QFile::copy(archive, plainDir + QStringLiteral("/a.lzh")));
    QCOMPARE(m_lib.run("e  " + QFile::encodeName(plainDir) + "/a.lzh\t" + QFile::encodeName(plainDir) + "/ file3.txt"),
             0);
    QVERIFY(QFileInfo::exists(plainDir + QStringLiteral("/file3.txt")));
}

void ReadingTest::fuzzRegressionCases()
{
    // Hostile inputs the fuzzer generated (broken headers and data): each must open, list and extract (or
    // fail) without writing outside DIR; the sanitizers catch any memory fault.
    const QString cases = qEnvironmentVariable("PINORUN_SOURCE_DIR") + QStringLiteral("/tests/unlha32/fuzz-cases");
    const QStringList files = QDir(cases).entryList(QDir::Files);
    if (files.isEmpty())
        QSKIP("no fuzz cases kept");
    for (const QString &file : files) {
        QTemporaryDir root;
        const QString dir = root.path() + QStringLiteral("/out/");
        QVERIFY(QDir().mkpath(dir));
        const QString archive = cases + QLatin1Char('/') + file;
        for (const auto &m : m_lib.list(QFile::encodeName(archive)))
            m_lib.extract(archive, dir, m.name);
        QCOMPARE(entriesOf(root.path()), QStringList{QStringLiteral("out")});
    }
}

QTEST_GUILESS_MAIN(ReadingTest)
#include "tst_reading.moc"
