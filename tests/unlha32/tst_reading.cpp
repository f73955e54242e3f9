// Listing and extraction through the archive library, loaded by name as the launcher loads it, checked
// against lhasa on the shared corpus of real archives; hostile archives and malformed commands.

#include "Lhasa.h"
#include "TestFiles.h"
#include "UnlhaLibrary.h"

#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Archives whose members liblhasa cannot decode: -lh2- and -lh3-, and LHARK's own variant of -lh7-.
// Extracting them must fail and leave no file.
const QStringList kUndecodable = {QStringLiteral("unlha32/lh2.lzh"), QStringLiteral("unlha32/lh3.lzh"),
                                  QStringLiteral("lhark04d/lh7.lzh"), QStringLiteral("lhark04d/lh7_long.lzh")};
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
    QCOMPARE(names, expectedLower);

    if (kTooLarge.contains(relative))
        return;
    QTemporaryDir ours;
    QTemporaryDir theirs;
    const QString dir = ours.path() + QLatin1Char('/');
    if (kUndecodable.contains(relative)) {
        for (const auto &m : members)
            QVERIFY2(m_lib.extract(archive, dir, m.name) != 0, m.name.constData());
        QCOMPARE(filesBelow(ours.path()), QStringList());
        return;
    }
    const bool wholeExtracted = Lhasa::extract(archive, theirs.path());
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QByteArray &name = members[i].name;
        // Absolute names are refused, whatever the archive (nothing may be written outside DIR).
        if (name.startsWith('/')) {
            QVERIFY2(m_lib.extract(archive, dir, name) != 0, name.constData());
            continue;
        }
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
    QTest::addColumn<int>("refused"); // members whose extraction must fail
    QTest::newRow("dotdot") << QStringLiteral("regression/dotdot.lzh") << 2;
    QTest::newRow("abspath") << QStringLiteral("regression/abspath.lzh") << 1;
    QTest::newRow("tascal abspath") << QStringLiteral("tascal_lha_051h/abspath.lzh") << 1;
    QTest::newRow("symlink2") << QStringLiteral("regression/symlink2.lzh") << 0;
    QTest::newRow("symlink3") << QStringLiteral("regression/symlink3.lzh") << 0;
}

void ReadingTest::hostileArchive()
{
    QFETCH(QString, relative);
    QFETCH(int, refused);
    const QString archive = corpus() + QLatin1Char('/') + relative;
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(dir));
    const QList<UnlhaLibrary::Member> members = m_lib.list(QFile::encodeName(archive));
    QVERIFY(!members.isEmpty());
    const QStringList absoluteTargets = {QStringLiteral("/tmp/absolute_path.txt"), QStringLiteral("/Mounted Volume")};
    QStringList existedBefore;
    for (const QString &t : absoluteTargets)
        if (QFileInfo::exists(t))
            existedBefore << t;

    int failures = 0;
    for (const auto &m : members)
        failures += m_lib.extract(archive, dir, m.name) != 0 ? 1 : 0;
    QCOMPARE(failures, refused);
    QCOMPARE(entriesOf(root.path()), QStringList{QStringLiteral("out")});
    for (const QString &t : absoluteTargets)
        if (!existedBefore.contains(t))
            QVERIFY2(!QFileInfo::exists(t), qPrintable(t));
    // Whatever was written lies inside DIR and is a plain file, never a link.
    for (const QString &f : filesBelow(dir))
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
