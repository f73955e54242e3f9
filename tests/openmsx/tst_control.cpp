#include "emulators/openmsx/OpenMsxControl.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// The control connection with the real openMSX, headless, in a home of its own: commands and their
// replies, an error reply, media updates, the end on `exit`.
class OpenMsxControlTest : public QObject
{
    Q_OBJECT

private:
    QString m_program;

    // Sends a command and waits for its reply.
    static openmsx::Reply ask(openmsx::ControlConnection &c, const QString &command)
    {
        openmsx::Reply reply;
        bool answered = false;
        c.send(command, [&](const openmsx::Reply &r) {
            reply = r;
            answered = true;
        });
        // The event loop runs until the reply has come.
        for (int waited = 0; !answered && waited < 30000; waited += 10)
            QTest::qWait(10);
        if (!answered)
            reply.text = QStringLiteral("no reply to ") + command;
        return reply;
    }

private slots:
    void initTestCase()
    {
        m_program = openmsx::findProgram();
        if (m_program.isEmpty())
            QSKIP("openMSX is not installed (scripts/deps.sh installs it)");
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }

    void commandsRepliesUpdatesAndTheEnd()
    {
        QTemporaryDir home;
        qputenv("OPENMSX_HOME", QFile::encodeName(home.path()));
        const QString tape = home.filePath(QStringLiteral("T.CAS"));
        QFile cas(tape);
        QVERIFY(cas.open(QIODevice::WriteOnly));
        cas.write(QByteArray("\x1f\xa6\xde\xba\xcc\x13\x7d\x74", 8) + QByteArray(10, '\xd3') + "GAME  ");
        cas.close();

        openmsx::ControlConnection c;
        QSignalSpy updates(&c, &openmsx::ControlConnection::updated);
        QSignalSpy finished(&c, &openmsx::ControlConnection::finished);
        QVERIFY(c.start(m_program, {QStringLiteral("-machine"), QStringLiteral("C-BIOS_MSX2+")}, home.path()));
        QCOMPARE(ask(c, QStringLiteral("set renderer none")).ok, true);
        QCOMPARE(ask(c, QStringLiteral("set power on")).ok, true);
        const openmsx::Reply name = ask(c, QStringLiteral("machine_info config_name"));
        QVERIFY(name.ok);
        QCOMPARE(name.text, QStringLiteral("C-BIOS_MSX2+"));
        // Text that XML must escape comes back as it was.
        QCOMPARE(ask(c, QStringLiteral("string cat {<a & \"b\">}")).text, QStringLiteral("<a & \"b\">"));
        const openmsx::Reply error = ask(c, QStringLiteral("no_such_command"));
        QVERIFY(!error.ok);
        QVERIFY2(error.text.contains(QStringLiteral("no_such_command")), qPrintable(error.text));

        QVERIFY(ask(c, QStringLiteral("openmsx_update enable media")).ok);
        QVERIFY(ask(c, QStringLiteral("cassetteplayer insert ") + tape).ok);
        QTRY_VERIFY_WITH_TIMEOUT(!updates.isEmpty(), 30000);
        const QList<QVariant> update = updates.first();
        QCOMPARE(update.at(0).toString(), QStringLiteral("media"));
        QCOMPARE(update.at(1).toString(), QStringLiteral("cassetteplayer"));
        QCOMPARE(update.at(2).toString(), tape);

        c.quit();
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 30000);
        QCOMPARE(c.exitCode(), 0);
        QVERIFY(!c.isRunning());
        qunsetenv("OPENMSX_HOME");
    }

    // The launch's lock lives on a descriptor the launcher keeps from its own children but hands to the
    // emulator; openMSX must hold it too, or a launcher started after a crash would take its disks away.
    void theEmulatorHoldsTheLaunchLock()
    {
        QTemporaryDir home;
        qputenv("OPENMSX_HOME", QFile::encodeName(home.path()));
        QTemporaryDir locked;
        const int fd = ::open(QFile::encodeName(locked.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        platform::Process::setSharedDescriptor(fd);
        openmsx::ControlConnection c;
        QSignalSpy finished(&c, &openmsx::ControlConnection::finished);
        QVERIFY(c.start(m_program, {QStringLiteral("-machine"), QStringLiteral("C-BIOS_MSX1")}, home.path()));
        platform::Process::setSharedDescriptor(-1);
        const openmsx::Reply held = ask(c, QStringLiteral("file readlink /proc/self/fd/%1").arg(fd));
        c.quit();
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 30000);
        ::close(fd);
        qunsetenv("OPENMSX_HOME");
        QVERIFY2(held.ok, qPrintable(held.text));
        QCOMPARE(held.text, QDir(locked.path()).canonicalPath());
    }
};

QTEST_GUILESS_MAIN(OpenMsxControlTest)
#include "tst_control.moc"
