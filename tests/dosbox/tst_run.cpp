/*
 * Runs small DOS programs in a real DOSBox and checks what reaches the host: exit level, log, disk
 * images and leftovers. init() builds new folders for each row. A full run has a fixed order:
 * prepare(), dosPath() for each image, writing FMSX.CFG with the forms it gave, starting and
 * waiting, exitLevel(), then cleanup(). The programs are steered by files beside them, with the
 * options in FMSX.CFG and the exit level in STANDIN.CTL, and they answer with FMSXLOG.TXT and a
 * marker written into the images.
 */
#include "emulators/dosbox/DosBoxRun.h"
#include "platform/DosBox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

// DOS programs (the DOS stand-ins) run through the real DOSBox, headless.
class DosBoxRunTest : public QObject
{
    Q_OBJECT

private:
    QString m_dosBox;
    QString m_standins;
    // Replaced by init() for each row, which deletes the previous folder with all it holds.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_start;
    QString m_temp;
    QString m_home;
    // Short names for the images. Data rows are built before init() has made the folders, so they
    // can only hold these names, and the test looks up the paths later.
    QHash<QString, QString> m_images;

    static constexpr qsizetype imageSize = 4096;

    // An unreadable file gives an empty array, the same as an empty file; callers compare with
    // content that is not empty, so both fail there.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Creates missing folders, empties an existing file, and reports a short write as a failure.
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    QStringList leftInTemp() const
    {
        return QDir(m_temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Runs DOSBox to its end; a watchdog kills a DOSBox that hangs.
    static bool runToEnd(dos::DosBoxRun &run, const QString &commandLine)
    {
        // A false result can mean either that DOSBox did not start or that the watchdog killed it.
        if (!run.start(commandLine))
            return false;
        bool killed = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The timer belongs to this thread, so it fires only when events are handled during
        // waitForFinished(). The lambda refers to local variables, which is sound because the
        // timer goes out of scope together with them.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            killed = true;
            ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
        });
        watchdog.start(60000);
        run.waitForFinished();
        return !killed;
    }

private slots:
    void initTestCase()
    {
        // DOSBox inherits these and then opens no window and no sound device, so the tests run on
        // a machine without either.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        m_dosBox = platform::findDosBox();
        m_standins = qEnvironmentVariable("PINORUN_BIN_DIR") + QStringLiteral("/dos");
        // Skipping in initTestCase() skips every test of the class. An unset PINORUN_BIN_DIR ends
        // here too, as the folder is then just "/dos".
        if (m_dosBox.isEmpty() || !QFile::exists(m_standins + QStringLiteral("/FMSX-DOS.EXE")))
            QSKIP("needs dosbox and nasm (scripts/deps.sh installs them)");
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // Mounts with blanks and a non-ASCII name; the images in and out of them.
        m_start = m_root->filePath(QStringLiteral("エミュ dir"));
        m_temp = m_root->filePath(QStringLiteral("temp"));
        m_home = m_root->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_start) && QDir().mkpath(m_temp) && QDir().mkpath(m_home));
        // DOSBox takes this folder for the user's home, so anything it writes there can be found,
        // and the real home is left alone.
        qputenv("HOME", QFile::encodeName(m_home));
        for (const char *name : {"FMSX-DOS.EXE", "FMSXAT.EXE", "GO32.EXE"})
            QVERIFY(QFile::copy(m_standins + QLatin1Char('/') + QLatin1String(name),
                                m_start + QLatin1Char('/') + QLatin1String(name)));
        // One image for each way a path can lie: reachable under C:, under C: with a long name,
        // outside both mounts, and under D: in a folder whose name is too long for DOS.
        m_images = {
            {QStringLiteral("plain"), m_start + QStringLiteral("/DISKS/GAME.DSK")},
            {QStringLiteral("long"), m_start + QStringLiteral("/A long-named disk image.dsk")},
            {QStringLiteral("japanese"), m_root->filePath(QStringLiteral("my disks/ゲーム ディスク.dsk"))},
            {QStringLiteral("staged"), m_temp + QStringLiteral("/stage-AbC123/GAME.DSK")},
        };
        // Writing the "staged" image also creates stage-AbC123, which is why tests expect that
        // folder in the temporary folder after cleanup. The filling of 'x' makes a program's
        // writes stand out.
        for (const QString &path : std::as_const(m_images))
            QVERIFY(write(path, QByteArray(imageSize, 'x')));
    }

    void runsTheProgram_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("diskA"); // images, pieces of one disk
        QTest::addColumn<QStringList>("diskB");
        QTest::newRow("fMSX-DOS") << "FMSX-DOS.EXE @FMSX.CFG"
                                  << "FMSX-DOS" << 7 << QStringList{"plain"} << QStringList{"japanese"};
        // GO32 is started and given the program as its argument. Drive A gets two images, and 255
        // is the highest level a DOS program can return.
        QTest::newRow("fMSX-AT through GO32")
            << "GO32 FMSXAT.EXE"
            << "FMSXAT" << 255 << QStringList{"long", "staged"} << QStringList{"plain"};
        // Level 0 has to be told apart from no level at all, which exitLevel() reports as an empty
        // optional.
        QTest::newRow("level 0, no disks") << "FMSX-DOS.EXE @FMSX.CFG"
                                           << "FMSX-DOS" << 0 << QStringList{} << QStringList{};
    }

    void runsTheProgram()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, program);
        QFETCH(int, level);
        QFETCH(QStringList, diskA);
        QFETCH(QStringList, diskB);
        // Taken before the run, because the staging folder is already there.
        const QStringList before = leftInTemp();

        dos::DosBoxRun run(m_dosBox, m_start, m_temp);
        // Comes before dosPath(), as the links asked for below are made in the run's own folder.
        QVERIFY(run.prepare());
        // The DOS forms: as it is under C:, a link of the run for the others.
        QStringList expectedLog;
        QString options = QStringLiteral("-rom 1,1");
        for (const auto &[option, images] : {std::pair{"-diska", diskA}, {"-diskb", diskB}}) {
            QStringList forms;
            for (const QString &image : images) {
                const QString form = run.dosPath(m_images.value(image));
                // The run's folder is RUN and five hexadecimal digits, eight characters in all, so
                // it is itself a valid DOS name. Only "plain" keeps its own path.
                const QRegularExpression shape(image == QLatin1String("plain")
                                                   ? QStringLiteral("^C:\\\\DISKS\\\\GAME\\.DSK$")
                                                   : QStringLiteral("^D:\\\\RUN[0-9A-F]{5}\\\\M\\d{3}\\.DSK$"));
                QVERIFY2(shape.match(form).hasMatch(), qPrintable(form));
                forms << form;
                expectedLog << QStringLiteral("disk=") + form + QStringLiteral(" ok");
            }
            // A drive without images gets no option at all, so the row without disks ends up with
            // "-rom 1,1 -uperiod 2 ".
            if (!forms.isEmpty())
                options += QLatin1Char(' ') + QLatin1String(option) + QLatin1Char(' ') + forms.join(QLatin1Char(';'));
        }
        options += QStringLiteral(" -uperiod 2 ");
        // Latin-1 is enough here because the options hold DOS forms, not the Japanese names on the
        // host.
        QVERIFY(write(m_start + QStringLiteral("/FMSX.CFG"), options.toLatin1() + "\r\n"));
        QVERIFY(write(m_start + QStringLiteral("/STANDIN.CTL"), "exit " + QByteArray::number(level) + "\r\n"));

        QVERIFY(runToEnd(run, commandLine));
        QCOMPARE(run.exitLevel(), std::optional<int>(level));
        run.cleanup();

        const QString log = QString::fromLatin1(read(m_start + QStringLiteral("/FMSXLOG.TXT")));
        // The first line names the program that really ran; in the GO32 row that must be FMSXAT
        // and not the extender.
        QVERIFY2(log.startsWith(QStringLiteral("prog=") + program + QStringLiteral("\r\n")), qPrintable(log));
        // The whole option text has to come back unchanged, with its blank at the end.
        QVERIFY2(log.contains(QStringLiteral("cfg=") + options + QStringLiteral("\r\n")), qPrintable(log));
        for (const QString &line : std::as_const(expectedLog))
            QVERIFY2(log.contains(line + QStringLiteral("\r\n")), qPrintable(log));
        // The program's writes are in the host images, whichever way it reached them.
        for (const auto &[images, marker] : {std::pair{diskA, QByteArray("PINORUNA")}, {diskB, "PINORUNB"}}) {
            for (const QString &image : images) {
                const QByteArray bytes = read(m_images.value(image));
                QCOMPARE(bytes.size(), imageSize);
                // The eight marker bytes lie at 16 to 23. From 24 on everything must still be 'x',
                // and the size checked above shows that the image was neither cut nor extended.
                QCOMPARE(bytes.mid(16, 8), marker);
                QCOMPARE(bytes.mid(24), QByteArray(imageSize - 24, 'x'));
            }
        }
        // Nothing of the run is left behind: not in tempdir, not in the user's home.
        QCOMPARE(leftInTemp(), before);
        // Hidden entries count as well, since settings in a home folder usually have names that
        // begin with a dot.
        QCOMPARE(QDir(m_home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void startDirWithQuote()
    {
        // DOSBox cannot mount a path holding '"': C: is then mounted through a link of the run.
        const QString start = m_root->filePath(QStringLiteral("emu \"quoted\""));
        QVERIFY(QDir().mkpath(start));
        QVERIFY(QFile::copy(m_standins + QStringLiteral("/FMSX-DOS.EXE"), start + QStringLiteral("/FMSX-DOS.EXE")));
        QVERIFY(write(start + QStringLiteral("/GAME.DSK"), QByteArray(imageSize, 'x')));
        QVERIFY(write(start + QStringLiteral("/STANDIN.CTL"), "exit 3\r\n"));
        dos::DosBoxRun run(m_dosBox, start, m_temp);
        QVERIFY(run.prepare());
        // The form is the usual one: a program sees no difference when C: itself is reached
        // through a link.
        QCOMPARE(run.dosPath(start + QStringLiteral("/GAME.DSK")), QStringLiteral("C:\\GAME.DSK"));
        QVERIFY(write(start + QStringLiteral("/FMSX.CFG"), "-diska C:\\GAME.DSK \r\n"));
        QVERIFY(runToEnd(run, QStringLiteral("FMSX-DOS.EXE @FMSX.CFG")));
        QCOMPARE(run.exitLevel(), std::optional<int>(3));
        run.cleanup();
        QCOMPARE(read(start + QStringLiteral("/GAME.DSK")).mid(16, 8), QByteArray("PINORUNA"));
        // The link for C: is gone with the run's folder; what remains is the staging folder made
        // by init().
        QCOMPARE(leftInTemp(), QStringList{QStringLiteral("stage-AbC123")});
        // Removing the link must not follow it: the folder it led to still has its files.
        QVERIFY(QFileInfo(start + QStringLiteral("/FMSX-DOS.EXE")).isFile());
    }

    // Folders whose paths DOSBox would read as commands, expand, or overflow on: the right program runs
    // with the right files, and a file the injected text names is untouched.
    void unsafeFolders_data()
    {
        QTest::addColumn<QString>("which"); // the emulators' folder or the staging folder
        QTest::addColumn<QString>("name");
        // Written as it is into a list of commands, this name would end its line after "x", add
        // two deletions and turn the rest of the line into a remark. It holds no '/', so on the
        // host it is a single folder name.
        const QString injected = QStringLiteral("x\ndel C:\\VICTIM.TXT\ndel D:\\VICTIM.TXT\nrem ");
        // 120 + 1 + 120 gives 241 bytes; the path of the temporary folder in front brings the
        // whole to 250 or more.
        const QString longName = QString(120, QLatin1Char('L')) + QStringLiteral("/") + QString(120, QLatin1Char('M'));
        for (const QString &which : {QStringLiteral("start"), QStringLiteral("temp")}) {
            const QByteArray w = which.toLatin1();
            QTest::newRow(w + ", line break") << which << injected;
            QTest::newRow(w + ", %PATH%") << which << QStringLiteral("emu%PATH%dir");
            QTest::newRow(w + ", lone %") << which << QStringLiteral("emu%dir");
            QTest::newRow(w + ", quotes") << which << QStringLiteral("a\" & \"b");
            QTest::newRow(w + ", 250 bytes") << which << longName;
        }
    }

    void unsafeFolders()
    {
        QFETCH(QString, which);
        QFETCH(QString, name);
        // Only one of the two folders gets the odd name, so a failing row tells which mount is
        // concerned.
        const QString start = which == QLatin1String("start") ? m_root->filePath(name) : m_start;
        const QString temp = which == QLatin1String("temp") ? m_root->filePath(name) : m_temp;
        QVERIFY(QDir().mkpath(start) && QDir().mkpath(temp));
        // Asks for 250 bytes only in the long row, where name.size() is 241. The length of the
        // temporary folder's path depends on the machine, so the row makes sure it is long enough;
        // for the other rows the limit is 0.
        QVERIFY(QFileInfo(which == QLatin1String("start") ? start : temp).absoluteFilePath().toUtf8().size() >=
                (name.size() > 200 ? 250 : 0));
        // A %PATH% expanded would name this folder instead; a program there must not run.
        QVERIFY(write(m_root->filePath(QStringLiteral("emu") + qEnvironmentVariable("PATH") + QStringLiteral("dir")) +
                          QStringLiteral("/FMSX-DOS.EXE"),
                      "not this one"));
        // In the "temp" rows the start folder is the one init() filled, and QFile::copy() fails
        // rather than replace a file.
        if (!QFile::exists(start + QStringLiteral("/FMSX-DOS.EXE")))
            QVERIFY(QFile::copy(m_standins + QStringLiteral("/FMSX-DOS.EXE"), start + QStringLiteral("/FMSX-DOS.EXE")));
        QVERIFY(write(start + QStringLiteral("/GAME.DSK"), QByteArray(imageSize, 'x')));
        QVERIFY(write(temp + QStringLiteral("/STAGED.DSK"), QByteArray(imageSize, 'x')));
        // These lie at the root of C: and of D:, exactly where the two deletions in the injected
        // name point.
        QVERIFY(write(start + QStringLiteral("/VICTIM.TXT"), "victim"));
        QVERIFY(write(temp + QStringLiteral("/VICTIM.TXT"), "victim"));
        QVERIFY(write(start + QStringLiteral("/STANDIN.CTL"), "exit 5\r\n"));

        dos::DosBoxRun run(m_dosBox, start, temp);
        QVERIFY(run.prepare());
        const QString diskA = run.dosPath(start + QStringLiteral("/GAME.DSK"));
        const QString diskB = run.dosPath(temp + QStringLiteral("/STAGED.DSK"));
        // Only the presence of a form is checked, not its shape; the markers read at the end show
        // whether it led to the right file.
        QVERIFY(!diskA.isEmpty() && !diskB.isEmpty());
        QVERIFY(write(start + QStringLiteral("/FMSX.CFG"),
                      "-diska " + diskA.toLatin1() + " -diskb " + diskB.toLatin1() + " \r\n"));
        QVERIFY(runToEnd(run, QStringLiteral("FMSX-DOS.EXE @FMSX.CFG")));
        // Compared before the exit level, as the first failing check ends the test and a deleted
        // file should be the one reported.
        QCOMPARE(read(start + QStringLiteral("/VICTIM.TXT")), QByteArray("victim"));
        QCOMPARE(read(temp + QStringLiteral("/VICTIM.TXT")), QByteArray("victim"));
        QCOMPARE(run.exitLevel(), std::optional<int>(5));
        run.cleanup();

        const QString log = QString::fromLatin1(read(start + QStringLiteral("/FMSXLOG.TXT")));
        QVERIFY2(log.startsWith(QStringLiteral("prog=FMSX-DOS\r\n")), qPrintable(log));
        // The markers differ by drive, so images swapped between A and B would be noticed.
        QCOMPARE(read(start + QStringLiteral("/GAME.DSK")).mid(16, 8), QByteArray("PINORUNA"));
        QCOMPARE(read(temp + QStringLiteral("/STAGED.DSK")).mid(16, 8), QByteArray("PINORUNB"));
    }

    void runsThatNeverEnd_data()
    {
        QTest::addColumn<QString>("dosBox"); // empty: the DOSBox found
        QTest::addColumn<QString>("commandLine");
        QTest::newRow("program missing") << ""
                                         << "NOSUCH.EXE @FMSX.CFG";
        QTest::newRow("extender missing") << ""
                                          << "NOGO32 FMSXAT.EXE";
        // /bin/true starts and ends well on the host, yet gives no level: the exit code of the
        // host process is not taken for that of the DOS program.
        QTest::newRow("not a DOSBox") << "/bin/true"
                                      << "FMSX-DOS.EXE @FMSX.CFG";
    }

    void runsThatNeverEnd()
    {
        QFETCH(QString, dosBox);
        QFETCH(QString, commandLine);
        dos::DosBoxRun run(dosBox.isEmpty() ? m_dosBox : dosBox, m_start, m_temp);
        QVERIFY(run.prepare());
        // DOSBox has to end by itself even though its program never ran; being killed by the
        // watchdog fails the test here.
        QVERIFY(runToEnd(run, commandLine));
        QCOMPARE(run.exitLevel(), std::nullopt);
        run.cleanup();
        QCOMPARE(leftInTemp(), QStringList{QStringLiteral("stage-AbC123")});
    }

    // Covers both an empty path, which is what findDosBox() gives when it finds none, and a path
    // to nothing. prepare() is not called, so cleanup() must also cope with a run that never got
    // that far.
    void missingDosBox()
    {
        dos::DosBoxRun run(QString(), m_start, m_temp);
        QVERIFY(!run.start(QStringLiteral("FMSX-DOS.EXE @FMSX.CFG")));
        QVERIFY(!run.isRunning());
        QCOMPARE(run.exitLevel(), std::nullopt);
        run.cleanup();
        QCOMPARE(leftInTemp(), QStringList{QStringLiteral("stage-AbC123")});
        dos::DosBoxRun gone(m_root->filePath(QStringLiteral("no dosbox here")), m_start, m_temp);
        QVERIFY(!gone.start(QStringLiteral("FMSX-DOS.EXE @FMSX.CFG")));
    }

    void userSettingsLast()
    {
        // The user's dosbox.conf beside the emulators comes after ours, so its keys win.
        dos::DosBoxRun run(m_dosBox, m_start, m_temp);
        QVERIFY(run.prepare());
        // Without a file beside the emulators, DOSBox must not be pointed at one.
        QVERIFY(!run.arguments().contains(m_start + QStringLiteral("/dosbox.conf")));
        QVERIFY(write(m_start + QStringLiteral("/dosbox.conf"), "[cpu]\ncycles=fixed 3000\n"));
        // Asked for again after the file was written: the list reflects what is there at the time
        // of the call, not at prepare().
        const QStringList args = run.arguments();
        const qsizetype user = args.indexOf(m_start + QStringLiteral("/dosbox.conf"));
        // indexOf() gives -1 for a missing entry, and the next check needs an entry before this
        // one.
        QVERIFY(user > 0);
        QCOMPARE(args.at(user - 1), QStringLiteral("-conf"));
        // DOSBox reads its -conf files in order and a later one overrides an earlier one, so the
        // user's has to be the last.
        QCOMPARE(args.lastIndexOf(QStringLiteral("-conf")), user - 1);
        QVERIFY(args.indexOf(run.folder() + QStringLiteral("/DOSBOX.CNF")) < user);
    }

    void destructorCleansUp()
    {
        QString folder;
        {
            dos::DosBoxRun run(m_dosBox, m_start, m_temp);
            QVERIFY(run.prepare());
            folder = run.folder();
            // Puts a link into the run's folder, so that the destructor has more to remove than an
            // empty folder.
            QVERIFY(!run.dosPath(m_images.value(QStringLiteral("long"))).isEmpty());
            QVERIFY(QFileInfo(folder).isDir());
        }
        QVERIFY(!QFileInfo::exists(folder));
        // The link is gone but the image it pointed to still has its full size.
        QCOMPARE(read(m_images.value(QStringLiteral("long"))).size(), imageSize);
    }
};

QTEST_GUILESS_MAIN(DosBoxRunTest)
#include "tst_run.moc"
