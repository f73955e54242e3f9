// Listing and extracting ZIP members: archives made by Info-ZIP's zip and Python's zipfile, hostile names and
// sizes, and the archives that are refused.
#include "archive/zip/ZipArchive.h"

#include <QtTest>

#include <sys/stat.h>

using namespace archive;

class ZipTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recognisedByContent_data();
    void recognisedByContent();
    void listing_data();
    void listing();
    void extract_data();
    void extract();
    void hostileNamesAreNotOffered();
    void refused_data();
    void refused();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    // Every file below root, as paths relative to it.
    static QStringList filesBelow(const QString &root);

    QTemporaryDir m_fixtures;
    QTemporaryDir *m_work = nullptr;
    QString m_target;
};

void ZipTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    const QString script = qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py";
    QCOMPARE(QProcess::execute("python3", {script, "make", m_fixtures.path()}), 0);
}

void ZipTest::init()
{
    m_work = new QTemporaryDir;
    m_target = m_work->filePath("target");
    QVERIFY(QDir().mkpath(m_target));
}

void ZipTest::cleanup()
{
    delete m_work;
    m_work = nullptr;
}

QStringList ZipTest::filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

void ZipTest::recognisedByContent_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("nameAs");
    QTest::addColumn<bool>("zip");
    const QString lzh = qEnvironmentVariable("PINORUN_TESTDATA") + "/lzh/lha_unix114i/h1_lh5.lzh";
    QTest::newRow("zip named .LZH") << fixture("infozip.zip") << "GAMES.LZH" << true;
    QTest::newRow("zip without extension") << fixture("python.zip") << "GAMES" << true;
    QTest::newRow("last part of a split zip") << fixture("split.zip") << "S.ZIP" << true;
    QTest::newRow("lzh named .zip") << lzh << "GAMES.ZIP" << false;
    QTest::newRow("text named .zip") << fixture("text.zip") << "T.ZIP" << false;
    QTest::newRow("missing") << QString() << "NONE.ZIP" << false;
}

void ZipTest::recognisedByContent()
{
    QFETCH(QString, source);
    QFETCH(QString, nameAs);
    QFETCH(bool, zip);
    const QString path = m_work->filePath(nameAs);
    if (!source.isEmpty())
        QVERIFY(QFile::copy(source, path));
    QCOMPARE(zip::isZip(path), zip);
}

void ZipTest::listing_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<quint64>>("sizes");
    QTest::addColumn<QList<int>>("methods");
    QTest::addColumn<QByteArray>("firstRawName");
    QTest::newRow("Info-ZIP") << "infozip.zip" << QStringList{"README.TXT", "GAME.ROM", "DISKS/", "DISKS/GAME.DSK"}
                              << QList<quint64>{3300, 32768, 0, 737280} << QList<int>{8, 0, 0, 8}
                              << QByteArray("README.TXT");
    QTest::newRow("zipfile, Windows-31J and UTF-8")
        << "python.zip" << QStringList{"ソフト.DSK", "ディスク.DSK", "SUB/", "SUB/TAPE.CAS"}
        << QList<quint64>{368640, 65536, 0, 20000} << QList<int>{8, 0, 0, 8} << QByteArray("\x83\x5c\x83t\x83g.DSK");
}

void ZipTest::listing()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, names);
    QFETCH(QList<quint64>, sizes);
    QFETCH(QList<int>, methods);
    QFETCH(QByteArray, firstRawName);
    std::vector<zip::Entry> entries;
    QCOMPARE(zip::list(fixture(archive), entries), zip::Error::Ok);
    QStringList gotNames;
    QList<quint64> gotSizes;
    QList<int> gotMethods;
    for (const zip::Entry &e : entries) {
        gotNames << e.name;
        gotSizes << e.size;
        gotMethods << e.method;
        QCOMPARE(e.folder, e.name.endsWith('/'));
        QVERIFY(!e.encrypted);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotSizes, sizes);
    QCOMPARE(gotMethods, methods);
    QCOMPARE(entries.front().rawName, firstRawName);
}

void ZipTest::extract_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("index"); // the entry Python's zipfile reads for comparison
    QTest::newRow("deflated in a folder") << "infozip.zip"
                                          << "DISKS/GAME.DSK" << 3;
    QTest::newRow("stored") << "infozip.zip"
                            << "GAME.ROM" << 1;
    QTest::newRow("ASCII case ignored") << "infozip.zip"
                                        << "disks/Game.dsk" << 3;
    QTest::newRow("backslash between folders") << "infozip.zip"
                                               << "DISKS\\GAME.DSK" << 3;
    QTest::newRow("Windows-31J without the flag") << "python.zip"
                                                  << "ソフト.DSK" << 0;
    QTest::newRow("UTF-8 with the flag") << "python.zip"
                                         << "ディスク.DSK" << 1;
    QTest::newRow("Windows-31J, ASCII case ignored") << "python.zip"
                                                     << "ソフト.dsk" << 0;
}

void ZipTest::extract()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(int, index);
    QCOMPARE(zip::extract(fixture(archive), member, m_target + "/"), zip::Error::Ok);

    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "sys.stdout.buffer.write(z.read(z.infolist()[int(sys.argv[2])]))",
                             fixture(archive), QString::number(index)});
    QVERIFY(python.waitForFinished());
    const QString copy = m_target + "/" + member.replace('\\', '/');
    QFile got(copy);
    QVERIFY2(got.open(QIODevice::ReadOnly), qPrintable(copy));
    QCOMPARE(got.readAll(), python.readAllStandardOutput());
    QCOMPARE(filesBelow(m_target), QStringList{member});
    QCOMPARE(QFileInfo(copy).lastModified().date().year(), 2001);
}

void ZipTest::hostileNamesAreNotOffered()
{
    std::vector<zip::Entry> entries;
    QCOMPARE(zip::list(fixture("hostile.zip"), entries), zip::Error::Ok);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries.front().name, QString("ok.txt"));

    struct Case
    {
        QString member;
        zip::Error error;
    };
    const QList<Case> cases = {{"../evil.txt", zip::Error::UnsafeName},  {"/abs.txt", zip::Error::UnsafeName},
                               {"C:/drive.txt", zip::Error::UnsafeName}, {"a/../../up.txt", zip::Error::UnsafeName},
                               {"..\\back.txt", zip::Error::UnsafeName}, {"evil.txt", zip::Error::NoSuchMember},
                               {"abs.txt", zip::Error::NoSuchMember},    {"up.txt", zip::Error::NoSuchMember}};
    for (const Case &c : cases)
        QCOMPARE(zip::extract(fixture("hostile.zip"), c.member, m_target + "/"), c.error);
    QCOMPARE(zip::extract(fixture("hostile.zip"), "ok.txt", m_target + "/"), zip::Error::Ok);
    QCOMPARE(filesBelow(m_work->path()), QStringList{"target/ok.txt"});
}

void ZipTest::refused_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<zip::Error>("error");
    QTest::addColumn<bool>("listable");
    // 4 GB as a 32-bit size says "see the ZIP64 field", which is not there.
    QTest::newRow("claims 4 GB") << "claims4g.zip"
                                 << "M.DSK" << zip::Error::Damaged << false;
    QTest::newRow("claims 4 GB less a byte") << "claims4g-1.zip"
                                             << "M.DSK" << zip::Error::BadData << true;
    QTest::newRow("more data than stated") << "longer.zip"
                                           << "M.DSK" << zip::Error::BadData << true;
    QTest::newRow("less data than stated") << "shorter.zip"
                                           << "M.DSK" << zip::Error::BadData << true;
    QTest::newRow("CRC mismatch") << "badcrc.zip"
                                  << "M.DSK" << zip::Error::BadData << true;
    QTest::newRow("encrypted") << "encrypted.zip"
                               << "README.TXT" << zip::Error::Encrypted << true;
    QTest::newRow("last part of a split archive") << "split.zip"
                                                  << "BIG.BIN" << zip::Error::MultiPart << false;
    QTest::newRow("first part of a split archive") << "split.z01"
                                                   << "BIG.BIN" << zip::Error::MultiPart << false;
    QTest::newRow("ZIP64 of 4.5 GB") << "huge.zip"
                                     << "HUGE.DSK" << zip::Error::TooLarge << false;
    QTest::newRow("central directory damaged") << "damaged-signature.zip"
                                               << "GAME.ROM" << zip::Error::Damaged << false;
    QTest::newRow("central directory off the local header") << "damaged-offset.zip"
                                                            << "GAME.ROM" << zip::Error::Damaged << false;
    QTest::newRow("truncated") << "truncated.zip"
                               << "GAME.ROM" << zip::Error::Damaged << false;
    QTest::newRow("not a zip") << "text.zip"
                               << "X" << zip::Error::NotZip << false;
    QTest::newRow("missing") << "none.zip"
                             << "X" << zip::Error::CannotOpen << false;
    QTest::newRow("a folder") << "infozip.zip"
                              << "DISKS/" << zip::Error::UnsafeName << true;
    QTest::newRow("no such member") << "infozip.zip"
                                    << "GAME.DSK" << zip::Error::NoSuchMember << true;
}

void ZipTest::refused()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(zip::Error, error);
    QFETCH(bool, listable);
    std::vector<zip::Entry> entries;
    const zip::Error listed = zip::list(fixture(archive), entries);
    QCOMPARE(listed == zip::Error::Ok, listable);
    if (!listable)
        QCOMPARE(listed, error);
    QCOMPARE(zip::extract(fixture(archive), member, m_target + "/"), error);
    QCOMPARE(filesBelow(m_work->path()), QStringList());
    const bool ownMessage =
        error == zip::Error::Encrypted || error == zip::Error::MultiPart || error == zip::Error::TooLarge;
    QCOMPARE(!zip::message(error).isEmpty(), ownMessage);
}

QTEST_GUILESS_MAIN(ZipTest)
#include "tst_zip.moc"
