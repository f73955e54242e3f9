#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// The launcher's private temporary directory under the system's one.
class PathsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_base;
    QByteArray m_oldTmp;

    QString usualName() const { return m_base.filePath(QStringLiteral("pinorun-%1").arg(geteuid())); }

    static int modeOf(const QString &path)
    {
        struct stat st
        {
        };
        if (lstat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return static_cast<int>(st.st_mode & 07777);
    }

private slots:
    void init()
    {
        QVERIFY(m_base.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_base.path()));
    }

    void cleanup()
    {
        qputenv("TMPDIR", m_oldTmp);
        QDir(usualName()).removeRecursively();
        QFile::remove(usualName());
    }

    void privateAndReused()
    {
        const QString dir = platform::tempDirectory();
        QCOMPARE(dir, usualName() + QLatin1Char('/'));
        QCOMPARE(modeOf(usualName()), 0700);
        QCOMPARE(platform::tempDirectory(), dir);
    }

    void tightensOwnDirectory()
    {
        QVERIFY(QDir().mkdir(usualName()));
        ::chmod(QFile::encodeName(usualName()).constData(), 0777);
        QCOMPARE(platform::tempDirectory(), usualName() + QLatin1Char('/'));
        QCOMPARE(modeOf(usualName()), 0700);
    }

    void refusesPlantedLink()
    {
        // Someone planted a link under the usual name, pointing at a folder of theirs.
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), usualName()));
        const QString dir = platform::tempDirectory();
        QVERIFY(!dir.isEmpty());
        QVERIFY(dir != usualName() + QLatin1Char('/'));
        QVERIFY(dir.startsWith(m_base.path()));
        QCOMPARE(modeOf(dir.chopped(1)), 0700);
        QDir(dir).removeRecursively();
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
        QCOMPARE(platform::currentDirectory(), QFileInfo(dir.path()).canonicalFilePath());
    }
};

QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
