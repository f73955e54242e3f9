// The launch button with openMSX, the real emulator, headless: a home of its own, the dummy video and
// audio drivers, and the user's `openmsx.tcl` in the emulators' folder that switches the renderer off,
// does the emulated work, ends the run and keeps a watchdog.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "config/ConfigFile.h"
#include "emulators/openmsx/OpenMsxArguments.h"
#include "emulators/openmsx/OpenMsxRun.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The head box before an openMSX launch: the command line that runs, the program first, the words as a
// shell reads them, with the launcher's settings script before the user's.
bool isOpenMsxHead(const QString &text, const QString &program, const QString &startdir)
{
    const QStringList words = openmsx::shellWords(text.section(QLatin1Char('\n'), 0, 0));
    const qsizetype ours = words.indexOf(QStringLiteral("-script"));
    return words.size() > 4 && words.at(0) == program && words.at(1) == QStringLiteral("-machine") && ours > 0 &&
           words.at(ours + 1).endsWith(QStringLiteral(".run/settings.tcl")) &&
           words.mid(ours + 2, 2) == QStringList{QStringLiteral("-script"), startdir + QStringLiteral("/openmsx.tcl")};
}

int runTool(const QString &name, const QStringList &args, QByteArray *output = nullptr)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return -1;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A file on an MSX disk image, as mtools reads it; null when it is not there.
QByteArray fileOnDisk(const QByteArray &image, const QString &name)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("disk.dsk"));
    if (!lzh::writeFile(path, image))
        return QByteArray();
    QByteArray content;
    if (runTool(QStringLiteral("mtype"), {QStringLiteral("-i"), path, QStringLiteral("::") + name}, &content) != 0)
        return QByteArray();
    return content;
}

} // namespace

class OpenMsxLaunchTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    // The fixture's folder without the fMSX stand-ins; openMSX's own temporary files go into its home,
    // apart from the launcher's temporary folder (taken when the windows were made).
    std::unique_ptr<LaunchFixture> makeFixture()
    {
        auto f = std::make_unique<LaunchFixture>(QStringList{});
        if (f->problem().isEmpty())
            qputenv("TMPDIR", QFile::encodeName(m_home->path()));
        return f;
    }

    // The user's script: the renderer off, a watchdog, then `work` after `seconds` emulated seconds and
    // the end.
    static void writeScript(const LaunchFixture &f, const QByteArray &work, int seconds = 1)
    {
        const QByteArray script = "set renderer none\n"
                                  "after realtime 30 {exit 9}\n"
                                  "set f [open started.txt w]; close $f\n"
                                  "after time " +
                                  QByteArray::number(seconds) + " {" + work + "; exit}\n";
        QVERIFY(lzh::writeFile(f.path(QStringLiteral("openmsx.tcl")), script));
    }

    // The test disk interface (a controller, two drives, a blank ROM) among openMSX's extensions.
    void installTestDiskInterface()
    {
        const QDir extensions(m_home->filePath(QStringLiteral("share/extensions")));
        QVERIFY(QDir().mkpath(extensions.path()));
        const QString xml = qEnvironmentVariable("PINORUN_TESTDATA") + QStringLiteral("/openmsx/pinorun_testdisk.xml");
        QVERIFY(QFile::copy(xml, extensions.filePath(QStringLiteral("pinorun_testdisk.xml"))));
        QVERIFY(lzh::writeFile(extensions.filePath(QStringLiteral("pinorun_testdisk.rom")), QByteArray(16384, '\xff')));
    }

    static bool tempdirEmpty(const LaunchFixture &f) { return lzh::entriesUnder(f.tempdir()).isEmpty(); }

private slots:
    void initTestCase()
    {
        if (openmsx::findProgram().isEmpty())
            QSKIP("openMSX is not installed (scripts/deps.sh installs it)");
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("OPENMSX_HOME", QFile::encodeName(m_home->path()));
    }

    void cleanup() { qunsetenv("PINORUN_OPENMSX"); }

    // A configuration saved with openMSX and the test disk interface, loaded from the list and launched:
    // GAME.LZH*GAME.DSK comes out into tempdir, openMSX writes SAVE.TXT onto it, and the archive holds
    // the new image afterwards. No FMSX.CFG is written for openMSX.
    void diskInAnArchiveComesBackWithTheSave()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mformat")).isEmpty())
            QSKIP("mtools is not installed");
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        MainWindow *form = f->form();
        // Neither fMSX emulator is there: openMSX is the one checked.
        QVERIFY(form->openMsxButton->isChecked());
        QCOMPARE(form->selectedVariant(), Variant::OpenMsx);

        installTestDiskInterface();
        const QString image = f->mediaPath(QStringLiteral("GAME.DSK"));
        QCOMPARE(runTool(QStringLiteral("mformat"), {QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("720"),
                                                     QStringLiteral("-i"), image, QStringLiteral("::")}),
                 0);
        const QString archivePath = f->mediaPath(QStringLiteral("GAME.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("GAME.DSK"), lzh::fileBytes(image)}}));
        QVERIFY(QFile::remove(image));
        const QByteArray saved = "SAVED BY THE MSX\r\n";
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE.TXT")), saved));
        writeScript(*f, "diskmanipulator import diska SAVE.TXT");

        // Saved as a configuration and loaded back from the list.
        LaunchSettings &s = form->settings();
        s.diskA = archivePath + QStringLiteral("*GAME.DSK");
        s.openmsxDiskExtension = QStringLiteral("pinorun_testdisk");
        QVERIFY(form->saveConfiguration(QStringLiteral("game")));
        const QList<QByteArray> lines = lzh::fileBytes(f->path(QStringLiteral("cfgs/game"))).split('\n');
        QCOMPARE(lines.size(), config::lineCount + 1 + 1);
        QCOMPARE(lines.at(0), QByteArray("openMSX\r"));
        QCOMPARE(lines.at(46), QByteArray("openMSX.diskInterface=pinorun_testdisk\r"));
        s = LaunchSettings{};
        form->addConfigName(QStringLiteral("game"));
        form->selectConfigName(QStringLiteral("game"));
        form->loadConfiguration();
        QCOMPARE(s.openmsxDiskExtension, QStringLiteral("pinorun_testdisk"));
        QCOMPARE(form->selectedVariant(), Variant::OpenMsx);

        form->launchButton->click();

        QCOMPARE(f->boxes.size(), 1);
        QVERIFY2(isOpenMsxHead(f->boxes.first().text, openmsx::findProgram(), f->dir()),
                 qPrintable(f->boxes.first().text));
        QVERIFY(f->boxes.first().text.contains(QStringLiteral(" -ext pinorun_testdisk -diska ") + f->tempdir() +
                                               QStringLiteral("GAME.DSK")));
        QVERIFY(QFile::exists(f->path(QStringLiteral("started.txt"))));
        QVERIFY(form->isEnabled());
        QVERIFY(tempdirEmpty(*f));
        QCOMPARE(lzh::fileBytes(f->path(QStringLiteral("FMSX.CFG"))), StandinFolder::oldCfg());
        const QByteArray back = lzh::member(archivePath, QStringLiteral("GAME.DSK"));
        QCOMPARE(back.size(), 737280);
        QCOMPARE(fileOnDisk(back, QStringLiteral("SAVE.TXT")), saved);
    }

    // A disk on a C-BIOS machine, which has no drive: the launcher says so before anything else, and
    // neither stages the disk nor starts openMSX.
    void diskWithoutADriveIsRefused()
    {
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        writeScript(*f, "");
        const QString archivePath = f->mediaPath(QStringLiteral("GAME.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("GAME.DSK"), lzh::image(737280, 1)}}));
        f->form()->settings().diskA = archivePath + QStringLiteral("*GAME.DSK");

        f->form()->launchButton->click();

        QCOMPARE(f->boxes.size(), 1);
        const QString message = f->boxes.first().text;
        QVERIFY2(message.contains(QStringLiteral("C-BIOS_MSX2+_JP")) &&
                     message.contains(QStringLiteral("「openMSXの機種」")) &&
                     message.contains(QStringLiteral("「ディスクインターフェース」")),
                 qPrintable(message));
        QVERIFY(!QFile::exists(f->path(QStringLiteral("started.txt"))));
        QVERIFY(tempdirEmpty(*f));
        QVERIFY(f->form()->isEnabled());
    }

    // The demo folder of scripts/run: its configuration "openmsx-demo", loaded from the list, runs the
    // demo cartridge on C-BIOS, which shows its screen of text.
    void demoFolderRunsTheCartridge()
    {
        const QString bin = qEnvironmentVariable("PINORUN_BIN_DIR");
        if (!QFile::exists(bin + QStringLiteral("/pinorun-demo.rom")))
            QSKIP("the demo cartridge was not built (no Z80 assembler)");
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        QProcess makeDemo;
        makeDemo.start(
            QStringLiteral("bash"),
            {qEnvironmentVariable("PINORUN_SOURCE_DIR") + QStringLiteral("/scripts/make-demo"), bin, f->dir()});
        QVERIFY(makeDemo.waitForFinished(60000));
        QVERIFY2(makeDemo.exitCode() == 0, makeDemo.readAllStandardError().constData());
        writeScript(*f,
                    "set out [open screen.txt w]\n"
                    "for {set i 0} {$i < 960} {incr i} { puts -nonewline $out [format %c [debug read VRAM $i]] }\n"
                    "close $out",
                    8);

        MainWindow *form = f->form();
        form->addConfigName(QStringLiteral("openmsx-demo"));
        form->selectConfigName(QStringLiteral("openmsx-demo"));
        form->loadConfiguration();
        QCOMPARE(form->selectedVariant(), Variant::OpenMsx);
        QCOMPARE(form->settings().slot1, f->path(QStringLiteral("pinorun-demo.rom")));
        form->settings().syncEmulation = false; // as fast as the host goes
        form->launchButton->click();

        QCOMPARE(f->boxes.size(), 1);
        QVERIFY2(isOpenMsxHead(f->boxes.first().text, openmsx::findProgram(), f->dir()),
                 qPrintable(f->boxes.first().text));
        const QByteArray screen = lzh::fileBytes(f->path(QStringLiteral("screen.txt")));
        QVERIFY2(screen.startsWith("PINORUN DEMO CARTRIDGE"), screen.constData());
        QVERIFY(tempdirEmpty(*f));
    }

    // A machine whose system ROMs are missing: the launcher says so before anything else, naming the
    // ROM file openMSX lacks, and neither stages the media nor starts openMSX.
    void machineWithoutItsRomsIsRefused()
    {
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        writeScript(*f, "");
        const QString archivePath = f->mediaPath(QStringLiteral("GAMES.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("GAME.ROM"), lzh::image(32768, 2)}}));
        LaunchSettings &s = f->form()->settings();
        s.slot1 = archivePath + QStringLiteral("*GAME.ROM");
        s.openmsxMachine = QStringLiteral("Philips_NMS_8250");

        f->form()->launchButton->click();

        QCOMPARE(f->boxes.size(), 1);
        const QString message = f->boxes.first().text;
        QVERIFY2(message.contains(QStringLiteral("「Philips_NMS_8250」")) && message.contains(QStringLiteral(".rom」")),
                 qPrintable(message));
        QVERIFY(!QFile::exists(f->path(QStringLiteral("started.txt"))));
        QVERIFY(tempdirEmpty(*f));
        QVERIFY(f->form()->isEnabled());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("programMissing");
        QTest::addColumn<QString>("openMsxLine"); // a part of openMSX's own line; empty for none
        QTest::newRow("unknown machine") << "No_Such_Machine" << false << "No_Such_Machine";
        QTest::newRow("openMSX gone since start-up") << "" << true << "";
    }

    // openMSX stops on an error, or cannot be started: the failure message, with openMSX's own line
    // when it left one; the cartridge taken out of its archive is gone again and the window usable.
    void failures()
    {
        QFETCH(QString, machine);
        QFETCH(bool, programMissing);
        QFETCH(QString, openMsxLine);

        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        writeScript(*f, "");
        const QString archivePath = f->mediaPath(QStringLiteral("GAMES.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("GAME.ROM"), lzh::image(32768, 2)}}));
        LaunchSettings &s = f->form()->settings();
        s.slot1 = archivePath + QStringLiteral("*GAME.ROM");
        s.openmsxMachine = machine;
        if (programMissing)
            qputenv("PINORUN_OPENMSX", QFile::encodeName(f->path(QStringLiteral("openmsx"))));

        f->form()->launchButton->click();

        QCOMPARE(f->boxes.size(), 2);
        QVERIFY2(isOpenMsxHead(f->boxes.at(0).text, programMissing ? QStringLiteral("openmsx") : openmsx::findProgram(),
                               f->dir()),
                 qPrintable(f->boxes.at(0).text));
        const QStringList lines = f->boxes.at(1).text.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("エミュレーターが異常です"));
        if (openMsxLine.isEmpty()) {
            QCOMPARE(lines.size(), 1);
        } else {
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.at(1).startsWith(QStringLiteral("Fatal error: ")) && lines.at(1).contains(openMsxLine),
                     qPrintable(lines.at(1)));
        }
        QVERIFY(f->form()->isEnabled());
        QVERIFY(tempdirEmpty(*f));
        QCOMPARE(lzh::member(archivePath, QStringLiteral("GAME.ROM")), lzh::image(32768, 2));
    }
};

QTEST_MAIN(OpenMsxLaunchTest)
#include "tst_openmsx.moc"
