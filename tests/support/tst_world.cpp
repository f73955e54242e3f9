// The test support itself: each test program runs in a world of its own, and a window that no test
// answers fails the test with what it says instead of holding it.

#include "platform/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QStringList worldVariables = {"TMPDIR",         "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                    "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "OPENMSX_HOME"};

bool inside(const QString &path, const QString &root)
{
    return path.startsWith(root + QLatin1Char('/'));
}

struct HelperRun
{
    bool finished = false;
    int exitCode = -1;
    qint64 ms = 0;
    QString output;
};

// Runs the helper's test function `function`; it is stopped after two minutes.
HelperRun runHelper(const QString &function, const QProcessEnvironment &environment)
{
    HelperRun run;
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    helper.start(QDir(qEnvironmentVariable("PINORUN_BIN_DIR")).filePath(QStringLiteral("support_helper_windows")),
                 {function});
    run.finished = helper.waitForFinished(120000) && helper.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        helper.kill();
        helper.waitForFinished();
    }
    run.ms = clock.elapsed();
    run.exitCode = helper.exitCode();
    run.output = QString::fromUtf8(helper.readAll());
    return run;
}

} // namespace

class WorldTest : public QObject
{
    Q_OBJECT

private slots:
    void ownFolders()
    {
        // Every folder a program or its children could keep something in lies in this program's world,
        // each a folder of its own; the launcher's temporary folder and Qt's locations follow.
        const QString root = qEnvironmentVariable("PINORUN_TEST_WORLD");
        QVERIFY(QFileInfo(root).isDir());
        QStringList seen;
        for (const QString &name : worldVariables) {
            const QString path = qEnvironmentVariable(qPrintable(name));
            QVERIFY2(inside(path, root) && QFileInfo(path).isDir(), qPrintable(name + QLatin1Char('=') + path));
            QVERIFY2(!seen.contains(path), qPrintable(name));
            seen << path;
        }
        struct stat st
        {
        };
        QCOMPARE(stat(qgetenv("XDG_RUNTIME_DIR").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        QVERIFY(!qEnvironmentVariableIsSet("PINORUN_TEMP"));

        // The staging folder lies on persistent storage, in the world's own state folder.
        QVERIFY(inside(platform::tempDirectory(), qEnvironmentVariable("XDG_STATE_HOME")));
        QVERIFY(inside(QDir::tempPath(), root));
        QVERIFY(inside(QDir::homePath(), root) || QDir::homePath() == qEnvironmentVariable("HOME"));
        for (auto location :
             {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation, QStandardPaths::GenericConfigLocation,
              QStandardPaths::CacheLocation, QStandardPaths::RuntimeLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            QVERIFY2(inside(path, root), qPrintable(path));
        }
    }

    void startedByHandEntersAWorld()
    {
        // A program started without a world (by hand, as a developer would) makes one for itself, away from
        // the folders it was given, and removes it when it ends.
        QTemporaryDir user;
        QVERIFY(user.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("PINORUN_TEST_WORLD"));
        environment.insert(QStringLiteral("PINORUN_TEST_WORLD_BASE"), user.path());
        for (const QString &name : worldVariables) {
            QVERIFY(QDir(user.path()).mkpath(name));
            environment.insert(name, user.filePath(name));
        }
        const HelperRun run = runHelper(QStringLiteral("world"), environment);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.output));

        const QRegularExpressionMatch world =
            QRegularExpression(QStringLiteral("PINORUN_TEST_WORLD=(\\S+)")).match(run.output);
        QVERIFY2(world.hasMatch(), qPrintable(run.output));
        const QString root = world.captured(1);
        QVERIFY2(inside(root, user.path()), qPrintable(root));
        for (const char *name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("%1=(\\S+)").arg(QLatin1String(name))).match(run.output);
            QVERIFY2(m.hasMatch() && inside(m.captured(1), root), qPrintable(run.output));
        }
        QVERIFY2(!QFileInfo::exists(root), qPrintable(root));
        // What it was given is untouched: each folder as empty as it was made.
        for (const QString &name : worldVariables)
            QCOMPARE(QDir(user.filePath(name)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
    }

    void unansweredWindows_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("said");

        QTest::newRow("message box") << QStringLiteral("box")
                                     << QStringList{QStringLiteral("title \"ちょっと\", text \"不意の問い\", "
                                                                   "buttons [Yes, No, Cancel]"),
                                                    QStringLiteral("answered Cancel")};
        QTest::newRow("file dialog") << QStringLiteral("fileDialog")
                                     << QStringList{QStringLiteral("save \"名前を付けて保存\""),
                                                    QStringLiteral("proposing \"DISK.DSK\""),
                                                    QStringLiteral("answered a cancel")};
        QTest::newRow("modal dialog") << QStringLiteral("modalDialog")
                                      << QStringList{QStringLiteral("closed by the test watchdog: Form7 (QDialog, "
                                                                    "title \"手で開いた窓\")"),
                                                     QStringLiteral("ended with 0")};
        QTest::newRow("message box past the seam")
            << QStringLiteral("directMessageBox")
            << QStringList{QStringLiteral("title \"直の箱\", text \"シームを通らない箱\", buttons [OK]"),
                           QStringLiteral("closed")};
    }

    void unansweredWindows()
    {
        // The helper's test fails, saying what the window said, and ends soon; it does not wait for a
        // click that never comes.
        QFETCH(QString, function);
        QFETCH(QStringList, said);
        const HelperRun run = runHelper(function, QProcessEnvironment::systemEnvironment());
        QVERIFY2(run.finished, qPrintable(QStringLiteral("still open after %1 ms: ").arg(run.ms) + run.output));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QStringLiteral("FAIL!  : HelperWindows::%1()").arg(function)),
                 qPrintable(run.output));
        for (const QString &text : said)
            QVERIFY2(run.output.contains(text), qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(WorldTest)
#include "tst_world.moc"
