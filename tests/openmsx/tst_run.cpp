#include "emulators/openmsx/OpenMsxArguments.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "launch/Staging.h"
#include "launch/support_lzh.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs of the real openMSX, headless: no window (dummy video driver, no renderer), a home of its own,
// and a watchdog in case a script goes wrong. What the emulator saw is read back through Tcl scripts
// given as the user's `openmsx.tcl`, which runs after the launcher's settings script, so the whole
// argument list is the launcher's own.
namespace {

// What a row of the read-back table changes: the record, the staged media, the extras.
struct Setup
{
    LaunchSettings s;
    option::StagedPaths staged;
    openmsx::OpenMsxExtras extras;
};
using Change = void (*)(Setup &);

} // namespace

Q_DECLARE_METATYPE(Change)

class OpenMsxRunTest : public QObject
{
    Q_OBJECT

private:
    QString m_program;
    QString m_systemTemp; // TMPDIR points into each run's home, so the folders are made here
    std::unique_ptr<QTemporaryDir> m_startdir;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_tempdir;

    QString startFile(const QString &name) const { return QDir(m_startdir->path()).filePath(name); }
    QString tempdir() const { return m_tempdir->path() + QLatin1Char('/'); }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeScript(const QByteArray &tcl) { QVERIFY(writeFile(startFile(QStringLiteral("openmsx.tcl")), tcl)); }

    // A run as a launch makes it, from the settings record, with the renderer off and a watchdog.
    openmsx::RunOutcome launch(const LaunchSettings &s, const option::StagedPaths &staged,
                               const openmsx::OpenMsxExtras &extras = {})
    {
        return openmsx::runSettings(m_program, s, staged, extras, m_startdir->path(), tempdir(),
                                    {QStringLiteral("-command"), QStringLiteral("set renderer none"),
                                     QStringLiteral("-command"), QStringLiteral("after realtime 30 {exit 9}")});
    }

    // Nothing of a run may stay in the launcher's temporary folder.
    bool tempdirEmpty() const
    {
        return QDir(m_tempdir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    static int runTool(const QString &program, const QStringList &args, QByteArray *output = nullptr)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return -1;
        if (output)
            *output = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The test disk interface (a controller, two drives, a blank ROM) among openMSX's extensions.
    void installTestDiskInterface()
    {
        const QDir extensions(m_home->filePath(QStringLiteral("share/extensions")));
        QVERIFY(QDir().mkpath(extensions.path()));
        const QString xml = qEnvironmentVariable("PINORUN_TESTDATA") + QStringLiteral("/openmsx/pinorun_testdisk.xml");
        QVERIFY(QFile::copy(xml, extensions.filePath(QStringLiteral("pinorun_testdisk.xml"))));
        QVERIFY(writeFile(extensions.filePath(QStringLiteral("pinorun_testdisk.rom")), QByteArray(16384, '\xff')));
    }

private slots:
    void initTestCase()
    {
        m_program = openmsx::findProgram();
        if (m_program.isEmpty())
            QSKIP("openMSX is not installed (scripts/deps.sh installs it)");
        m_systemTemp = QDir::tempPath();
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }

    void init()
    {
        const QString pattern = m_systemTemp + QStringLiteral("/pinorun-openmsx-XXXXXX");
        m_startdir = std::make_unique<QTemporaryDir>(pattern);
        m_home = std::make_unique<QTemporaryDir>(pattern);
        m_tempdir = std::make_unique<QTemporaryDir>(pattern);
        qputenv("OPENMSX_HOME", QFile::encodeName(m_home->path()));
        qputenv("TMPDIR", QFile::encodeName(m_home->path()));
    }

    // Each mapper choice reaches openMSX as its ROM type, and the cartridge's banks switch the way that
    // mapper switches them: a write of 5 to its bank register shows bank 5 in the window it serves.
    void mapperTypes_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("romType");
        QTest::addColumn<int>("bankRegister");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("bank8k"); // the 8 KB bank that the window then shows
        QTest::newRow("Konami 8k") << 0 << "8kB" << 0x6000 << 0x6000 << 5;
        QTest::newRow("Konami 16k") << 1 << "16kB" << 0x8000 << 0x8000 << 10;
        QTest::newRow("Konami5 8k") << 2 << "KonamiSCC" << 0x9000 << 0x8000 << 5;
        QTest::newRow("Konami4 8k") << 3 << "Konami" << 0x8000 << 0x8000 << 5;
        QTest::newRow("Ascii 8k") << 4 << "ASCII8" << 0x7000 << 0x8000 << 5;
        QTest::newRow("Ascii 16k") << 5 << "ASCII16" << 0x7000 << 0x8000 << 10;
    }

    void mapperTypes()
    {
        QFETCH(int, item);
        QFETCH(QString, romType);
        QFETCH(int, bankRegister);
        QFETCH(int, window);
        QFETCH(int, bank8k);

        // 128 KB, each 8 KB bank filled with its own number.
        QByteArray rom;
        for (int bank = 0; bank < 16; ++bank)
            rom += QByteArray(8192, static_cast<char>(bank));
        QVERIFY(writeFile(startFile(QStringLiteral("bank.rom")), rom));
        writeScript(QStringLiteral(R"(after time 1 {
    set f [open result.txt w]
    set slot [machine_info external_slot slota]
    set base [expr {[lindex $slot 0] * 0x40000 + ([lindex $slot 1] eq "X" ? 0 : [lindex $slot 1] * 0x10000)}]
    puts $f [dict get [machine_info device bank.rom] mappertype]
    debug write {slotted memory} [expr {$base + %1}] 5
    puts $f [debug read {slotted memory} [expr {$base + %2 + 0x100}]]
    close $f
    exit
}
)")
                        .arg(bankRegister)
                        .arg(window)
                        .toUtf8());

        LaunchSettings s;
        s.slot1Mapper = item;
        option::StagedPaths staged;
        staged.slot1 = startFile(QStringLiteral("bank.rom"));
        const openmsx::RunOutcome outcome = launch(s, staged);
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        const QList<QByteArray> result = readFile(startFile(QStringLiteral("result.txt"))).split('\n');
        QVERIFY(result.size() >= 2);
        QCOMPARE(QString::fromLatin1(result[0]), romType);
        QCOMPARE(result[1].toInt(), bank8k);
        QVERIFY(tempdirEmpty());
    }

    // The test disk interface in openMSX's home, a blank formatted disk image, and a script that has
    // the emulator write SAVE.TXT onto the disk in drive A.
    void prepareDiskRun(const QString &image, const QByteArray &saved)
    {
        installTestDiskInterface();
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(runTool(QStandardPaths::findExecutable(QStringLiteral("mformat")),
                         {QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("720"), QStringLiteral("-i"),
                          image, QStringLiteral("::")}),
                 0);
        QVERIFY(writeFile(startFile(QStringLiteral("SAVE.TXT")), saved));
        // A relative name: openMSX runs in the emulators' folder.
        writeScript("after time 1 {diskmanipulator import diska SAVE.TXT; exit}\n");
    }

    static QByteArray fileOnDisk(const QString &image, const char *name)
    {
        QByteArray content;
        if (runTool(QStandardPaths::findExecutable(QStringLiteral("mtype")),
                    {QStringLiteral("-i"), image, QStringLiteral("::") + QLatin1String(name)}, &content) != 0)
            return QByteArray();
        return content;
    }

    static bool haveMtools() { return !QStandardPaths::findExecutable(QStringLiteral("mformat")).isEmpty(); }

    // A disk interface of our own (a controller, two drives, a blank ROM) lets the emulator write the
    // image in drive A: the host file holds the new file afterwards.
    void diskWrittenByTheEmulator()
    {
        if (!haveMtools())
            QSKIP("mtools is not installed");
        const QString image = startFile(QStringLiteral("GAME.DSK"));
        const QByteArray saved = "SAVED BY THE MSX\r\n";
        prepareDiskRun(image, saved);
        if (QTest::currentTestFailed())
            return;

        LaunchSettings s;
        s.diskA = image;
        openmsx::OpenMsxExtras extras;
        extras.diskExtension = QStringLiteral("pinorun_testdisk");
        QCOMPARE(openmsx::mediaCheck(s, extras), QString());
        option::StagedPaths staged;
        staged.diskA = image;
        const openmsx::RunOutcome outcome = launch(s, staged, extras);
        QVERIFY2(outcome.success, qPrintable(outcome.message));

        QCOMPARE(fileOnDisk(image, "SAVE.TXT"), saved);
        QVERIFY(tempdirEmpty());
    }

    // The disk in drive A is GAME.LZH*GAME.DSK: taken out into tempdir, written by the emulator, put
    // back. The archive then holds the new image (read by lhasa), and nothing stays in tempdir.
    void diskInAnArchiveComesBack()
    {
        if (!haveMtools())
            QSKIP("mtools is not installed");
        const QString image = startFile(QStringLiteral("GAME.DSK"));
        const QByteArray saved = "SAVED INTO THE ARCHIVE\r\n";
        prepareDiskRun(image, saved);
        if (QTest::currentTestFailed())
            return;
        const QString archivePath = startFile(QStringLiteral("GAME.LZH"));
        QVERIFY(lzh::make(archivePath, {{QStringLiteral("GAME.DSK"), readFile(image)}}));
        QVERIFY(QFile::remove(image));

        LaunchSettings s;
        s.diskA = archivePath + QStringLiteral("*GAME.DSK");
        openmsx::OpenMsxExtras extras;
        extras.diskExtension = QStringLiteral("pinorun_testdisk");
        QCOMPARE(openmsx::mediaCheck(s, extras), QString());
        archive::Staging staging(tempdir());
        option::StagedPaths staged;
        staged.diskA = staging.stage(s.diskA).path;
        QCOMPARE(staged.diskA, tempdir() + QStringLiteral("GAME.DSK"));
        const openmsx::RunOutcome outcome = launch(s, staged, extras);
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        staging.writeBack(s.diskA, false);

        QVERIFY(tempdirEmpty());
        const QByteArray back = lzh::member(archivePath, QStringLiteral("GAME.DSK"));
        QCOMPARE(back.size(), 737280);
        QVERIFY(writeFile(image, back));
        QCOMPARE(fileOnDisk(image, "SAVE.TXT"), saved);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("slot1");
        QTest::addColumn<bool>("disk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("machine without its system ROMs") << "Philips_NMS_8250"
                                                         << "" << false << "Couldn't find ROM file";
        QTest::newRow("missing cartridge file") << ""
                                                << "nothing.rom" << false << "nothing.rom";
        QTest::newRow("disk on a machine without a drive") << ""
                                                           << "" << true << "No disk drive A present";
    }

    // openMSX stops: the message is the launcher's, with openMSX's own line below it.
    void failures()
    {
        QFETCH(QString, machine);
        QFETCH(QString, slot1);
        QFETCH(bool, disk);
        QFETCH(QString, reason);

        LaunchSettings s;
        option::StagedPaths staged;
        if (!slot1.isEmpty())
            staged.slot1 = startFile(slot1);
        if (disk) {
            QVERIFY(writeFile(startFile(QStringLiteral("GAME.DSK")), QByteArray(737280, '\0')));
            s.diskA = staged.diskA = startFile(QStringLiteral("GAME.DSK"));
        }
        const openmsx::OpenMsxExtras extras{machine, QString()};
        // The check before the launch names the cause of the last case in the launcher's words.
        QCOMPARE(openmsx::mediaCheck(s, extras).isEmpty(), !disk);

        const openmsx::RunOutcome outcome = launch(s, staged, extras);
        QVERIFY(!outcome.success);
        const QStringList lines = outcome.message.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("エミュレーターが異常です"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Fatal error: ")) && lines[1].contains(reason),
                 qPrintable(lines[1]));
        QVERIFY(tempdirEmpty());
    }

    void programThatCannotStart()
    {
        const openmsx::RunOutcome outcome =
            openmsx::run(startFile(QStringLiteral("openmsx")), {}, m_startdir->path(), tempdir());
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.message, QStringLiteral("エミュレーターが異常です"));
        QVERIFY(tempdirEmpty());
    }

    // A launcher killed while openMSX ran left its messages file and its run folder: the next run removes
    // them, and leaves those of a launcher still running alone.
    void leftMessageFilesGo()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 gonePid = gone.processId();
        const QString left = tempdir() + QStringLiteral("openmsx-%1-1.err").arg(gonePid);
        QVERIFY(gone.waitForFinished());
        QProcess running;
        running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        const QString kept = tempdir() + QStringLiteral("openmsx-%1-1.err").arg(running.processId());
        QVERIFY(writeFile(left, "Fatal error\n") && writeFile(kept, ""));
        // The run folders the same: with the settings script and a machine description in them.
        const QString leftFolder = tempdir() + QStringLiteral("openmsx-%1-1.run").arg(gonePid);
        const QString keptFolder = tempdir() + QStringLiteral("openmsx-%1-1.run").arg(running.processId());
        QVERIFY(QDir().mkpath(leftFolder + QStringLiteral("/machine")) && QDir().mkpath(keptFolder));
        QVERIFY(writeFile(leftFolder + QStringLiteral("/settings.tcl"), "exit\n"));

        openmsx::run(startFile(QStringLiteral("openmsx")), {}, m_startdir->path(), tempdir());
        running.kill();
        running.waitForFinished();
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(leftFolder));
        QVERIFY(QFileInfo::exists(keptFolder));
    }

    // The run's own settings (here volume, gamma and sprites, which openMSX would otherwise save) never
    // reach the user's settings file in openMSX's home.
    void userSettingsUntouched()
    {
        writeScript("after time 1 exit\n");
        LaunchSettings s;
        s.volume = 5;
        s.gammaText = QStringLiteral("2.0");
        s.allSprites = false;
        const openmsx::RunOutcome outcome = launch(s, {});
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        const QByteArray settings = readFile(m_home->filePath(QStringLiteral("share/settings.xml")));
        for (const char *id : {"\"master_volume\"", "\"gamma\"", "\"limitsprites\""})
            QVERIFY2(!settings.contains(id), settings.constData());
    }

    void rendererOfTheUsersSettings_data()
    {
        QTest::addColumn<QString>("saved"); // the renderer in the user's settings.xml; empty: no file
        QTest::addColumn<QString>("running");
        QTest::newRow("nothing saved: openMSX's default") << ""
                                                          << "SDLGL-PP";
        QTest::newRow("saved SDL") << "SDL"
                                   << "SDL";
        QTest::newRow("saved none") << "none"
                                    << "none";
    }

    // Run through its control connection openMSX would start without a window; the launcher gives it the
    // renderer of the user's own settings, which the user's script sees.
    void rendererOfTheUsersSettings()
    {
        QFETCH(QString, saved);
        QFETCH(QString, running);
        if (!saved.isEmpty()) {
            QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("share"))));
            QVERIFY(writeFile(m_home->filePath(QStringLiteral("share/settings.xml")),
                              "<!DOCTYPE settings SYSTEM 'settings.dtd'>\n<settings>\n  <settings>\n"
                              "    <setting id=\"scale_factor\">2</setting>\n    <setting id=\"renderer\">" +
                                  saved.toUtf8() + "</setting>\n  </settings>\n  <bindings/>\n</settings>\n"));
        }
        writeScript("set f [open probe.txt w]; puts -nonewline $f [set renderer]; close $f; exit\n");
        const openmsx::RunOutcome outcome = launch(LaunchSettings{}, {});
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        QCOMPARE(QString::fromUtf8(readFile(startFile(QStringLiteral("probe.txt")))), running);
    }

    // One row per mapped setting and per combination of slots: the settings record as the dialogs leave
    // it, and what openMSX reports after the launcher's settings were applied (a probe in the user's
    // script, which runs after them, evaluates a Tcl expression). Media names are files in the
    // emulators' folder: A.ROM and B.ROM (16 KB cartridges), A.DSK, B.DSK (disks), T.CAS (a tape).
    void settingsReadBack_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("expected");

        QTest::newRow("speed typed") << Change([](Setup &u) { u.s.cpuSpeed = "300"; }) << "set speed"
                                     << "300";
        QTest::newRow("speed text no number: the track bar's") << Change([](Setup &u) {
            u.s.cpuSpeed = "fast";
            u.s.cpuSpeedPosition = 250;
        }) << "set speed"
                                                               << "250";
        QTest::newRow("sync off") << Change([](Setup &u) { u.s.syncEmulation = false; }) << "set throttle"
                                  << "false";
        QTest::newRow("sprites limited") << Change([](Setup &u) { u.s.allSprites = false; }) << "set limitsprites"
                                         << "true";
        QTest::newRow("every sprite") << Change([](Setup &) {}) << "set limitsprites"
                                      << "false";
        QTest::newRow("interrupt period 4") << Change([](Setup &u) { u.s.updatePeriod = "4"; })
                                            << "list [set minframeskip] [expr {[set maxframeskip] >= 3}]"
                                            << "3 1";
        QTest::newRow("gamma with a decimal comma") << Change([](Setup &u) { u.s.gammaText = "2,5"; }) << "set gamma"
                                                    << "2.5";
        QTest::newRow("volume 15") << Change([](Setup &u) { u.s.volume = 15; }) << "set master_volume"
                                   << "100";
        QTest::newRow("no sound") << Change([](Setup &u) { u.s.soundDevice = SoundDevice::None; }) << "set mute"
                                  << "true";
        QTest::newRow("sound on") << Change([](Setup &) {}) << "set mute"
                                  << "false";
        QTest::newRow("SCC off silences both SCC cartridges") << Change([](Setup &u) {
            u.s.scc = false;
            u.staged.slot1 = "A.ROM";
            u.staged.slot2 = "B.ROM";
            u.s.slot1Mapper = u.s.slot2Mapper = 2;
        }) << "list [set SCC_volume] [set {SCC (1)_volume}]"
                                                              << "0 0";
        QTest::newRow("SCC on") << Change([](Setup &u) {
            u.staged.slot1 = "A.ROM";
            u.s.slot1Mapper = 2;
        }) << "expr {[set SCC_volume] > 0}"
                                << "1";
        QTest::newRow("no joystick") << Change([](Setup &u) { u.s.joystickPort = JoystickPort::None; })
                                     << "plug joyporta"
                                     << "joyporta: ";
        QTest::newRow("joystick in port 2") << Change([](Setup &u) { u.s.joystickPort = JoystickPort::Port2; })
                                            << "list [plug joyporta] [plug joyportb]"
                                            << "{joyporta: } {joyportb: keyjoystick1}";
        QTest::newRow("buttons swapped") << Change([](Setup &u) { u.s.swapButtons = true; })
                                         << "list [set keyjoystick1.triga] [set keyjoystick1.trigb]"
                                         << "M SPACE";
        QTest::newRow("RAM 8 pages on the MSX2+") << Change([](Setup &) {}) << "expr {[debug size {Main RAM}] / 16384}"
                                                  << "8";
        QTest::newRow("RAM 256 pages") << Change([](Setup &u) { u.s.ramPages = "256"; })
                                       << "expr {[debug size {Main RAM}] / 16384}"
                                       << "256";
        QTest::newRow("RAM 32 pages on an MSX1") << Change([](Setup &u) {
            u.s.ramPages = "32";
            u.s.msxModel = "msx";
        }) << "list [machine_info type] [expr {[debug size {Main RAM}] / 16384}]"
                                                 << "MSX 32";
        QTest::newRow("machine by model and 50 Hz") << Change([](Setup &u) {
            u.s.msxModel = "msx2";
            u.s.interruptFrequency = InterruptFrequency::Hz50;
        }) << "list [machine_info type] [dict get [openmsx_info machines C-BIOS_MSX2] type]"
                                                    << "MSX2 MSX2";
        QTest::newRow("slot 1 and slot 2") << Change([](Setup &u) {
            u.staged.slot1 = "A.ROM";
            u.staged.slot2 = "B.ROM";
        }) << "list [slot slota] [slot slotb]"
                                           << "{1 X A.ROM} {2 X B.ROM}";
        QTest::newRow("slot 1, slot 2, a disk interface and RAM") << Change([](Setup &u) {
            u.staged.slot1 = "A.ROM";
            u.staged.slot2 = "B.ROM";
            u.staged.diskA = "A.DSK";
            u.extras.diskExtension = "pinorun_testdisk";
            u.s.ramPages = "64";
        })
                                                                  << "list [slot slota] [slot slotc] "
                                                                     "[slot slotd] [file tail [lindex [diska] 1]] "
                                                                     "[expr {[debug size {Main RAM}] / 16384}]"
                                                                  << "{1 X A.ROM} {2 0 B.ROM} {2 1 pinorun_testdisk} "
                                                                     "A.DSK 64";
        QTest::newRow("slot 2, a disk interface and RAM")
            << Change([](Setup &u) {
                   u.staged.slot2 = "B.ROM";
                   u.staged.diskA = "A.DSK";
                   u.staged.diskB = "B.DSK";
                   u.extras.diskExtension = "pinorun_testdisk";
                   u.s.ramPages = "128";
               })
            << "list [slot slota] [slot slotb] "
               "[file tail [lindex [diskb] 1]] [expr {[debug size {Main RAM}] / 16384}]"
            << "{1 X pinorun_testdisk} {2 X B.ROM} B.DSK 128";
        QTest::newRow("tape") << Change([](Setup &u) { u.staged.tape = "T.CAS"; })
                              << "file tail [lindex [cassetteplayer] 1]"
                              << "T.CAS";
        QTest::newRow("ext: a quoted Tcl command")
            << Change([](Setup &u) { u.s.extraOptions = "-command 'set speed 777'"; }) << "set speed"
            << "777";
    }

    void settingsReadBack()
    {
        QFETCH(Change, change);
        QFETCH(QString, probe);
        QFETCH(QString, expected);

        installTestDiskInterface();
        QVERIFY(writeFile(startFile(QStringLiteral("A.ROM")), "AB" + QByteArray(16382, '\0')));
        QVERIFY(writeFile(startFile(QStringLiteral("B.ROM")), "AB" + QByteArray(16382, '\0')));
        QVERIFY(writeFile(startFile(QStringLiteral("A.DSK")), QByteArray(737280, '\0')));
        QVERIFY(writeFile(startFile(QStringLiteral("B.DSK")), QByteArray(737280, '\0')));
        const QByteArray casHeader("\x1f\xa6\xde\xba\xcc\x13\x7d\x74", 8);
        QVERIFY(writeFile(startFile(QStringLiteral("T.CAS")), casHeader + QByteArray(10, '\xd3') + "GAME  "));
        // `slot NAME`: what a cartridge slot holds, a file by its name without the folder.
        writeScript("proc slot {name} {set s [machine_info external_slot $name]\n"
                    "    lreplace $s 2 2 [file tail [lindex $s 2]]}\n"
                    "after time 1 {set f [open probe.txt w]; puts -nonewline $f [" +
                    probe.toUtf8() + "]; close $f; exit}\n");

        Setup u;
        change(u);
        for (QString *path : {&u.staged.slot1, &u.staged.slot2, &u.staged.diskA, &u.staged.diskB, &u.staged.tape}) {
            if (!path->isEmpty())
                *path = startFile(*path);
        }
        const openmsx::RunOutcome outcome = launch(u.s, u.staged, u.extras);
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        QCOMPARE(QString::fromUtf8(readFile(startFile(QStringLiteral("probe.txt")))), expected);
        QVERIFY(tempdirEmpty());
    }

    // The sound output under exactly the name given, a relative one in the emulators' folder: openMSX
    // would add ".wav" to it and put it in its own home.
    void soundOutputUnderItsName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no .wav") << "music.out";
        QTest::newRow("a .wav name") << "music.wav";
        QTest::newRow("capitals") << "MUSIC.WAV";
    }

    void soundOutputUnderItsName()
    {
        QFETCH(QString, name);
        writeScript("after time 1 exit\n");
        LaunchSettings s;
        s.musicOutputFile = name;
        const openmsx::RunOutcome outcome = launch(s, {});
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        const QByteArray wav = readFile(startFile(name));
        QVERIFY2(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE", qPrintable(name));
        QCOMPARE(
            QDir(m_startdir->path())
                .entryList({QStringLiteral("*.wav"), QStringLiteral("*.WAV"), QStringLiteral("*.out")}, QDir::Files),
            QStringList{name});
        QVERIFY(tempdirEmpty());
    }

    // The user's script runs after the launcher's settings: what it sets at its top level stays.
    void userScriptHasTheLastWord()
    {
        writeScript("set throttle off\nset speed 250\nset master_volume 20\n"
                    "after time 1 {set f [open probe.txt w]; puts -nonewline $f "
                    "[list [set throttle] [set speed] [set master_volume]]; close $f; exit}\n");
        LaunchSettings s; // throttle on, speed 105, volume 67
        const openmsx::RunOutcome outcome = launch(s, {});
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        QCOMPARE(readFile(startFile(QStringLiteral("probe.txt"))), QByteArray("false 250 20"));
    }

    // The demo cartridge shows its screen of text on a C-BIOS machine with the default settings.
    void demoCartridgeShowsText()
    {
        const QString demo = qEnvironmentVariable("PINORUN_BIN_DIR") + QStringLiteral("/pinorun-demo.rom");
        if (!QFile::exists(demo))
            QSKIP("the demo cartridge was not built (no Z80 assembler)");
        writeScript(R"(after time 8 {
    set f [open screen.txt w]
    for {set i 0} {$i < 960} {incr i} { puts -nonewline $f [format %c [debug read VRAM $i]] }
    close $f
    exit
}
)");
        LaunchSettings s;
        s.syncEmulation = false; // as fast as the host goes
        option::StagedPaths staged;
        staged.slot1 = demo;
        const openmsx::RunOutcome outcome = launch(s, staged);
        QVERIFY2(outcome.success, qPrintable(outcome.message));
        const QByteArray screen = readFile(startFile(QStringLiteral("screen.txt")));
        QVERIFY2(screen.startsWith("PINORUN DEMO CARTRIDGE"), screen.constData());
        QVERIFY(screen.contains("Close this window to return."));
    }
};

QTEST_MAIN(OpenMsxRunTest)
#include "tst_run.moc"
