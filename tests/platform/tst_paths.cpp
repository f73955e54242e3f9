/*
 * Checks the staging folder and the file helpers of platform against real folders on disk. Before
 * each test function, and each data row, init saves three environment variables and points them
 * into one temporary base; cleanup puts them back and empties that base. The tests then set up a
 * state, call platform::tempDirectory() and inspect the returned path, the mode bits on disk and
 * what was left uncreated.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// The launcher's staging folder: private, on persistent storage in the user's own folders, never
// replaced by another place.
class PathsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_base;
    QByteArray m_oldState;
    // Null when PINORUN_TEMP was unset, which cleanup tells apart from set but empty.
    QByteArray m_oldNamed;
    QByteArray m_oldTmp;

    // Has no trailing slash, while tempDirectory() returns one, so comparisons append it.
    QString defaultFolder() const { return m_base.filePath(QStringLiteral("state/pinorun/staging")); }

    static int modeOf(const QString &path)
    {
        struct stat st
        {
        };
        // lstat does not follow links, so a link put in place of the folder shows its own mode and
        // not that of its target.
        if (lstat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        // Drops the file type but keeps the setuid, setgid and sticky bits: a directory's 040700
        // becomes 0700, while 041700 becomes 01700 and fails a comparison with 0700.
        return static_cast<int>(st.st_mode & 07777);
    }

private slots:
    void init()
    {
        QVERIFY(m_base.isValid());
        m_oldState = qgetenv("XDG_STATE_HOME");
        m_oldNamed = qgetenv("PINORUN_TEMP");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_base.filePath(QStringLiteral("state"))));
        qunsetenv("PINORUN_TEMP");
        // The system's temporary folder plays no part any more.
        qputenv("TMPDIR", QFile::encodeName(m_base.filePath(QStringLiteral("no-such-folder"))));
    }

    void cleanup()
    {
        qputenv("XDG_STATE_HOME", m_oldState);
        if (m_oldNamed.isNull())
            qunsetenv("PINORUN_TEMP");
        else
            qputenv("PINORUN_TEMP", m_oldNamed);
        qputenv("TMPDIR", m_oldTmp);
        // m_base lives as long as the test object, so its folder is emptied and made again here;
        // otherwise a staging folder from one test would still exist in the next.
        QDir(m_base.path()).removeRecursively();
        QDir().mkpath(m_base.path());
    }

    void defaultIsPrivateAndReused()
    {
        const QString dir = platform::tempDirectory();
        QCOMPARE(dir, defaultFolder() + QLatin1Char('/'));
        QCOMPARE(modeOf(defaultFolder()), 0700);
        // The folder exists by now, so this second call covers reuse where the first covered
        // creation.
        QCOMPARE(platform::tempDirectory(), dir);
        QCOMPARE(platform::stagingProblem(), QString());
        QVERIFY(!QFileInfo::exists(m_base.filePath(QStringLiteral("no-such-folder"))));
    }

    void tightensOwnDirectory()
    {
        // The mode is set by a separate chmod because the umask limits what mkpath creates.
        QVERIFY(QDir().mkpath(defaultFolder()));
        ::chmod(QFile::encodeName(defaultFolder()).constData(), 0777);
        QCOMPARE(platform::tempDirectory(), defaultFolder() + QLatin1Char('/'));
        QCOMPARE(modeOf(defaultFolder()), 0700);
    }

    void namedByTheUser()
    {
        const QString named = m_base.filePath(QStringLiteral("mine"));
        qputenv("PINORUN_TEMP", QFile::encodeName(named));
        QCOMPARE(platform::tempDirectory(), named + QLatin1Char('/'));
        QCOMPARE(modeOf(named), 0700);
        QVERIFY(!QFileInfo::exists(defaultFolder()));
    }

    // A folder that cannot be used is reported, with its path, and no other place is taken instead.
    void unusableFolderIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("planted link") << "link";
        QTest::newRow("a file") << "file";
        QTest::newRow("missing parent") << "missing";
        QTest::newRow("relative") << "relative";
    }

    void unusableFolderIsReported()
    {
        QFETCH(QString, kind);
        // Target of the planted link; it must still be empty afterwards, which shows that nothing
        // was written through the link.
        QTemporaryDir elsewhere;
        QString named = m_base.filePath(QStringLiteral("named"));
        if (kind == "link")
            QVERIFY(QFile::link(elsewhere.path(), named));
        else if (kind == "file")
            QVERIFY(QFile(named).open(QIODevice::WriteOnly));
        else if (kind == "missing")
            named = m_base.filePath(QStringLiteral("gone/named"));
        else
            named = QStringLiteral("relative/staging");
        qputenv("PINORUN_TEMP", QFile::encodeName(named));

        QCOMPARE(platform::tempDirectory(), QString());
        QVERIFY2(platform::stagingProblem().contains(named), qPrintable(platform::stagingProblem()));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(defaultFolder()));
        // Only the "missing" row names a path below "gone"; the missing parent must not be
        // created.
        QVERIFY(!QFileInfo::exists(m_base.filePath(QStringLiteral("gone"))));
    }

    void fileTests()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("FMSX-DOS.EXE")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(platform::fileExists(f.fileName()));
        QVERIFY(!platform::fileExists(dir.path()));
        QVERIFY(platform::directoryExists(dir.path()));
        QVERIFY(!platform::fileExists(dir.filePath(QStringLiteral("GO32.EXE"))));
        QCOMPARE(platform::shortPath(f.fileName()), f.fileName());
        QVERIFY(platform::setCurrentDirectory(dir.path()));
        // The canonical path is expected because the temporary path may itself run through a
        // symbolic link.
        QCOMPARE(platform::currentDirectory(), QFileInfo(dir.path()).canonicalFilePath());
    }
};

QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
