/*
 * Checks the handling of the configuration directory on a real file system: creating `cfgs`,
 * listing it, deleting from it, and the separate rule for when a press becomes a drag. The paths
 * are relative, so init() empties one temporary folder and makes it the working directory before a
 * test runs, and cleanup() goes back to the old one. The data functions give names or points with
 * the expected results, and the test of the same name runs once for a row.
 */
#include "config/ConfigList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The configuration directory as the list sees it: which entries count as configurations, which
// deletions succeed, and when a press on the list becomes a drag.
class ConfigListTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;

    // A failed QVERIFY here ends this helper and marks the test as failed, but the calling test
    // goes on with its next line.
    static void write(const QString &path, const QByteArray &bytes = "x\r\n")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() { m_oldCwd = QDir::currentPath(); }

    void init()
    {
        QVERIFY(m_dir.isValid());
        // One folder serves the whole class, so what the last test left, such as `cfgs` as a plain
        // file, has to go before the folder is made again.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void cleanup() { QDir::setCurrent(m_oldCwd); }

    // Only what is a file, followed through links, is a configuration.
    void listingLeavesOutWhatIsNoFile()
    {
        QVERIFY(config::ensureConfigDirectory());
        write(QStringLiteral("cfgs/plain"));
        QVERIFY(QDir().mkdir(QStringLiteral("cfgs/folder")));
        QVERIFY(mkfifo("cfgs/pipe", 0600) == 0);
        QVERIFY(QFile::link(QStringLiteral("plain"), QStringLiteral("cfgs/link to file")));
        QVERIFY(QFile::link(QStringLiteral("folder"), QStringLiteral("cfgs/link to folder")));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), QStringLiteral("cfgs/dangling")));

        QStringList names = config::listConfigNames(QStringLiteral("cfgs"));
        // The order of the listing is not part of the check.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("link to file"), QStringLiteral("plain")}));
    }

    void directoryCreatedOnce()
    {
        QVERIFY(config::ensureConfigDirectory());
        write(QStringLiteral("cfgs/kept"));
        QVERIFY(config::ensureConfigDirectory());
        QVERIFY(QFile::exists(QStringLiteral("cfgs/kept")));
        QVERIFY(config::listConfigNames(QStringLiteral("missing")).isEmpty());
    }

    void directoryBlockedByFile()
    {
        write(QStringLiteral("cfgs"));
        QVERIFY(!config::ensureConfigDirectory());
        QVERIFY(QFileInfo(QStringLiteral("cfgs")).isFile());
    }

    void removeConfig_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("stillThere");
        QTest::newRow("plain file") << QStringLiteral("game") << true << QString();
        QTest::newRow("hidden file") << QStringLiteral(".hidden") << true << QString();
        QTest::newRow("Japanese name") << QStringLiteral("ゲーム　設定") << true << QString();
        // On Unix the right to delete a file comes from its folder, which stays writable here. A
        // plain unlink would succeed, so the refusal has to come from removeConfig() itself.
        QTest::newRow("read-only file") << QStringLiteral("locked") << false << QStringLiteral("cfgs/locked");
        QTest::newRow("no such file") << QStringLiteral("gone") << false << QString();
        QTest::newRow("a folder") << QStringLiteral("folder") << false << QStringLiteral("cfgs/folder");
        // Taken from `cfgs` this name leads to the existing file `outside`, so a deletion that
        // follows it would be seen by the stillThere check.
        QTest::newRow("path outside") << QStringLiteral("../outside") << false << QStringLiteral("outside");
        QTest::newRow("parent") << QStringLiteral("..") << false << QStringLiteral("cfgs");
        QTest::newRow("empty") << QString() << false << QStringLiteral("cfgs");
    }

    void removeConfig()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        QFETCH(QString, stillThere);
        QVERIFY(config::ensureConfigDirectory());
        for (const QString &file : {QStringLiteral("game"), QStringLiteral(".hidden"), QStringLiteral("ゲーム　設定"),
                                    QStringLiteral("locked"), QStringLiteral("other")})
            write(QStringLiteral("cfgs/") + file);
        QVERIFY(QFile::setPermissions(QStringLiteral("cfgs/locked"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY(QDir().mkdir(QStringLiteral("cfgs/folder")));
        write(QStringLiteral("outside"));

        QCOMPARE(config::removeConfig(name), removed);
        if (removed)
            QVERIFY(!QFileInfo::exists(QStringLiteral("cfgs/") + name));
        if (!stillThere.isEmpty())
            QVERIFY(QFileInfo::exists(stillThere));
        QVERIFY(QFile::exists(QStringLiteral("cfgs/other")));
    }

    void startsDrag_data()
    {
        QTest::addColumn<QPoint>("now");
        QTest::addColumn<bool>("drag");
        QTest::newRow("no move") << QPoint(100, 100) << false;
        QTest::newRow("4 right") << QPoint(104, 100) << false;
        QTest::newRow("5 right") << QPoint(105, 100) << true;
        QTest::newRow("5 left") << QPoint(95, 100) << true;
        QTest::newRow("5 down") << QPoint(100, 105) << true;
        QTest::newRow("5 up") << QPoint(100, 95) << true;
        // Both axes move by 4, which makes 8 in Manhattan distance and about 5.7 in a straight
        // line, yet no drag is expected: the limit of 5 holds for one axis alone.
        QTest::newRow("4 and 4 diagonally") << QPoint(104, 96) << false;
        QTest::newRow("far") << QPoint(300, 20) << true;
    }

    void startsDrag()
    {
        QFETCH(QPoint, now);
        QFETCH(bool, drag);
        QCOMPARE(config::startsDrag(QPoint(100, 100), now), drag);
    }
};

QTEST_GUILESS_MAIN(ConfigListTest)
#include "tst_configlist.moc"
