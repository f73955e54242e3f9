// ZIP archives as other archivers write them (libarchive's bsdtar, Info-ZIP to a pipe and with ZIP64 forced,
// padding after the end record, UTF-8 names without the flag): listed, extracted, changed and written back,
// then read by unzip, bsdtar and Python's zipfile, with every other member's local header, data and data
// descriptor byte for byte as before. Archives whose members share bytes are refused with nothing written.
#include "archive/StaleTemporaries.h"
#include "archive/zip/ZipArchive.h"
#include "platform/OwnTemporary.h"

#include <QtTest>

#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace archive;

class ZipInteropTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void namesAsTheirArchiverMeantThem();
    void symbolicLinksAreNotOffered();
    void overlappingMembersAreRefused();
    void notRegularFilesAreRefusedAtOnce_data();
    void notRegularFilesAreRefusedAtOnce();
    void failedWriteBackLeavesNothing();
    void staleTemporariesOfGoneWritersGo();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QString copyOf(const QString &name) const;
    QJsonArray inspect(const QString &archive) const;
    static QByteArray read(const QString &path);
    static int run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_fixtures;
    QTemporaryDir *m_work = nullptr;
    QString m_archives;
    QString m_stage;
};

void ZipInteropTest::initTestCase()
{
    for (const char *tool : {"bsdtar", "zip", "unzip"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is not installed (scripts/deps.sh)").arg(tool)));
    QVERIFY(m_fixtures.isValid());
    const QString script = qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py";
    QCOMPARE(QProcess::execute("python3", {script, "make", m_fixtures.path()}), 0);
}

void ZipInteropTest::init()
{
    m_work = new QTemporaryDir;
    m_archives = m_work->filePath("archives");
    m_stage = m_work->filePath("stage");
    QVERIFY(QDir().mkpath(m_archives) && QDir().mkpath(m_stage));
}

void ZipInteropTest::cleanup()
{
    delete m_work;
    m_work = nullptr;
}

QString ZipInteropTest::copyOf(const QString &name) const
{
    const QString path = m_archives + "/" + name;
    QFile::remove(path);
    return QFile::copy(fixture(name), path) ? path : QString();
}

QJsonArray ZipInteropTest::inspect(const QString &archive) const
{
    QProcess python;
    python.start("python3",
                 {qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py", "inspect", archive});
    python.waitForFinished();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("entries").toArray();
}

QByteArray ZipInteropTest::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int ZipInteropTest::run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        qWarning() << program << arguments << "did not finish";
        return -1;
    }
    if (p.exitCode() != 0)
        qWarning().noquote() << program << arguments.join(' ') << "said:" << p.readAll();
    return p.exitCode();
}

void ZipInteropTest::roundTrip_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("index");
    QTest::newRow("bsdtar, deflated, descriptors") << "bsdtar-deflate.zip"
                                                   << "GAME.DSK" << 1;
    QTest::newRow("bsdtar, stored, descriptors") << "bsdtar-store.zip"
                                                 << "GAME.DSK" << 1;
    QTest::newRow("bsdtar, the last member") << "bsdtar-deflate.zip"
                                             << "SAVE.DSK" << 2;
    QTest::newRow("Info-ZIP to a pipe") << "infozip-streamed.zip"
                                        << "GAME.DSK" << 1;
    QTest::newRow("Info-ZIP, the first member") << "infozip-streamed.zip"
                                                << "README.TXT" << 0;
    QTest::newRow("Info-ZIP, ZIP64 forced") << "infozip-zip64.zip"
                                            << "GAME.DSK" << 1;
    QTest::newRow("padding after the end record") << "trailing.zip"
                                                  << "SAVE.DSK" << 2;
}

void ZipInteropTest::roundTrip()
{
    QFETCH(QString, archive);
    QFETCH(QString, member);
    QFETCH(int, index);
    const QString path = copyOf(archive);
    const QByteArray old = read(path);
    const QJsonArray before = inspect(path);

    std::vector<zip::Entry> entries;
    QCOMPARE(zip::list(path, entries), zip::Error::Ok);
    QCOMPARE(qsizetype(entries.size()), before.size());
    QCOMPARE(entries[size_t(index)].name, member);
    QCOMPARE(zip::extract(path, member, m_stage + "/"), zip::Error::Ok);
    QFile staged(m_stage + "/" + member);
    QVERIFY(staged.open(QIODevice::ReadWrite));
    QByteArray changed = staged.readAll();
    changed.replace(100, 7, "CHANGED");
    changed.append("grown");
    QVERIFY(staged.seek(0) && staged.write(changed) == changed.size());
    staged.close();

    const zip::WriteBackResult result = zip::writeBack(path, member, staged.fileName());
    QCOMPARE(result.error, zip::Error::Ok);
    QVERIFY(result.rewritten);

    QCOMPARE(run("unzip", {"-tqq", path}), 0);
    QCOMPARE(run("bsdtar", {"-tf", path}), 0);
    QCOMPARE(run("python3", {qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py", "test", path}),
             0);
    if (!QStandardPaths::findExecutable("7z").isEmpty())
        QCOMPARE(run("7z", {"t", "-bd", path}), 0);
    QProcess unzip;
    unzip.start("unzip", {"-p", path, member});
    QVERIFY(unzip.waitForFinished());
    QVERIFY(unzip.readAllStandardOutput() == changed);

    const QJsonArray after = inspect(path);
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QJsonObject a = after[i].toObject();
        const QJsonObject b = before[i].toObject();
        QCOMPARE(a.value("name"), b.value("name"));
        if (i == index)
            continue;
        for (const char *key : {"local", "data", "descriptor", "crc", "time", "attr"})
            QVERIFY2(a.value(key) == b.value(key), qPrintable(QString("entry %1, %2").arg(i).arg(key)));
    }
    // Whatever followed the end record still does.
    if (archive == "trailing.zip")
        QVERIFY(read(path).endsWith(QByteArray(97, '\x1a')) && old.endsWith(QByteArray(97, '\x1a')));
    QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{archive});
}

void ZipInteropTest::namesAsTheirArchiverMeantThem()
{
    // UTF-8 bytes that are not Windows-31J, unflagged: UTF-8. Windows-31J bytes that happen to be valid
    // UTF-8 too stay Windows-31J; the stored bytes are what a write-back keeps.
    std::vector<zip::Entry> entries;
    QCOMPARE(zip::list(fixture("utf8-unflagged.zip"), entries), zip::Error::Ok);
    QCOMPARE(entries[0].name, QString::fromUtf8("ゲーム.DSK"));
    QCOMPARE(entries[0].rawName, QString::fromUtf8("ゲーム.DSK").toUtf8());
    QCOMPARE(zip::extract(fixture("utf8-unflagged.zip"), QString::fromUtf8("ゲーム.DSK"), m_stage + "/"),
             zip::Error::Ok);
    QVERIFY(QFileInfo::exists(m_stage + QString::fromUtf8("/ゲーム.DSK")));
    QCOMPARE(zip::list(fixture("python.zip"), entries), zip::Error::Ok);
    QCOMPARE(entries[0].name, QString::fromUtf8("ソフト.DSK"));
}

void ZipInteropTest::symbolicLinksAreNotOffered()
{
    std::vector<zip::Entry> entries;
    QCOMPARE(zip::list(fixture("link.zip"), entries), zip::Error::Ok);
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].name, QString("README.TXT"));
    QCOMPARE(zip::extract(fixture("link.zip"), "LINK.DSK", m_stage + "/"), zip::Error::NoSuchMember);
    QCOMPARE(QDir(m_stage).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void ZipInteropTest::overlappingMembersAreRefused()
{
    // Readers take the archive (7z and zipfile test it clean); writing INNER back would change OUTER.
    const QString path = copyOf("overlap.zip");
    const QByteArray old = read(path);
    std::vector<zip::Entry> entries;
    QCOMPARE(zip::list(path, entries), zip::Error::Ok);
    QCOMPARE(entries.size(), size_t(2));
    for (const QString member : {"INNER.DSK", "OUTER.DSK"}) {
        QCOMPARE(zip::extract(path, member, m_stage + "/"), zip::Error::Ok);
        QFile f(m_stage + "/" + member);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.write("CHANGED") == 7);
        f.close();
        QCOMPARE(zip::writeBack(path, member, f.fileName()).error, zip::Error::Overlapping);
        QVERIFY(read(path) == old);
        QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{"overlap.zip"});
    }
    QVERIFY(!zip::message(zip::Error::Overlapping).isEmpty());
}

void ZipInteropTest::notRegularFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("FIFO named .ZIP") << "X.ZIP";
    QTest::newRow("FIFO named .LZH") << "X.LZH";
}

void ZipInteropTest::notRegularFilesAreRefusedAtOnce()
{
    // Nothing writes into the FIFO: an open that waited for a writer would never return.
    QFETCH(QString, name);
    const QString fifo = m_archives + "/" + name;
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QElapsedTimer timer;
    timer.start();
    std::vector<zip::Entry> entries;
    QVERIFY(!zip::isZip(fifo));
    QCOMPARE(zip::list(fifo, entries), zip::Error::NotAFile);
    QCOMPARE(zip::extract(fifo, "A.DSK", m_stage + "/"), zip::Error::NotAFile);
    QFile file(m_stage + "/A.DSK");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    file.close();
    QCOMPARE(zip::writeBack(fifo, "A.DSK", file.fileName()).error, zip::Error::NotAFile);
    QCOMPARE(zip::list(m_archives, entries), zip::Error::NotAFile);
    QVERIFY(!zip::message(zip::Error::NotAFile).isEmpty());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

void ZipInteropTest::failedWriteBackLeavesNothing()
{
    // A file size limit below the new archive's size: the write fails (no SIGXFSZ ends the child), the old
    // archive stays and nothing of ours is left beside it.
    const QString path = copyOf("infozip-streamed.zip");
    const QByteArray old = read(path);
    QCOMPARE(zip::extract(path, "GAME.DSK", m_stage + "/"), zip::Error::Ok);
    {
        QFile f(m_stage + "/GAME.DSK");
        QVERIFY(f.open(QIODevice::Append) && f.write(QByteArray(300000, 'x')) == 300000);
    }
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const struct rlimit limit = {200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const zip::Error e = zip::writeBack(path, "GAME.DSK", m_stage + "/GAME.DSK").error;
        _exit(e == zip::Error::WriteFailed ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child was killed");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(read(path) == old);
    QCOMPARE(QDir(m_archives).entryList(QDir::Files | QDir::Hidden), QStringList{"infozip-streamed.zip"});
}

void ZipInteropTest::staleTemporariesOfGoneWritersGo()
{
    // Write-backs killed at several moments leave their temporary file; the next launcher's look at the
    // folder removes those of gone processes, ZIP and LZH alike, and nothing else.
    const QString path = copyOf("big.zip");
    QCOMPARE(zip::extract(path, "DISK1.DSK", m_stage + "/"), zip::Error::Ok);
    {
        QFile f(m_stage + "/DISK1.DSK");
        QVERIFY(f.open(QIODevice::ReadWrite) && f.write("CHANGED") == 7);
    }
    int left = 0;
    for (const int stage : {0, 1, 2}) {
        int report[2];
        QCOMPARE(pipe(report), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(report[0]);
            zip::writeBack(path, "DISK1.DSK", m_stage + "/DISK1.DSK", [&](zip::WriteStage s, uint64_t) {
                if (static_cast<int>(s) == stage) {
                    const char c = 'x';
                    if (write(report[1], &c, 1) != 1)
                        _exit(2);
                    for (;;)
                        pause();
                }
            });
            _exit(1);
        }
        ::close(report[1]);
        char c = 0;
        QCOMPARE(::read(report[0], &c, 1), ssize_t(1));
        ::close(report[0]);
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        left += QDir(m_archives).entryList(QDir::Files | QDir::Hidden).size() - 1;
    }
    QVERIFY(left >= 3);
    // Someone else's file and a running process's files stay; a file of a process whose id now belongs to
    // another process (started at another time) goes.
    const QString alive = QString::number(getppid());
    const QString started = QString::number(platform::temporaries::startTimeOf(getppid()));
    const QStringList kept = {"notes.tmp", ".big.zip.pinorun-zip-" + alive + "-" + started + "-abcdefgh.tmp",
                              "big.zip.unlha32-writing-" + alive + "-abcdefgh.tmp"};
    const QString reused = ".big.zip.pinorun-zip-" + alive + "-1-abcdefgh.tmp";
    for (const QString &name : kept + QStringList{reused}) {
        QFile f(m_archives + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    removeStaleTemporaries(m_archives);
    QStringList expected = kept + QStringList{"big.zip"};
    expected.sort();
    QStringList now = QDir(m_archives).entryList(QDir::Files | QDir::Hidden);
    now.sort();
    QCOMPARE(now, expected);
}

QTEST_GUILESS_MAIN(ZipInteropTest)
#include "tst_zipinterop.moc"
