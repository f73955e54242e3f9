/*
 * Checks how DOS programs are told from host programs by their first bytes, which file a command
 * line names, and which DOSBox is picked from PINORUN_DOSBOX and PATH. The test files share one
 * temporary folder that lives as long as the test object, so a file written by one row is still
 * there for the next. The environment is shared by the whole process too, which is why cleanup()
 * restores it after each row. The last tests start child processes and look at their arguments,
 * their working folder and the ways a start fails.
 */
#include "platform/DosBox.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Telling DOS programs apart and finding the DOSBox that runs them.
class DosBoxFindingTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // PATH as it was before the first test; whichDosBox() replaces it and cleanup() puts it back.
    QByteArray m_path;

    // Gives the full path of the file, or an empty string when it cannot be opened. An existing
    // file is emptied first. Folders are not created, so a name such as "bin/dosbox" needs "bin"
    // to be there already.
    QString write(const QString &name, const QByteArray &bytes, bool executable)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        f.close();
        // The owner keeps the right to write even in a file meant as not executable, so the next
        // row can open it again.
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        f.setPermissions(p);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        m_path = qgetenv("PATH");
    }

    // Runs after every data row, passed or failed. The "-" rows of whichDosBox() rely on it, as
    // they do not unset the variable themselves.
    void cleanup()
    {
        qunsetenv("PINORUN_DOSBOX");
        qputenv("PATH", m_path);
    }

    void dosExecutables_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("dos");
        // The length is given because the literal holds a zero byte; without it the array would
        // end after three bytes.
        QTest::newRow("MZ header") << QByteArray("MZ\x90\x00", 4) << true;
        // The literal is split after \x7f: 'E' is a hexadecimal digit and would otherwise be read
        // as part of the escape.
        QTest::newRow("ELF program") << QByteArray("\x7f"
                                                   "ELF\x02\x01",
                                                   6)
                                     << false;
        QTest::newRow("script") << QByteArray("#!/bin/sh\n") << false;
        QTest::newRow("lower-case mz") << QByteArray("mz\x90\x00", 4) << false;
        // Shorter than the two-byte signature, so the test of the first bytes must cope with a
        // short read.
        QTest::newRow("one byte") << QByteArray("M") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void dosExecutables()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, dos);
        // Whether the file may be executed on the host does not matter.
        QCOMPARE(platform::isDosExecutable(write(QStringLiteral("PROG.EXE"), bytes, false)), dos);
    }

    void missingFileIsNoDosExecutable() { QVERIFY(!platform::isDosExecutable(m_dir.filePath("NONE.EXE"))); }

    void dosPrograms_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("expected"); // the file in the test folder; empty for none
        QTest::newRow("fMSX-DOS") << "FMSX-DOS.EXE @FMSX.CFG"
                                  << "FMSX-DOS.EXE";
        // The first word alone decides: "GO32" is found as GO32.EXE, and FMSXAT.EXE is never
        // written to this folder.
        QTest::newRow("GO32 with .EXE appended") << "GO32 FMSXAT.EXE"
                                                 << "GO32.EXE";
        // This file exists, ends in .EXE and is executable, yet its content is not that of a DOS
        // program.
        QTest::newRow("host program") << "HOSTPROG.EXE @FMSX.CFG"
                                      << "";
        QTest::newRow("missing") << "NONE.EXE"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void dosPrograms()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, expected);
        write(QStringLiteral("FMSX-DOS.EXE"), "MZ", false);
        write(QStringLiteral("GO32.EXE"), "MZ", false);
        write(QStringLiteral("HOSTPROG.EXE"),
              "\x7f"
              "ELF",
              true);
        QCOMPARE(platform::dosProgram(commandLine, m_dir.path()),
                 expected.isEmpty() ? QString() : m_dir.filePath(expected));
    }

    void whichDosBox_data()
    {
        QTest::addColumn<QString>("variable"); // PINORUN_DOSBOX; "-" for unset
        QTest::addColumn<bool>("onPath");      // a "dosbox" on PATH
        QTest::addColumn<QString>("expected"); // below the test folder; empty for none
        QTest::newRow("dosbox on PATH") << "-" << true << "bin/dosbox";
        QTest::newRow("none on PATH") << "-" << false << "";
        QTest::newRow("empty variable") << "" << true << "bin/dosbox";
        // '@' is replaced by the test folder, so "@/my dosbox" becomes a full path with a blank in
        // it.
        QTest::newRow("variable: a path") << "@/my dosbox" << true << "my dosbox";
        QTest::newRow("variable: a command name") << "dosbox-x" << true << "bin/dosbox-x";
        // "dosbox" is on PATH here, so the empty result shows that a variable that leads nowhere
        // does not fall back to PATH. The two rows below rely on the same.
        QTest::newRow("variable: a missing path") << "@/nothing" << true << "";
        QTest::newRow("variable: a file not executable") << "@/plain" << true << "";
        QTest::newRow("variable: an unknown command") << "nosuchdosbox" << true << "";
    }

    void whichDosBox()
    {
        QFETCH(QString, variable);
        QFETCH(bool, onPath);
        QFETCH(QString, expected);
        write(QStringLiteral("bin/dosbox"), "#!/bin/sh\n", true);
        write(QStringLiteral("bin/dosbox-x"), "#!/bin/sh\n", true);
        write(QStringLiteral("my dosbox"), "#!/bin/sh\n", true);
        write(QStringLiteral("plain"), "#!/bin/sh\n", false);
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        // The folder "none" is never made; a PATH naming only it hides a DOSBox installed on the
        // machine.
        qputenv("PATH", QFile::encodeName(onPath ? bin : m_dir.filePath(QStringLiteral("none"))));
        if (variable != QLatin1String("-"))
            qputenv("PINORUN_DOSBOX", QFile::encodeName(variable.replace(QLatin1Char('@'), m_dir.path())));
        QCOMPARE(platform::findDosBox(), expected.isEmpty() ? QString() : m_dir.filePath(expected));
    }

    void startProgramWithArguments()
    {
        // Each argument arrives whole, blanks and quotes included; no shell is involved.
        const QString out = m_dir.filePath(QStringLiteral("args.txt"));
        // The script puts each argument in brackets on its own line, then adds its working folder,
        // all into the file named by OUT, which it inherits from this process.
        const QString script =
            write(QStringLiteral("show-args"),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$OUT\"\npwd >> \"$OUT\"\n", true);
        qputenv("OUT", QFile::encodeName(out));
        platform::Process p;
        QVERIFY(p.startProgram(script, {QStringLiteral("mount c \"/a b\""), QStringLiteral("$HOME;x")},
                               m_dir.filePath(QStringLiteral("bin"))));
        p.waitForFinished();
        // Unset before the checks below, since a failing check leaves the function at once and
        // cleanup() does not handle OUT.
        qunsetenv("OUT");
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("[mount c \"/a b\"]\n[$HOME;x]\n") + m_dir.filePath(QStringLiteral("bin")) + "\n");
    }

    void startProgramFails()
    {
        // One object takes all three failures in turn: no such file, a file without the execute
        // bit, and an empty path.
        platform::Process p;
        QVERIFY(!p.startProgram(m_dir.filePath(QStringLiteral("nothing")), {}, m_dir.path()));
        QVERIFY(!p.startProgram(write(QStringLiteral("noexec"), "#!/bin/sh\n", false), {}, m_dir.path()));
        QVERIFY(!p.startProgram(QString(), {}, m_dir.path()));
        QVERIFY(!p.isRunning());
    }
};

QTEST_GUILESS_MAIN(DosBoxFindingTest)
#include "tst_finding.moc"
