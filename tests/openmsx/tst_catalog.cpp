/*
 * Checks what the launcher learns about the installed openMSX, and what it does with that: which
 * machines and extensions are usable, which ROM is missing, and how the result is cached as text.
 * Before each test function, init builds a private home with hand-made machine descriptions and
 * points openMSX at it through environment variables. The tests then run a discovery over that
 * home and compare its catalog with what was planted. The parsing of an error line and the cache
 * text are tested on literal values. One test uses the shared discovery instance, whose state
 * outlives the test, so the others make their own.
 */
#include "emulators/openmsx/OpenMsxCatalog.h"
#include "emulators/openmsx/OpenMsxRun.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A short write counts as a failure, and the file is closed on return, so openMSX can read it at
// once.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// An unreadable file and an empty one both give an empty array, so callers have to check the
// content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A disk controller with two drives in slot 2, its ROM found by its checksum among the system ROMs.
QByteArray diskController(const char *sha1, const char *file)
{
    // The first piece is made a QByteArray so that + joins text; two plain char pointers cannot be
    // added.
    return QByteArray("<primary slot=\"2\"><WD2793 id=\"Test FDC\"><mem base=\"0x4000\" size=\"0x4000\"/>"
                      "<connectionstyle>Philips</connectionstyle><rom><sha1>") +
           sha1 + "</sha1><filename>" + file + "</filename></rom><drives>2</drives></WD2793></primary>";
}

// The SHA-1 of 16 KB of 0xff, the test controller's ROM.
const char *const blankRomSha1 = "547372f1044a3442aa52fcd2b3546540aba59344";

} // namespace

// What the installed openMSX has, asked of the real openMSX with a private home: machines of the
// test's own in the user's share folder (one whose ROM is in systemroms, one whose ROM is missing),
// the C-BIOS machines, the test disk interface; and the cache in the user's cache folder.
class OpenMsxCatalogTest : public QObject
{
    Q_OBJECT

private:
    QString m_program;
    std::unique_ptr<QTemporaryDir> m_world;

    QString share(const QString &name) const { return m_world->filePath(QStringLiteral("home/share/") + name); }

    // A discovery of its own (not the program's) run to its end.
    static std::unique_ptr<openmsx::Discovery> discover(const QString &program)
    {
        // The result of the wait is dropped here: after two minutes without an answer the
        // discovery comes back not ready, so the caller must check isReady().
        auto discovery = std::make_unique<openmsx::Discovery>();
        QSignalSpy ready(discovery.get(), &openmsx::Discovery::ready);
        discovery->start(program);
        // wait() counts only signals that come after it is called, so a discovery already ready
        // when start() returns would otherwise cost the whole timeout.
        if (!discovery->isReady())
            ready.wait(120000);
        return discovery;
    }

private slots:
    // A skip here skips every test of the class, so the tests can take m_program as set.
    void initTestCase()
    {
        m_program = openmsx::findProgram();
        if (m_program.isEmpty())
            QSKIP("openMSX is not installed (scripts/deps.sh installs it)");
    }

    void init()
    {
        m_world = std::make_unique<QTemporaryDir>();
        QVERIFY(m_world->isValid());
        qputenv("OPENMSX_HOME", QFile::encodeName(m_world->filePath(QStringLiteral("home"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_world->filePath(QStringLiteral("cache"))));
        qputenv("TMPDIR", QFile::encodeName(m_world->path()));
        // Values inherited from the caller's environment could lead openMSX to data folders other
        // than the private ones.
        qunsetenv("OPENMSX_USER_DATA");
        qunsetenv("OPENMSX_SYSTEM_DATA");

        for (const char *folder : {"machines", "extensions", "systemroms"})
            QVERIFY(QDir().mkpath(share(QLatin1String(folder))));
        const QByteArray msx2 =
            readFile(openmsx::descriptionFile(QStringLiteral("machines"), QStringLiteral("C-BIOS_MSX2")));
        // replace() does nothing when its pattern is absent, so without this check a changed or
        // unreadable C-BIOS description would yield test machines without the controller.
        QVERIFY(msx2.contains("<primary external=\"true\" slot=\"2\"/>"));
        QByteArray own = msx2;
        own.replace("<primary external=\"true\" slot=\"2\"/>", diskController(blankRomSha1, "fdc.rom"));
        // Maker and code are changed while the type stays MSX2, which gives the label test values
        // that differ from those of C-BIOS.
        own.replace("<manufacturer>C-BIOS</manufacturer>", "<manufacturer>Pinorun</manufacturer>");
        own.replace("<code>MSX2</code>", "<code>Test Drive</code>");
        QVERIFY(writeFile(share(QStringLiteral("machines/Pinorun_Drive.xml")), own));
        // The description asks for fdc.rom, but this file has another name: it can be found only
        // by its checksum, which fits 16384 bytes of 0xff.
        QVERIFY(writeFile(share(QStringLiteral("systemroms/any name.bin")), QByteArray(16384, '\xff')));
        QByteArray missing = msx2;
        // Neither this checksum nor this file name belongs to a file in the private home, so the
        // machine has to be reported with this name as its missing ROM.
        missing.replace("<primary external=\"true\" slot=\"2\"/>",
                        diskController("0123456789abcdef0123456789abcdef01234567", "pinorun_missing.rom"));
        QVERIFY(writeFile(share(QStringLiteral("machines/Pinorun_Missing.xml")), missing));

        // PINORUN_TESTDATA must be set by whoever runs the test; otherwise the path is wrong and
        // the copy below fails.
        const QString xml = qEnvironmentVariable("PINORUN_TESTDATA") + QStringLiteral("/openmsx/pinorun_testdisk.xml");
        QVERIFY(QFile::copy(xml, share(QStringLiteral("extensions/pinorun_testdisk.xml"))));
        QVERIFY(writeFile(share(QStringLiteral("extensions/pinorun_testdisk.rom")), QByteArray(16384, '\xff')));
    }

    void cleanup()
    {
        qunsetenv("OPENMSX_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    void machinesAsTheUserHasThem()
    {
        const auto discovery = discover(m_program);
        QVERIFY(discovery->isReady());
        // The cache folder belongs to this test, so the answer must come from openMSX itself.
        QVERIFY(!discovery->fromCache());
        const openmsx::Catalog &catalog = discovery->catalog();

        const openmsx::Hardware *drive = catalog.machine(QStringLiteral("Pinorun_Drive"));
        QVERIFY(drive);
        QVERIFY2(drive->usable, qPrintable(drive->missing));
        QVERIFY(drive->diskDrive);
        QCOMPARE(openmsx::machineLabel(*drive), QStringLiteral("Pinorun Test Drive (MSX2) [ディスク]"));

        const openmsx::Hardware *missing = catalog.machine(QStringLiteral("Pinorun_Missing"));
        QVERIFY(missing);
        QVERIFY(!missing->usable);
        QCOMPARE(missing->missing, QStringLiteral("pinorun_missing.rom"));

        for (const char *name : {"C-BIOS_MSX1", "C-BIOS_MSX2_JP", "C-BIOS_MSX2+"}) {
            const openmsx::Hardware *cbios = catalog.machine(QLatin1String(name));
            // The message has to work for a null pointer too: it then shows the machine's name
            // instead of the missing ROM.
            QVERIFY2(cbios && cbios->usable && !cbios->diskDrive, cbios ? qPrintable(cbios->missing) : name);
        }
        QCOMPARE(catalog.machine(QStringLiteral("C-BIOS_MSX2+"))->type, QStringLiteral("MSX2+"));
        // Debian's other machines need ROMs this world lacks.
        const openmsx::Hardware *panasonic = catalog.machine(QStringLiteral("Panasonic_FS-A1GT"));
        // An installation without this machine passes as well.
        if (panasonic) {
            QVERIFY(!panasonic->usable);
            QCOMPARE(panasonic->missing, QStringLiteral("fs-a1gt_firmware.rom"));
            QCOMPARE(openmsx::typeLabel(panasonic->type), QStringLiteral("turbo R"));
        }

        const QList<openmsx::Hardware> interfaces = catalog.diskInterfaces();
        const openmsx::Hardware *testdisk = catalog.extension(QStringLiteral("pinorun_testdisk"));
        QVERIFY(testdisk);
        QVERIFY2(testdisk->diskDrive && testdisk->usable, qPrintable(testdisk->missing));
        // An extra extension offered as a disk interface fails here, and the size is checked
        // before first(), which needs a list that is not empty.
        QCOMPARE(interfaces.size(), 1);
        QCOMPARE(interfaces.first().name, QStringLiteral("pinorun_testdisk"));
    }

    // The check before a launch names the missing ROM: asked of openMSX while the program's discovery
    // is not ready, then taken from its catalog.
    void unusableMachineRefused()
    {
        for (int round = 0; round < 2; ++round) {
            const QString message = openmsx::unusableMachineMessage(m_program, QStringLiteral("Pinorun_Missing"));
            QVERIFY2(message.contains(QStringLiteral("「Pinorun_Missing」")) &&
                         message.contains(QStringLiteral("「pinorun_missing.rom」")),
                     qPrintable(message));
            // The empty name and an unknown machine give no message either: only a machine known
            // to lack a ROM is refused.
            for (const char *usable : {"Pinorun_Drive", "C-BIOS_MSX2", "", "No_Such_Machine"})
                QCOMPARE(openmsx::unusableMachineMessage(m_program, QLatin1String(usable)), QString());
            if (round == 0) {
                // Shows that the first round was answered without starting the shared discovery. A
                // test that started it earlier in this process would break this check.
                QVERIFY(!openmsx::Discovery::instance().isStarted());
                QSignalSpy ready(&openmsx::Discovery::instance(), &openmsx::Discovery::ready);
                openmsx::Discovery::instance().start(m_program);
                // Here the signal must arrive after start() has returned, because wait() does not
                // count an earlier one.
                QVERIFY(ready.wait(120000));
                QVERIFY(openmsx::Discovery::instance().catalog().machine(QStringLiteral("Pinorun_Missing")));
            }
        }
    }

    void missingRomFile_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("file");
        QTest::newRow("machine")
            << "Fatal error: Error in \"Panasonic_FS-A1GT\" machine: Couldn't find ROM file for "
               "\"PanasonicRom\" fs-a1gt_firmware.rom (sha1: e779c338eb91a7dea3ff75f3fde76b8af22c4a3a)."
            << "fs-a1gt_firmware.rom";
        // This line also says "Couldn't find", but of a machine and not a ROM file, so the result
        // is empty.
        QTest::newRow("other fault") << "Fatal error: Couldn't find machine: No_Such"
                                     << "";
    }

    void missingRomFile()
    {
        QFETCH(QString, line);
        QFETCH(QString, file);
        QCOMPARE(openmsx::missingRomFile(line), file);
    }

    // The cache's text reads back as the same catalog, for its own key only.
    void cacheText()
    {
        openmsx::Catalog catalog;
        // The tab and the line break are there on purpose: the text form turns each into a space,
        // so "X\t1" reads back as "X 1".
        catalog.machines << openmsx::Hardware{"A_B", "Maker", "X\t1", "MSX2", "Line\nbreak", true, false, "a.rom"};
        catalog.extensions << openmsx::Hardware{"fdc", "", "", "external disk interface", "", true, true, ""};
        const QByteArray text = catalog.toText(QStringLiteral("key 1"));
        const std::optional<openmsx::Catalog> back = openmsx::Catalog::fromText(text, QStringLiteral("key 1"));
        QVERIFY(back);
        QCOMPARE(back->machines.first().code, QStringLiteral("X 1"));
        QCOMPARE(back->machines.first().description, QStringLiteral("Line break"));
        // The extension has no such characters, so it can be compared whole.
        QCOMPARE(back->extensions, catalog.extensions);
        QVERIFY(!openmsx::Catalog::fromText(text, QStringLiteral("key 2")));
        // With its last five bytes cut off the text is refused even under the right key, so a
        // cache cut short like this is not taken for a smaller catalog.
        QVERIFY(!openmsx::Catalog::fromText(text.left(text.size() - 5), QStringLiteral("key 1")));
    }
};

// No display is needed, yet there is an application object with the event loop that the signal
// waits rely on.
QTEST_GUILESS_MAIN(OpenMsxCatalogTest)
#include "tst_catalog.moc"
