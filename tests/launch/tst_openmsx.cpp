// The launch button with openMSX, the real emulator, headless: a home of its own, the dummy video and
// audio drivers, and the user's `openmsx.tcl` in the emulators' folder that switches the renderer off,
// does the emulated work, ends the run and keeps a watchdog.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "config/ConfigFile.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "emulators/openmsx/OpenMsxArguments.h"
#include "emulators/openmsx/OpenMsxCatalog.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "launch/LaunchJournal.h"
#include "launch/Recovery.h"
#include "launch/RunLog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>

#include <ctime>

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

// mtools for the disks, Info-ZIP's zip and unzip for the archives.
bool diskAndZipToolsPresent()
{
    for (const char *tool : {"mformat", "mtype", "zip", "unzip"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    }
    return true;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The disk images in a folder and below it.
QStringList imagesUnder(const QString &dir)
{
    return lzh::entriesUnder(dir).filter(QStringLiteral(".DSK"));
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

    // A machine of the user's own with two disk drives: C-BIOS MSX2 with a disk controller in slot 2,
    // whose ROM openMSX finds by its checksum among the user's system ROMs.
    void installUsersDiskMachine(const QString &name)
    {
        const QDir share(m_home->filePath(QStringLiteral("share")));
        QVERIFY(share.mkpath(QStringLiteral("machines")) && share.mkpath(QStringLiteral("systemroms")));
        QByteArray machine =
            lzh::fileBytes(openmsx::descriptionFile(QStringLiteral("machines"), QStringLiteral("C-BIOS_MSX2")));
        QVERIFY(machine.contains("<primary external=\"true\" slot=\"2\"/>"));
        machine.replace("<primary external=\"true\" slot=\"2\"/>",
                        "<primary slot=\"2\"><WD2793 id=\"User FDC\"><mem base=\"0x4000\" size=\"0x4000\"/>"
                        "<connectionstyle>Philips</connectionstyle><rom>"
                        "<sha1>547372f1044a3442aa52fcd2b3546540aba59344</sha1><filename>fdc.rom</filename></rom>"
                        "<drives>2</drives></WD2793></primary>");
        QVERIFY(lzh::writeFile(share.filePath(QStringLiteral("machines/") + name + QStringLiteral(".xml")), machine));
        QVERIFY(lzh::writeFile(share.filePath(QStringLiteral("systemroms/my fdc.bin")), QByteArray(16384, '\xff')));
    }

    static QByteArray formattedDisk()
    {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("blank.dsk"));
        if (runTool(QStringLiteral("mformat"), {QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("720"),
                                                QStringLiteral("-i"), path, QStringLiteral("::")}) != 0)
            return QByteArray();
        return lzh::fileBytes(path);
    }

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

        // The two-disk example: disk 1 of the archive in drive A, each disk naming itself in a file.
        if (QStandardPaths::findExecutable(QStringLiteral("mformat")).isEmpty())
            return;
        form->addConfigName(QStringLiteral("openmsx-2disks"));
        form->selectConfigName(QStringLiteral("openmsx-2disks"));
        form->loadConfiguration();
        QCOMPARE(form->selectedVariant(), Variant::OpenMsx);
        const QString twoDisks = f->path(QStringLiteral("TWODISKS.LZH"));
        QCOMPARE(form->settings().diskA, twoDisks + QStringLiteral("*DISK1.DSK"));
        for (const char *n : {"1", "2"}) {
            const QByteArray disk = lzh::member(twoDisks, QStringLiteral("DISK%1.DSK").arg(QLatin1String(n)));
            QCOMPARE(fileOnDisk(disk, QStringLiteral("DISK%1.TXT").arg(QLatin1String(n))),
                     QByteArray("THIS IS DISK ") + n + " OF 2.\r\n");
        }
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

    // A two-disk game with the user's own machine, which has drives: the configuration keeps the
    // machine and both disks through a save and a load, and the launch puts both disks in, with no disk interface; the
    // saves the MSX wrote onto each disk end up in the archive.
    void twoDiskGameOnTheUsersMachine()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mformat")).isEmpty())
            QSKIP("mtools is not installed");
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        installUsersDiskMachine(QStringLiteral("My_Disk_MSX2"));
        const QByteArray blank = formattedDisk();
        QCOMPARE(blank.size(), 737280);
        const QString archivePath = f->mediaPath(QStringLiteral("GAMES.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("DISK1.DSK"), blank}, {QStringLiteral("DISK2.DSK"), blank}}));
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE1.TXT")), "FIRST DISK\r\n"));
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE2.TXT")), "SECOND DISK\r\n"));
        writeScript(*f, "diskmanipulator import diska SAVE1.TXT; diskmanipulator import diskb SAVE2.TXT");

        MainWindow *form = f->form();
        LaunchSettings &s = form->settings();
        s.diskA = archivePath + QStringLiteral("*DISK1.DSK");
        s.diskB = archivePath + QStringLiteral("*DISK2.DSK");
        s.openmsxMachine = QStringLiteral("My_Disk_MSX2");
        QVERIFY(form->saveConfiguration(QStringLiteral("two disks")));
        s = LaunchSettings{};
        form->addConfigName(QStringLiteral("two disks"));
        form->selectConfigName(QStringLiteral("two disks"));
        form->loadConfiguration();
        QCOMPARE(s.diskA, archivePath + QStringLiteral("*DISK1.DSK"));
        QCOMPARE(s.diskB, archivePath + QStringLiteral("*DISK2.DSK"));
        QCOMPARE(s.openmsxMachine, QStringLiteral("My_Disk_MSX2"));

        form->launchButton->click();

        QCOMPARE(f->boxes.size(), 1);
        const QString head = f->boxes.first().text;
        QVERIFY2(isOpenMsxHead(head, openmsx::findProgram(), f->dir()), qPrintable(head));
        QVERIFY2(head.contains(QStringLiteral(" -diska ") + f->tempdir() + QStringLiteral("DISK1.DSK -diskb ") +
                               f->tempdir() + QStringLiteral("DISK2.DSK")) &&
                     !head.contains(QStringLiteral(" -ext")),
                 qPrintable(head));
        QVERIFY(QFile::exists(f->path(QStringLiteral("started.txt"))));
        QVERIFY(tempdirEmpty(*f));
        QCOMPARE(fileOnDisk(lzh::member(archivePath, QStringLiteral("DISK1.DSK")), QStringLiteral("SAVE1.TXT")),
                 QByteArray("FIRST DISK\r\n"));
        QCOMPARE(fileOnDisk(lzh::member(archivePath, QStringLiteral("DISK2.DSK")), QStringLiteral("SAVE2.TXT")),
                 QByteArray("SECOND DISK\r\n"));
    }

    // A two-disk game: disk 1 comes from an LZH archive, disk 2 from a ZIP archive, put in through the media
    // dialog while openMSX runs, then taken out; the user's own change from openMSX's console is shown. Each
    // disk's save is in its own archive as soon as it left the drive, the other members as they were, the
    // configuration unchanged, and the launcher idle meanwhile.
    void changingDisksDuringTheRun()
    {
        if (!diskAndZipToolsPresent())
            QSKIP("mtools, zip or unzip is not installed");
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        installTestDiskInterface();
        const QByteArray blank = formattedDisk();
        QCOMPARE(blank.size(), 737280);
        const QByteArray readme = "READ ME FIRST\r\n";
        const QByteArray notes = "NOTES OF THE GAME\r\n";
        const QString lzhArchive = f->mediaPath(QStringLiteral("GAMES.LZH"));
        // A tape image: the CAS header, then a BASIC file's header block.
        const QByteArray tapeImage =
            QByteArray("\x1f\xa6\xde\xba\xcc\x13\x7d\x74", 8) + QByteArray(10, '\xd3') + "GAME  ";
        QVERIFY(lzh::make(lzhArchive, {{QStringLiteral("DISK1.DSK"), blank},
                                       {QStringLiteral("README.TXT"), readme},
                                       {QStringLiteral("GAME.CAS"), tapeImage}}));
        const QString zipArchive = f->mediaPath(QStringLiteral("GAMES.ZIP"));
        QVERIFY(lzh::makeZip(zipArchive, {{QStringLiteral("DISK2.DSK"), blank}, {QStringLiteral("NOTES.TXT"), notes}}));
        const QString hostDisk = f->mediaPath(QStringLiteral("HOST.DSK"));
        QVERIFY(lzh::writeFile(hostDisk, blank));
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE1.TXT")), "ON DISK 1\r\n"));
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE2.TXT")), "ON DISK 2\r\n"));
        // The game writes onto disk 1, waits for disk 2, writes onto it, waits for the drive to be empty;
        // then the user puts a file of their own into drive B from openMSX's console. A failing test ends
        // the game at once (done.txt).
        const QByteArray script =
            "set renderer none\n"
            "after realtime 120 {exit 9}\n"
            "proc note {name text} { set f [open $name w]; puts -nonewline $f $text; close $f }\n"
            "proc disk {} { lindex [diska] 1 }\n"
            "proc waitfor {cond script} {\n"
            "    if {[file exists done.txt] && $cond ne {[file exists done.txt]}} { exit 3 }\n"
            "    if {[uplevel #0 [list expr $cond]]} { uplevel #0 $script } else {\n"
            "        after time 0.1 [list waitfor $cond $script] }\n"
            "}\n"
            "after time 1 {\n"
            "    diskmanipulator import diska SAVE1.TXT\n"
            "    set first [disk]\n"
            "    note first.txt $first\n"
            "    waitfor {[disk] ne $first} {\n"
            "        set second [disk]\n"
            "        diskmanipulator import diska SAVE2.TXT\n"
            "        note second.txt $second\n"
            "        waitfor {[disk] eq {}} {\n"
            "            diskb {" +
            QFile::encodeName(hostDisk) +
            "}\n"
            "            note console.txt {}\n"
            "            waitfor {[file exists done.txt]} {note tape.txt [lindex [cassetteplayer] 1]; exit}\n"
            "        }\n"
            "    }\n"
            "}\n";
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("openmsx.tcl")), script));

        MainWindow *form = f->form();
        LaunchSettings &s = form->settings();
        s.diskA = lzhArchive + QStringLiteral("*DISK1.DSK");
        s.openmsxDiskExtension = QStringLiteral("pinorun_testdisk");
        const QString disk1 = s.diskA;
        const QString disk2 = zipArchive + QStringLiteral("*DISK2.DSK");
        QFile::remove(launch::RunLog::defaultPath());

        // The user's part, done from the event loop while openMSX runs. A failure ends openMSX at once.
        QString failure;
        int step = 0;
        bool busy = false;
        QElapsedTimer idle;
        double cpuBefore = 0;
        MediaDialog *dialog = nullptr;
        const auto exists = [&](const char *name) { return QFile::exists(f->path(QLatin1String(name))); };
        const auto text = [&](const char *name) {
            return QString::fromUtf8(lzh::fileBytes(f->path(QLatin1String(name))));
        };
        const auto check = [&](bool ok, const QString &what) {
            if (!ok && failure.isEmpty()) {
                failure = what;
                lzh::writeFile(f->path(QStringLiteral("done.txt")), "");
            }
            return ok;
        };
        const auto pressEnter = [](QComboBox *box, const QString &path) {
            box->setEditText(path);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        };
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (busy || !failure.isEmpty())
                return;
            busy = true;
            if (step == 0 && exists("first.txt") && form->mediaDuringRun()) {
                // Only the media menu item is usable while openMSX runs.
                check(form->isEnabled() && form->mediaMenuItem->isEnabled() && !form->soundMenuItem->isEnabled() &&
                          !form->launchButton->isEnabled(),
                      QStringLiteral("the window during the run"));
                check(text("first.txt") == f->tempdir() + QStringLiteral("DISK1.DSK"), text("first.txt"));
                check(!form->close(), QStringLiteral("the window closed during the run"));
                form->mediaMenuItem->trigger();
                dialog = f->windows().mediaDialog;
                if (check(dialog && dialog->isVisible() && dialog->followsRun(), QStringLiteral("no media dialog"))) {
                    check(dialog->diskA->currentText() == disk1, dialog->diskA->currentText());
                    check(!dialog->slot1->isEnabled(), QStringLiteral("a cartridge box usable during the run"));
                    check(dialog->windowTitle() == QStringLiteral("メディアの設定 (実行中)"), dialog->windowTitle());
                    pressEnter(dialog->diskA, disk2);
                    check(dialog->diskA->currentText() == disk2,
                          QStringLiteral("disk A shows ") + dialog->diskA->currentText());
                    // Disk 1 left the drive: its save is in its archive now.
                    check(fileOnDisk(lzh::member(lzhArchive, QStringLiteral("DISK1.DSK")),
                                     QStringLiteral("SAVE1.TXT")) == "ON DISK 1\r\n",
                          QStringLiteral("disk 1's save is not in its archive"));
                    check(lzh::member(lzhArchive, QStringLiteral("README.TXT")) == readme,
                          QStringLiteral("README.TXT"));
                    check(imagesUnder(f->tempdir()) == QStringList{QStringLiteral("DISK2.DSK")},
                          imagesUnder(f->tempdir()).join(QStringLiteral(", ")));
                }
                step = 1;
            } else if (step == 1 && exists("second.txt")) {
                // openMSX's disk A is the staged copy of disk 2.
                check(text("second.txt") == f->tempdir() + QStringLiteral("DISK2.DSK"), text("second.txt"));
                // Changes that cannot be made leave disk 2 in the drive: a member the archive lacks, a file
                // openMSX cannot open.
                const qsizetype boxesBefore = f->boxes.size();
                pressEnter(dialog->diskA, zipArchive + QStringLiteral("*NOPE.DSK"));
                pressEnter(dialog->diskA, f->mediaPath(QStringLiteral("MISSING.DSK")));
                const QStringList shown = f->boxTexts().mid(boxesBefore);
                check(shown.size() == 2 &&
                          shown.at(0) ==
                              QStringLiteral("「") + zipArchive +
                                  QStringLiteral("*NOPE.DSK」の解凍に失敗しました。ディスクAはそのままです") &&
                          shown.at(1).startsWith(QStringLiteral("「") + f->mediaPath(QStringLiteral("MISSING.DSK")) +
                                                 QStringLiteral("」をディスクAに入れられませんでした。\n")),
                      shown.join(QStringLiteral(" | ")));
                check(dialog->diskA->currentText() == disk2,
                      QStringLiteral("disk A shows ") + dialog->diskA->currentText());
                check(imagesUnder(f->tempdir()) == QStringList{QStringLiteral("DISK2.DSK")},
                      imagesUnder(f->tempdir()).join(QStringLiteral(", ")));
                pressEnter(dialog->diskA, QString());
                check(dialog->diskA->currentText().isEmpty(),
                      QStringLiteral("disk A shows ") + dialog->diskA->currentText());
                check(fileOnDisk(lzh::zipMember(zipArchive, QStringLiteral("DISK2.DSK")),
                                 QStringLiteral("SAVE2.TXT")) == "ON DISK 2\r\n",
                      QStringLiteral("disk 2's save is not in its archive"));
                check(lzh::zipMember(zipArchive, QStringLiteral("NOTES.TXT")) == notes, QStringLiteral("NOTES.TXT"));
                check(imagesUnder(f->tempdir()).isEmpty(), imagesUnder(f->tempdir()).join(QStringLiteral(", ")));
                step = 2;
            } else if (step == 2 && exists("console.txt") && dialog->diskB->currentText() == hostDisk) {
                // The change made from openMSX's console is shown. A tape goes in, and stays to the end.
                pressEnter(dialog->tape, lzhArchive + QStringLiteral("*GAME.CAS"));
                check(dialog->tape->currentText() == lzhArchive + QStringLiteral("*GAME.CAS"),
                      dialog->tape->currentText());
                // Now the launcher waits, idle.
                idle.start();
                cpuBefore = processCpuSeconds();
                step = 3;
            } else if (step == 3 && idle.elapsed() >= 2000) {
                const double seconds = double(idle.elapsed()) / 1000.0;
                const double cpu = processCpuSeconds() - cpuBefore;
                qInfo("launcher CPU %.3f s over %.3f s of openMSX running (%.1f%%)", cpu, seconds,
                      100.0 * cpu / seconds);
                check(cpu < 0.25 * seconds, QStringLiteral("the launcher keeps a processor busy during the run"));
                dialog->close();
                check(form->isEnabled() && form->mediaMenuItem->isEnabled() && !form->launchButton->isEnabled(),
                      QStringLiteral("the window after the media dialog closed"));
                // Open again when openMSX ends: the dialog closes with the run.
                form->mediaMenuItem->trigger();
                check(dialog->isVisible() && dialog->diskB->currentText() == hostDisk, dialog->diskB->currentText());
                // ... with the member chooser open on the tape's archive.
                dialog->tapeArchiveButton->click();
                check(f->windows().memberChooser->isVisible(), QStringLiteral("no member chooser"));
                lzh::writeFile(f->path(QStringLiteral("done.txt")), "");
                step = 4;
            }
            busy = false;
        });
        user.start();
        form->launchButton->click();
        user.stop();

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(step, 4);
        QCOMPARE(f->boxTexts().size(), 3); // the head and the two changes refused
        QVERIFY(!dialog->isVisible() && !f->windows().memberChooser->isVisible() && dialog->isEnabled());
        QVERIFY(form->isEnabled() && form->launchButton->isEnabled() && form->soundMenuItem->isEnabled());
        QVERIFY(!form->mediaDuringRun() && !dialog->followsRun());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("メディアの設定"));
        QVERIFY(dialog->slot1->isEnabled());
        // The configuration's media are as they were; the user's own disk is left alone.
        QCOMPARE(s.diskA, disk1);
        QVERIFY(s.diskB.isEmpty());
        QCOMPARE(lzh::fileBytes(hostDisk), blank);
        QCOMPARE(text("tape.txt"), f->tempdir() + QStringLiteral("GAME.CAS"));
        QVERIFY(lzh::entriesUnder(f->tempdir()).isEmpty());
        QCOMPARE(lzh::member(lzhArchive, QStringLiteral("GAME.CAS")), tapeImage);
        QCOMPARE(fileOnDisk(lzh::member(lzhArchive, QStringLiteral("DISK1.DSK")), QStringLiteral("SAVE1.TXT")),
                 QByteArray("ON DISK 1\r\n"));
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zipArchive}) == 0);
        const QString log = QString::fromUtf8(lzh::fileBytes(launch::RunLog::defaultPath()));
        QVERIFY2(!log.contains(QStringLiteral("ディスクA: エミュレーターで")), qPrintable(log));
        for (const QString &line : {QStringLiteral("ディスクA: 挿入 ") + disk2, QStringLiteral("ディスクA: 取り出し"),
                                    QStringLiteral("書き戻し: ") + disk1 + QStringLiteral(" … 成功"),
                                    QStringLiteral("書き戻し: ") + disk2 + QStringLiteral(" … 成功"),
                                    QStringLiteral("ディスクB: エミュレーターで挿入 ") + hostDisk,
                                    QStringLiteral("テープ: 挿入 ") + lzhArchive + QStringLiteral("*GAME.CAS")})
            QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral("\n") + log));
    }

    // A launcher killed during a run, after it changed disk A from an LZH archive's disk to a ZIP archive's:
    // the disk that left the drive went back at once, and the journal names the one staged during the run,
    // which the recovery writes back with what openMSX saved after the launcher was gone.
    void launcherKilledAfterAChangeIsRecovered_data()
    {
        QTest::addColumn<bool>("sameArchive"); // disk 2 in the LZH archive of disk 1, else in a ZIP archive
        QTest::newRow("disk 2 from a ZIP archive") << false;
        QTest::newRow("both disks from one LZH archive") << true;
    }

    void launcherKilledAfterAChangeIsRecovered()
    {
        QFETCH(bool, sameArchive);
        if (!diskAndZipToolsPresent())
            QSKIP("mtools, zip or unzip is not installed");
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        installTestDiskInterface();
        const QByteArray blank = formattedDisk();
        const QString lzhArchive = f->mediaPath(QStringLiteral("GAMES.LZH"));
        const QString zipArchive = f->mediaPath(QStringLiteral("GAMES.ZIP"));
        if (sameArchive) {
            QVERIFY(
                lzh::make(lzhArchive, {{QStringLiteral("DISK1.DSK"), blank}, {QStringLiteral("DISK2.DSK"), blank}}));
        } else {
            QVERIFY(lzh::make(lzhArchive, {{QStringLiteral("DISK1.DSK"), blank}}));
            QVERIFY(lzh::makeZip(zipArchive, {{QStringLiteral("DISK2.DSK"), blank}}));
        }
        const QString disk2 = (sameArchive ? lzhArchive : zipArchive) + QStringLiteral("*DISK2.DSK");
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE1.TXT")), "BEFORE THE CHANGE\r\n"));
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE2.TXT")), "AFTER THE LAUNCHER\r\n"));
        // Disk 1 is written before the machine runs; disk 2 once it is in the drive, and the launcher
        // is gone by then.
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("openmsx.tcl")),
                               "set renderer none\n"
                               "after realtime 60 {exit 9}\n"
                               "diskmanipulator import diska SAVE1.TXT\n"
                               "set first [lindex [diska] 1]\n"
                               "proc wait {} {\n"
                               "    if {[lindex [diska] 1] eq $::first} { after time 0.1 wait; return }\n"
                               "    after realtime 1 { diskmanipulator import diska SAVE2.TXT; exit }\n"
                               "}\n"
                               "after time 0.1 wait\n"));
        QTemporaryDir temp;
        const QString tempdir = temp.path() + QLatin1Char('/');

        QProcess launcher;
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher.start(QDir(qEnvironmentVariable("PINORUN_BIN_DIR")).filePath(QStringLiteral("journal_launcher")),
                       {f->dir(), tempdir, QStringLiteral("openmsx"), QStringLiteral("change:") + disk2,
                        lzhArchive + QStringLiteral("*DISK1.DSK")});
        QVERIFY(launcher.waitForFinished(90000));
        const QByteArray output = launcher.readAllStandardOutput();
        QVERIFY2(launcher.exitStatus() == QProcess::CrashExit && output.contains("\nchanged\n"), output.constData());
        QCOMPARE(fileOnDisk(lzh::member(lzhArchive, QStringLiteral("DISK1.DSK")), QStringLiteral("SAVE1.TXT")),
                 QByteArray("BEFORE THE CHANGE\r\n"));

        // Once openMSX has ended, the journal is left for a recovery; it names the copy of disk 2.
        std::vector<archive::Journal> pending;
        QTRY_VERIFY_WITH_TIMEOUT(!(pending = archive::pendingJournals(tempdir)).empty(), 90000);
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(pending[0].copies.size(), size_t(1));
        QCOMPARE(pending[0].copies[0].copy.member, QStringLiteral("DISK2.DSK"));
        const archive::RecoveryReport report = archive::recoverByWritingBack(pending[0]);
        QVERIFY(report.journalRemoved);
        const QByteArray second = sameArchive ? lzh::member(lzhArchive, QStringLiteral("DISK2.DSK"))
                                              : lzh::zipMember(zipArchive, QStringLiteral("DISK2.DSK"));
        QCOMPARE(fileOnDisk(second, QStringLiteral("SAVE2.TXT")), QByteArray("AFTER THE LAUNCHER\r\n"));
        QCOMPARE(fileOnDisk(lzh::member(lzhArchive, QStringLiteral("DISK1.DSK")), QStringLiteral("SAVE1.TXT")),
                 QByteArray("BEFORE THE CHANGE\r\n"));
        QVERIFY(imagesUnder(tempdir).isEmpty());
        QVERIFY(archive::pendingJournals(tempdir).empty());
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

    // Last, as it makes the program's discovery ready for the tests after it: a disk on a C-BIOS
    // machine with no disk interface named takes the one the discovery found usable, and the head box
    // says which. The discovery takes a cache made for this world, as a later start does.
    void diskInterfaceTakenFromTheDiscovery()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mformat")).isEmpty())
            QSKIP("mtools is not installed");
        auto f = makeFixture();
        QVERIFY2(f->problem().isEmpty(), qPrintable(f->problem()));
        installTestDiskInterface();
        openmsx::Catalog catalog;
        catalog.machines << openmsx::Hardware{"C-BIOS_MSX2+_JP", "C-BIOS", "MSX2+ JP", "MSX2+", "", false, true, ""};
        catalog.extensions << openmsx::Hardware{
            "pinorun_testdisk", "Pinorun", "", "external disk interface", "", true, true, ""};
        QVERIFY(QDir().mkpath(QFileInfo(openmsx::cacheFile()).path()));
        QVERIFY(lzh::writeFile(openmsx::cacheFile(), catalog.toText(openmsx::cacheKey(openmsx::findProgram()))));
        QSignalSpy ready(&openmsx::Discovery::instance(), &openmsx::Discovery::ready);
        openmsx::startDiscovery();
        QVERIFY(ready.wait(10000));
        QVERIFY(openmsx::Discovery::instance().fromCache());

        const QString archivePath = f->mediaPath(QStringLiteral("GAME.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("GAME.DSK"), formattedDisk()}}));
        QVERIFY(lzh::writeFile(f->path(QStringLiteral("SAVE.TXT")), "SAVED\r\n"));
        writeScript(*f, "diskmanipulator import diska SAVE.TXT");
        f->form()->settings().diskA = archivePath + QStringLiteral("*GAME.DSK");

        f->form()->launchButton->click();

        QCOMPARE(f->boxes.size(), 1);
        const QString head = f->boxes.first().text;
        QVERIFY2(head.contains(QStringLiteral(" -ext pinorun_testdisk -diska ")) &&
                     head.endsWith(QStringLiteral("\nディスクドライブのない機種なので、ディスクインターフェース"
                                                  "「pinorun_testdisk」を使います。")),
                 qPrintable(head));
        QVERIFY(tempdirEmpty(*f));
        QCOMPARE(fileOnDisk(lzh::member(archivePath, QStringLiteral("GAME.DSK")), QStringLiteral("SAVE.TXT")),
                 QByteArray("SAVED\r\n"));
    }
};

QTEST_MAIN(OpenMsxLaunchTest)
#include "tst_openmsx.moc"