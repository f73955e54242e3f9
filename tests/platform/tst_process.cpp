#include "platform/Process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

// Starting a real program in a directory and waiting for it with the event loop alive.
class ProcessTest : public QObject
{
    Q_OBJECT

private:
    QString m_child;
    QTemporaryDir m_dir;

    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("child.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        m_child = qEnvironmentVariable("PINORUN_BIN_DIR") + QStringLiteral("/pinorun_childprog");
        QVERIFY2(QFile::exists(m_child), qPrintable(m_child));
        QVERIFY(m_dir.isValid());
        // The program under the name the launcher gives emulators, found with ".EXE" appended.
        QVERIFY(QFile::copy(m_child, m_dir.filePath(QStringLiteral("CHILD.EXE"))));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("CHILD.EXE")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile notProgram(m_dir.filePath(QStringLiteral("TEXT.EXE")));
        QVERIFY(notProgram.open(QIODevice::WriteOnly));
        notProgram.write("just some text\n");
        notProgram.close();
        notProgram.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void startsInDirectoryWithArguments()
    {
        // A descriptor of the launcher's own, not marked close-on-exec, must not reach the child.
        const int leaked = ::open("/dev/null", O_RDONLY);
        QVERIFY(leaked > 2);
        platform::Process p;
        QVERIFY(p.start(QStringLiteral("CHILD 0 @FMSX.CFG"), m_dir.path()));
        p.waitForFinished();
        ::close(leaked);
        QVERIFY(!p.isRunning());
        const QString text = log();
        QVERIFY2(text.contains(QStringLiteral("cwd=") + m_dir.path() + QLatin1Char('\n')), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("arg=0\narg=@FMSX.CFG\n")));
        QVERIFY2(text.contains(QStringLiteral("inherited=0")), qPrintable(text));
    }

    void failedStarts_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::newRow("missing program") << QStringLiteral("FMSX-DOS.EXE @FMSX.CFG");
        QTest::newRow("not executable") << QStringLiteral("TEXT.EXE");
        QTest::newRow("a folder") << QStringLiteral(". arg");
        QTest::newRow("empty line") << QString();
    }

    void failedStarts()
    {
        QFETCH(QString, commandLine);
        platform::Process p;
        QVERIFY(!p.start(commandLine, m_dir.path()));
        QVERIFY(!p.isRunning());
        // Waiting after a failed start returns at once.
        QElapsedTimer t;
        t.start();
        p.waitForFinished();
        QVERIFY(t.elapsed() < 5000);
    }

    void eventLoopServedWhileWaiting()
    {
        platform::Process p;
        QVERIFY(p.start(QStringLiteral("CHILD.EXE 600"), m_dir.path()));
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(50);
        QElapsedTimer t;
        t.start();
        p.waitForFinished();
        // The wait lasted as long as the child and timers kept firing during it.
        QVERIFY(t.elapsed() >= 550);
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(!p.isRunning());
    }
};

QTEST_MAIN(ProcessTest)
#include "tst_process.moc"
