// Launches of the DOS stand-ins (real DOS executables) run as a LaunchSession through the real DOSBox,
// headless, with the real archive library staging and writing back; and the start-up's word about a
// missing DOSBox.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "emulators/dosbox/DosBoxRun.h"
#include "launch/LaunchSession.h"
#include "launch/RunnerChoice.h"
#include "platform/DosBox.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

class RecordingHost final : public launch::LaunchHost
{
public:
    void showMessage(const QString &text) override { log << text; }
    void setMainWindowEnabled(bool enabled) override { log << (enabled ? "<enabled>" : "<disabled>"); }
    bool controlKeyHeld() const override { return false; }

    QStringList log;
};

/// PINORUN_DOSBOX set for the lifetime of the object, then as it was.
class DosBoxVariable
{
public:
    explicit DosBoxVariable(const QString &value)
        : m_previous(qgetenv("PINORUN_DOSBOX"))
    {
        qputenv("PINORUN_DOSBOX", QFile::encodeName(value));
    }
    ~DosBoxVariable()
    {
        if (m_previous.isNull())
            qunsetenv("PINORUN_DOSBOX");
        else
            qputenv("PINORUN_DOSBOX", m_previous);
    }
    DosBoxVariable(const DosBoxVariable &) = delete;
    DosBoxVariable &operator=(const DosBoxVariable &) = delete;

private:
    QByteArray m_previous;
};

QString dosStandins()
{
    return qEnvironmentVariable("PINORUN_BIN_DIR") + QStringLiteral("/dos");
}

/// Puts the DOS stand-ins (or, with `posix`, the host stand-in) into the launcher's folder.
bool installEmulators(const StandinFolder &f, bool posix = false)
{
    const QString hostStandin = qEnvironmentVariable("PINORUN_BIN_DIR") + QStringLiteral("/standin");
    for (const QString &name :
         {QStringLiteral("FMSX-DOS.EXE"), QStringLiteral("FMSXAT.EXE"), QStringLiteral("GO32.EXE")}) {
        if (!QFile::copy(posix ? hostStandin : dosStandins() + QLatin1Char('/') + name, f.path(name)))
            return false;
        if (posix && !QFile::setPermissions(f.path(name), QFile::permissions(hostStandin)))
            return false;
    }
    return true;
}

/// The DOS stand-in's log, FMSXLOG.TXT in the launcher's folder, line by line.
QStringList dosLog(const StandinFolder &f)
{
    return QString::fromLatin1(lzh::fileBytes(f.path(QStringLiteral("FMSXLOG.TXT"))))
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class DosBoxLaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void launchesThroughDosBox_data();
    void launchesThroughDosBox();
    void failedRuns_data();
    void failedRuns();
    void startupSaysDosBoxIsMissing_data();
    void startupSaysDosBoxIsMissing();
};

void DosBoxLaunchTest::initTestCase()
{
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    qunsetenv("PINORUN_DOSBOX");
    if (platform::findDosBox().isEmpty() || !QFile::exists(dosStandins() + QStringLiteral("/FMSX-DOS.EXE")))
        QSKIP("needs dosbox and nasm (scripts/deps.sh installs them)");
}

void DosBoxLaunchTest::launchesThroughDosBox_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("member"); // drive A: a member of the archive GAMES.LZH
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("options"); // patterns the options the program received must hold
    QTest::addColumn<int>("disks");           // the images and pieces the program opened

    const QString link = QStringLiteral("D:\\\\RUN[0-9A-F]{5}\\\\M\\d{3}");
    // The archived disk is extracted straight into tempdir (D:); drive B is a Japanese-named image in
    // a folder with blanks, the sound log a name with a blank: both reached through links of the run.
    QTest::newRow("fMSX-DOS") << "dos"
                              << "DISK.DSK" << 4096
                              << QStringList{"^-rom 1,1 C:\\\\GAME\\.ROM -uperiod 2 ",
                                             " -diska D:\\\\DISK\\.DSK -diskb " + link + "\\.DSK ",
                                             " -font C:\\\\DEFAULT\\.FNT ", " -logsnd " + link + "\\.WAV ",
                                             " -serial stdin/C:\\\\SERIAL\\.OUT "}
                              << 2;
    // A large disk is split into pieces in tempdir ("0BIGDISKS.DSK", not an 8.3 name); each piece is given
    // through a link.
    QTest::newRow("fMSX-AT, split disk") << "at"
                                         << "BIGDISKS.DSK" << 800000
                                         << QStringList{" -diska " + link + "\\.DSK;" + link + "\\.DSK "} << 2;
}

void DosBoxLaunchTest::launchesThroughDosBox()
{
    QFETCH(QString, variant);
    QFETCH(QString, member);
    QFETCH(int, size);
    QFETCH(QStringList, options);
    QFETCH(int, disks);

    StandinFolder f{QStringList()};
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QVERIFY(installEmulators(f));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath("GAMES.LZH");
    const QByteArray original = lzh::image(size, 1);
    QVERIFY(lzh::make(arc, {{member, original}}));
    const QString diskB = f.mediaPath("my disks/ゲーム ディスク.dsk");
    QVERIFY(QDir().mkpath(QFileInfo(diskB).path()));
    QVERIFY(lzh::writeFile(diskB, lzh::image(4096, 2)));
    QVERIFY(lzh::writeFile(f.path("GAME.ROM"), lzh::image(16384, 3)));
    f.control({"exit 7"});

    LaunchSettings settings;
    settings.diskA = arc + "*" + member;
    const bool dos = variant == "dos";
    if (dos) {
        settings.diskB = diskB;
        settings.slot1 = f.path("GAME.ROM");
        settings.musicOutputFile = "sound log.wav";
        settings.serialOut = "SERIAL.OUT";
    }
    const Variant chosen = dos ? Variant::Dos : Variant::AT;
    RecordingHost host;
    const std::unique_ptr<launch::EmulatorRunner> runner = launch::runnerFor(chosen, f.dir());
    QVERIFY(launch::LaunchSession(host, *runner, settings, chosen, f.dir(), tempdir).run());

    QCOMPARE(host.log, (QStringList{"-rom 1,1", "<disabled>", "<enabled>"}));
    // The program received FMSX.CFG as written, every path in it in a form DOS reaches.
    const QStringList log = dosLog(f);
    QVERIFY2(!log.isEmpty() && log.first() == (dos ? "prog=FMSX-DOS" : "prog=FMSXAT"), qPrintable(log.join('\n')));
    const QByteArray cfg = lzh::fileBytes(f.path("FMSX.CFG"));
    QVERIFY(log.contains("cfg=" + QString::fromLatin1(cfg.chopped(2))));
    for (const QString &pattern : options)
        QVERIFY2(QRegularExpression(pattern).match(QString::fromLatin1(cfg)).hasMatch(),
                 qPrintable(pattern + "\n" + cfg));
    const QStringList opened = log.filter(QRegularExpression("^disk="));
    QCOMPARE(opened.size(), disks);
    for (const QString &line : opened)
        QVERIFY2(line.endsWith(" ok"), qPrintable(line));
    QVERIFY(log.contains("level=7"));

    // The program's writes landed in the archive (read back by lhasa) and in the plain image.
    QByteArray want = lzh::poked(original, 16, "PINORUNA");
    if (size > 737280)
        want = lzh::poked(want, 737280 + 16, "PINORUNA");
    QVERIFY(lzh::member(arc, member) == want);
    if (dos)
        QVERIFY(lzh::fileBytes(diskB) == lzh::poked(lzh::image(4096, 2), 16, "PINORUNB"));
    // Nothing of the run is left in tempdir.
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

void DosBoxLaunchTest::failedRuns_data()
{
    QTest::addColumn<QString>("dosBox"); // PINORUN_DOSBOX; "" the one found
    QTest::addColumn<bool>("removeProgram");

    // The emulator removed after the choice: DOSBox runs, the batch finds nothing to run.
    QTest::newRow("program gone") << "" << true;
    // A "DOSBox" that ends at once: no exit level is recorded.
    QTest::newRow("DOSBox runs nothing") << "/bin/true" << false;
    QTest::newRow("no DOSBox") << "/nonexistent/dosbox" << false;
}

void DosBoxLaunchTest::failedRuns()
{
    QFETCH(QString, dosBox);
    QFETCH(bool, removeProgram);

    StandinFolder f{QStringList()};
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QVERIFY(installEmulators(f));
    QTemporaryDir temp;
    const QString tempdir = temp.path() + "/";
    const QString arc = f.mediaPath("GAMES.LZH");
    QVERIFY(lzh::make(arc, {{"LONG NAME.DSK", lzh::image(4096, 1)}}));
    const QByteArray archiveBefore = lzh::fileBytes(arc);

    std::optional<DosBoxVariable> chosenDosBox;
    if (!dosBox.isEmpty())
        chosenDosBox.emplace(dosBox);
    const std::unique_ptr<launch::EmulatorRunner> runner = launch::runnerFor(Variant::Dos, f.dir());
    if (removeProgram)
        QVERIFY(QFile::remove(f.path("FMSX-DOS.EXE")));
    LaunchSettings settings;
    settings.diskA = arc + "*LONG NAME.DSK";
    RecordingHost host;
    QVERIFY(launch::LaunchSession(host, *runner, settings, Variant::Dos, f.dir(), tempdir).run());

    QCOMPARE(host.log, (QStringList{"-rom 1,1", "<disabled>", "エミュレーターが異常です", "<enabled>"}));
    QVERIFY(lzh::fileBytes(arc) == archiveBefore);
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

void DosBoxLaunchTest::startupSaysDosBoxIsMissing_data()
{
    QTest::addColumn<QString>("dosBox"); // PINORUN_DOSBOX; "" the one found
    QTest::addColumn<bool>("posix");     // the host stand-in instead of the DOS ones
    QTest::addColumn<bool>("told");

    QTest::newRow("DOS emulators, no DOSBox") << "/nonexistent/dosbox" << false << true;
    QTest::newRow("DOS emulators, DOSBox found") << "" << false << false;
    QTest::newRow("host programs, no DOSBox") << "/nonexistent/dosbox" << true << false;
}

void DosBoxLaunchTest::startupSaysDosBoxIsMissing()
{
    QFETCH(QString, dosBox);
    QFETCH(bool, posix);
    QFETCH(bool, told);

    StandinFolder f{QStringList()};
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    QVERIFY(installEmulators(f, posix));
    std::optional<DosBoxVariable> chosenDosBox;
    if (!dosBox.isEmpty())
        chosenDosBox.emplace(dosBox);
    QList<platform::MessageBox::Shown> boxes;
    platform::MessageBox::setHandler([&boxes](const platform::MessageBox::Shown &shown) {
        boxes << shown;
        return shown.buttons.first();
    });
    std::unique_ptr<AppWindows> windows = createWindows();
    platform::MessageBox::setHandler({});

    QCOMPARE(boxes.size(), told ? 1 : 0);
    if (told) {
        QCOMPARE(boxes[0].text, dos::dosBoxMissingMessage());
        QVERIFY(boxes[0].text.startsWith("DOSBoxが見つかりません。"));
    }
    // The start-up goes on as before: both emulators can be chosen, the program does not end.
    QVERIFY(!windows->mainWindow->endRequested());
    QVERIFY(windows->mainWindow->findChild<QRadioButton *>("Dos")->isEnabled());
    QVERIFY(windows->mainWindow->findChild<QRadioButton *>("AT")->isEnabled());
}

QTEST_MAIN(DosBoxLaunchTest)
#include "tst_dosbox.moc"
