/*
 * Checks the conversion between a LaunchSettings record and the bytes of a configuration file, in
 * both directions, and how saves and loads behave on disk. Most tests write `changed()` and read
 * it into `before()`, two records that differ in many fields, so a setting that is wrongly left
 * alone or wrongly set shows up. Expected records are derived from these two by `emptyValues()`
 * and `changedAsLoaded()`, while `linesOf()` and `joined()` take a file apart and rebuild it
 * around one altered line. The tests that touch files rely on `init()`, which makes a temporary
 * folder with an empty `cfgs` the current directory.
 */
#include "config/ConfigFile.h"
#include "core/Sjis.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

// Lets a whole record be a column of test data, stored by QTest::newRow() and fetched by QFETCH.
Q_DECLARE_METATYPE(LaunchSettings)

namespace {

// Every setting away from its default; a media path and the font file hold Japanese text, with a NEC
// (①) and an IBM (髙) extension character.
LaunchSettings changed()
{
    LaunchSettings s;
    s.variant = Variant::AT;
    s.diskA = QStringLiteral("C:\\ゲーム\\①髙.dsk");
    s.diskB = QStringLiteral("b.dsk");
    s.slot1 = QStringLiteral("rom1.rom");
    s.slot2 = QStringLiteral("ロム2.rom");
    s.slot1Mapper = 3;
    s.slot2Mapper = 5;
    s.tape = QStringLiteral("tape.cas");
    s.diskDrive = false;
    s.interruptFrequency = InterruptFrequency::Hz50;
    s.syncEmulation = false;
    s.allSprites = false;
    s.vgaMode = true;
    s.positionEmulation = PositionEmulation::Vertical;
    s.videoMode = VideoMode::Mode256x212;
    s.chipset = Chipset::S3;
    s.updatePeriod = QStringLiteral("150");
    // Has no line in the file, so a load must leave the target's own value; `before()` uses 77 to
    // show it.
    s.refreshDelay = QStringLiteral("9");
    // The slider and its text agree here, yet a load gives 20, because it takes the slider from
    // the whole part of the text.
    s.gammaTenths = 25;
    s.gammaText = QStringLiteral("2.5");
    s.textFont = QStringLiteral("漢字.FNT");
    s.musicOutputFile = QStringLiteral("music.mid");
    s.debugWeight1 = false;
    s.debugWeight2 = s.debugWeight4 = s.debugWeight8 = s.debugWeight16 = true;
    s.painterRom = true;
    s.joystickPort = JoystickPort::Port2;
    s.swapButtons = true;
    s.soundDevice = SoundDevice::Awe32;
    s.volume = 12;
    s.scc = false;
    s.fmEmulation = FmEmulation::OplAndMpu401;
    s.soundQuality = QStringLiteral("5");
    s.stereo = QStringLiteral("40");
    s.reverb = QStringLiteral("60");
    s.chorus = QStringLiteral("20");
    s.channelPriority = QStringLiteral("1,2,3");
    s.msxModel = QStringLiteral("msx");
    s.vramPages = QStringLiteral("16");
    s.ramPages = QStringLiteral("32");
    // Deliberately unlike the text below: the position is not saved, and a load works it out again
    // from the text.
    s.cpuSpeedPosition = 300;
    s.cpuSpeed = QStringLiteral("1000");
    s.serialIn = QStringLiteral("COM1");
    s.serialOut = QStringLiteral("COM2");
    s.extraOptions = QStringLiteral("-trap 1");
    s.interruptPeriod = QStringLiteral("20000");
    s.dos2 = true;
    return s;
}

// The record a file is read into: no choice at its button 0, no integer at its minimum, no text empty.
LaunchSettings before()
{
    // Starts from `changed()` and gives many fields a third value, neither the default nor the one
    // in the file, so that "kept", "loaded" and "reset" can be told apart.
    LaunchSettings s = changed();
    s.diskB = QStringLiteral("keep-b.dsk");
    s.refreshDelay = QStringLiteral("77");
    s.slot1Mapper = 5;
    s.slot2Mapper = 4;
    s.interruptFrequency = InterruptFrequency::Hz60;
    s.videoMode = VideoMode::Mode320x240;
    s.joystickPort = JoystickPort::Port1;
    s.soundDevice = SoundDevice::SoundBlaster;
    s.fmEmulation = FmEmulation::Mpu401;
    s.updatePeriod = QStringLiteral("50");
    s.soundQuality = QStringLiteral("4");
    s.chorus = QStringLiteral("30");
    s.volume = 7;
    s.gammaTenths = 30;
    s.gammaText = QStringLiteral("3.0");
    s.cpuSpeedPosition = 200;
    s.cpuSpeed = QStringLiteral("200");
    s.interruptPeriod = QStringLiteral("9000");
    s.debugWeight1 = true;
    s.diskDrive = true;
    return s;
}

// What a record becomes when every line of the file is empty.
LaunchSettings emptyValues(LaunchSettings s)
{
    // A first line other than the exact names "AT" and "openMSX" selects this variant, and so does
    // an empty one.
    s.variant = Variant::Dos;
    // Texts are taken as they stand, so an empty line empties them. The mapper indices and
    // `refreshDelay` are missing from this function because an empty file leaves them alone.
    for (QString *text :
         {&s.diskA, &s.diskB, &s.slot1, &s.slot2, &s.tape, &s.channelPriority, &s.msxModel, &s.vramPages, &s.ramPages,
          &s.serialIn, &s.serialOut, &s.extraOptions, &s.textFont, &s.musicOutputFile})
        text->clear();
    // A flag is true just when its line reads exactly "True", so an empty line turns it off
    // whatever the record held.
    for (bool *flag :
         {&s.diskDrive, &s.syncEmulation, &s.allSprites, &s.vgaMode, &s.debugWeight1, &s.debugWeight2, &s.debugWeight4,
          &s.debugWeight8, &s.debugWeight16, &s.swapButtons, &s.painterRom, &s.scc, &s.dos2})
        *flag = false;
    // An empty choice reads as number 0, which is a valid button for these settings, unlike a
    // number out of range, which changes nothing.
    s.interruptFrequency = InterruptFrequency::Hz60;
    s.positionEmulation = PositionEmulation::Off;
    s.videoMode = VideoMode::Mode320x200;
    s.chipset = Chipset::Vesa;
    s.joystickPort = JoystickPort::None;
    s.soundDevice = SoundDevice::None;
    s.fmEmulation = FmEmulation::Off;
    // Integer fields never end up empty: the missing number reads as 0 and is raised to the
    // field's minimum, here 0 and further down 1 and 1000.
    s.updatePeriod = s.chorus = s.stereo = s.reverb = QStringLiteral("0");
    s.volume = 0;
    s.soundQuality = QStringLiteral("1");
    s.interruptPeriod = QStringLiteral("1000");
    s.gammaTenths = 0;
    // `gamma_val` and `Speed_val` keep the text itself, empty as it is, while their sliders go to
    // the lowest position, 0 and 25.
    s.gammaText.clear();
    s.cpuSpeedPosition = 25;
    s.cpuSpeed.clear();
    return s;
}

// `changed()` as it comes back from its own file into `target`.
LaunchSettings changedAsLoaded(const LaunchSettings &target)
{
    LaunchSettings s = changed();
    // The file does not hold this setting, so the value of the record read into survives.
    s.refreshDelay = target.refreshDelay;
    // "2.5" has the whole part 2, which makes 20 tenths.
    s.gammaTenths = 20;
    // The speed text "1000" lies above the slider's range and is clamped to its upper end.
    s.cpuSpeedPosition = 550;
    return s;
}

// Gives the lines a save would write, without their ends. The index is one less than the line
// numbers used in the test names and comments.
QList<QByteArray> linesOf(const LaunchSettings &s)
{
    // The bytes end with CR LF, so the split leaves an empty piece at the end, which is removed,
    // and a CR on each line, which is chopped: "AT\r\nx\r\n" becomes "AT" and "x". A text with an
    // LF of its own would be cut in two.
    QList<QByteArray> lines = config::writeConfig(s).split('\n');
    lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(1);
    return lines;
}

// Puts the end after the last line as well, as a save does; tests that want a file without it cut
// it off again.
QByteArray joined(const QList<QByteArray> &lines, const QByteArray &end = "\r\n")
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + end;
    return bytes;
}

// Reads bytes into a record; the variant switch stands in as it acts on `painter`.
struct Loaded
{
    // The record after the load, including what the callback did to it.
    LaunchSettings settings;
    // The variants the callback was called with, in order, so a test can tell a missing call from
    // a repeated one.
    QList<Variant> switches;
};

// The record is passed by value, so a caller's target stays unchanged and can be used again to
// build the expected result.
Loaded load(const QByteArray &bytes, LaunchSettings settings = before())
{
    Loaded result{std::move(settings), {}};
    config::readConfig(bytes, result.settings, [&result](Variant v) {
        result.switches << v;
        result.settings.painterRom = v == Variant::AT;
    });
    return result;
}

// Names the record's differences, so a failure says which setting is wrong.
QByteArray differences(const LaunchSettings &a, const LaunchSettings &b)
{
    // Compares the records as they would be written, which names the line that differs. The direct
    // checks after the loop add settings that have no line of their own or are not written as
    // such.
    QByteArray text;
    const QList<QByteArray> la = linesOf(a);
    const QList<QByteArray> lb = linesOf(b);
    for (int i = 0; i < std::max(la.size(), lb.size()); ++i) {
        // The records may produce different numbers of lines, as a disk B adds one; the missing
        // side shows as "(none)".
        const QByteArray left = la.value(i, "(none)");
        const QByteArray right = lb.value(i, "(none)");
        if (left != right)
            text += "line " + QByteArray::number(i + 1) + ": '" + left + "' != '" + right + "'; ";
    }
    // The slider's value is not in the file, so two records can write the same bytes and still
    // differ here.
    if (a.gammaTenths != b.gammaTenths)
        text += "gamma " + QByteArray::number(a.gammaTenths) + " != " + QByteArray::number(b.gammaTenths) + "; ";
    if (a.cpuSpeedPosition != b.cpuSpeedPosition)
        text += "cpuspeed " + QByteArray::number(a.cpuSpeedPosition) + " != " + QByteArray::number(b.cpuSpeedPosition) +
                "; ";
    if (a.diskB != b.diskB || a.refreshDelay != b.refreshDelay)
        text += "DiskB or Linedelay; ";
    // Compares the numbers themselves, since the lines hold only the names that belong to them.
    if (a.slot1Mapper != b.slot1Mapper || a.slot2Mapper != b.slot2Mapper)
        text += "type1/type2 index; ";
    return text;
}

// A macro and not a function, so that a failure names the line of the test and returns from it.
// Both arguments appear twice in the expansion and should have no side effects.
#define COMPARE_SETTINGS(actual, expected)                                                                             \
    QVERIFY2((actual) == (expected), differences((actual), (expected)).constData())

} // namespace

// Tests the written bytes, single lines, whole files and the handling of files in `cfgs`. The data
// functions build complete expected records, and the test functions compare all settings, so a
// line that disturbs another line's setting is caught too.
class ConfigFileTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void writtenBytes_data();
    void writtenBytes();
    void saveThenLoad();
    void singleLine_data();
    void singleLine();
    void leadByteEndsLine_data();
    void leadByteEndsLine();
    void bytesSaveBack_data();
    void bytesSaveBack();
    void wholeFile_data();
    void wholeFile();
    void switchRunsBeforeLaterLines();
    void openMsxLines_data();
    void openMsxLines();
    void fileOf46LinesClearsOpenMsxSettings();
    void linesAfter46_data();
    void linesAfter46();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void readOnlyFileStays();
    void filesInCfgs();
    void missingFile();
    void unreadableFileReadsEmpty();
    void namesOutsideCfgs_data();
    void namesOutsideCfgs();

private:
    // The current directory while a test runs; a fresh one for each test function and data row.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the process was before the test, to be restored in `cleanup()`.
    QString m_previousDir;
};

// The configuration functions look for `cfgs` relative to the current directory, so moving into a
// temporary folder keeps the tests away from real configurations.
void ConfigFileTest::init()
{
    // Has to be read before the directory changes below.
    m_previousDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
}

void ConfigFileTest::cleanup()
{
    // Leaves the folder before it is deleted; some systems refuse to remove the current directory,
    // and others would leave the process in one that no longer exists.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// Spells out the expected bytes by hand, so an error made alike in writing and reading cannot
// cancel out.
void ConfigFileTest::writtenBytes_data()
{
    QTest::addColumn<LaunchSettings>("settings");
    QTest::addColumn<QByteArray>("expected");

    // Integer fields are written as they read: a typed 250 not yet clamped, an emptied field as its minimum.
    LaunchSettings typed = changed();
    // Written as typed, although a load of the same line would clamp it to 200.
    typed.updatePeriod = QStringLiteral("250");
    // Expected as "0" in the line between chorus and reverb, the minimum of the field.
    typed.stereo = QString();
    // Not a number, so the minimum of the sound quality, 1, is expected.
    typed.soundQuality = QStringLiteral("x");
    QTest::newRow("changed") << typed
                             << QByteArray("AT\r\n"
                                           "C:\\\x83\x51\x81\x5b\x83\x80\\\x87\x40\xfb\xfc.dsk\r\n"
                                           "C:\\\x83\x51\x81\x5b\x83\x80\\\x87\x40\xfb\xfc.dsk\r\n"
                                           "rom1.rom\r\n"
                                           "\x83\x8d\x83\x80"
                                           "2.rom\r\n"
                                           "tape.cas\r\n"
                                           "Konami4 8k\r\nAscii 16k\r\n"
                                           "False\r\n50\r\nFalse\r\nFalse\r\nTrue\r\n"
                                           "2\r\n3\r\n1\r\n250\r\n2.5\r\n"
                                           "False\r\nTrue\r\nTrue\r\nTrue\r\nTrue\r\n"
                                           "\x8a\xbf\x8e\x9a.FNT\r\n"
                                           "music.mid\r\n"
                                           "True\r\nTrue\r\n2\r\n5\r\n3\r\n12\r\nFalse\r\n"
                                           "1\r\n20\r\n0\r\n60\r\n1,2,3\r\n1000\r\n20000\r\nTrue\r\n"
                                           "msx\r\n16\r\n32\r\nCOM1\r\nCOM2\r\n-trap 1\r\n"
                                           "DiskB=b.dsk\r\n");
    // No disk B is set, so no entry follows and the file has just its 46 lines; the last one, for
    // the extra options, is empty.
    QTest::newRow("defaults") << LaunchSettings{}
                              << QByteArray("DOS\r\n\r\n\r\n\r\n\r\n\r\n"
                                            "Konami 16k\r\nKonami 16k\r\n"
                                            "True\r\n60\r\nTrue\r\nTrue\r\nFalse\r\n"
                                            "0\r\n0\r\n2\r\n2\r\n1.0\r\n"
                                            "True\r\nFalse\r\nFalse\r\nFalse\r\nFalse\r\n"
                                            "DEFAULT.FNT\r\n\r\n"
                                            "False\r\nFalse\r\n1\r\n255\r\n0\r\n10\r\nTrue\r\n"
                                            "3\r\n0\r\n0\r\n7\r\n3,2,1\r\n105\r\n7000\r\nFalse\r\n"
                                            "msx2+\r\n8\r\n8\r\nstdin\r\nstdout\r\n\r\n");
    // An index of -1 means that no mapper is selected; its name is written as an empty line, so
    // the following lines keep their numbers.
    LaunchSettings none;
    none.slot1Mapper = -1;
    none.slot2Mapper = -1;
    QByteArray noneBytes = config::writeConfig(LaunchSettings{});
    // Takes the default bytes and blanks the two mapper lines, so everything else must be written
    // as before.
    noneBytes.replace("Konami 16k\r\nKonami 16k\r\n", "\r\n\r\n");
    QTest::newRow("no mapper selected") << none << noneBytes;
}

void ConfigFileTest::writtenBytes()
{
    QFETCH(LaunchSettings, settings);
    QFETCH(QByteArray, expected);
    QCOMPARE(config::writeConfig(settings), expected);
    // One line more than the fixed count when a disk B is set; none of these records has openMSX
    // settings or kept lines, which would add others.
    QCOMPARE(linesOf(settings).size(), config::lineCount + (settings.diskB.isEmpty() ? 0 : 1));
}

// Everything the file holds comes back, disk B too; `Linedelay` keeps the target's value, `gamma`
// follows the whole part of `gamma_val` and `cpuspeed` the clamped `Speed_val`.
void ConfigFileTest::saveThenLoad()
{
    // Kept apart from the loaded record because the expected result takes `refreshDelay` from it.
    const LaunchSettings target = before();
    const Loaded loaded = load(config::writeConfig(changed()), target);
    COMPARE_SETTINGS(loaded.settings, changedAsLoaded(target));
    QCOMPARE(loaded.settings.gammaText, QStringLiteral("2.5"));
    QCOMPARE(loaded.settings.gammaTenths, 20);
    QCOMPARE(loaded.settings.cpuSpeed, QStringLiteral("1000"));
    QCOMPARE(loaded.settings.cpuSpeedPosition, 550);
    QCOMPARE(loaded.switches, QList<Variant>{Variant::AT});

    // And a file read back writes the same bytes again.
    QCOMPARE(config::writeConfig(loaded.settings), config::writeConfig(changed()));
}

void ConfigFileTest::singleLine_data()
{
    // Counted from 1, as the comments and row names count them.
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LaunchSettings>("expected");
    QTest::addColumn<Variant>("switchedTo");

    // Builds the expected record from `before()` plus the one change the line makes; an empty
    // change says that the line is ignored or sets what was there already. The default variant is
    // AT, as in `before()`.
    const auto row = [](const char *name, int line, const QByteArray &text, auto change,
                        Variant switched = Variant::AT) {
        LaunchSettings e = before();
        change(e);
        QTest::newRow(name) << line << text << e << switched;
    };
    using S = LaunchSettings;
    // The name of the variant is compared exactly: the rows after this one show that other case or
    // a trailing blank selects DOS.
    row("variant AT", 1, "AT", [](S &) {});
    row(
        "variant at", 1, "at", [](S &s) { s.variant = Variant::Dos; }, Variant::Dos);
    row(
        "variant empty", 1, "", [](S &s) { s.variant = Variant::Dos; }, Variant::Dos);
    row(
        "variant AT with blank", 1, "AT ", [](S &s) { s.variant = Variant::Dos; }, Variant::Dos);
    row(
        "variant openMSX", 1, "openMSX", [](S &s) { s.variant = Variant::OpenMsx; }, Variant::OpenMsx);
    row(
        "variant openmsx", 1, "openmsx", [](S &s) { s.variant = Variant::Dos; }, Variant::Dos);
    row("line 2 overridden by line 3", 2, "other.dsk", [](S &) {});
    row("line 3 decides DiskA", 3, "other.dsk", [](S &s) { s.diskA = QStringLiteral("other.dsk"); });
    row("DiskA empty", 3, "", [](S &s) { s.diskA.clear(); });
    // The line is looked up among the mapper names, and its place there becomes the index. An
    // empty or unknown name, or one in other case, leaves the old index.
    row("type1 Konami4 8k", 7, "Konami4 8k", [](S &s) { s.slot1Mapper = 3; });
    row("type1 empty", 7, "", [](S &) {});
    row("type1 lower case", 7, "konami 8k", [](S &) {});
    row("type2 Konami 8k", 8, "Konami 8k", [](S &s) { s.slot2Mapper = 0; });
    // Just the exact word "True" turns a flag on, so the lower-case form turns it off.
    row("flag true", 9, "true", [](S &s) { s.diskDrive = false; });
    row("flag empty", 9, "", [](S &s) { s.diskDrive = false; });
    row("flag True", 13, "True", [](S &s) { s.vgaMode = true; });
    row("ifreq 50", 10, "50", [](S &s) { s.interruptFrequency = InterruptFrequency::Hz50; });
    // Compared as text and not as a number: "050" does not select 50 Hz.
    row("ifreq 050", 10, "050", [](S &) {});
    // A number without a button, too high or negative, leaves the choice as it was, while the
    // empty line two rows on reads as 0 and selects the first button.
    row("position 7", 14, "7", [](S &) {});
    row("position -1", 14, "-1", [](S &) {});
    row("position empty", 14, "", [](S &s) { s.positionEmulation = PositionEmulation::Off; });
    // Reading stops at the point, so "3.0" is the number 3.
    row("position 3.0", 14, "3.0", [](S &s) { s.positionEmulation = PositionEmulation::All; });
    row("videomode 2", 15, "2", [](S &s) { s.videoMode = VideoMode::Mode640x480; });
    row("videomode 4", 15, "4", [](S &) {});
    row("chipset 2", 16, "2", [](S &s) { s.chipset = Chipset::Detect; });
    row("chipset empty", 16, "", [](S &s) { s.chipset = Chipset::Vesa; });
    // Numbers in integer fields are clamped and not refused: 500 becomes 200 and -5 becomes 0.
    row("uperiod 500", 17, "500", [](S &s) { s.updatePeriod = QStringLiteral("200"); });
    row("uperiod 0", 17, "0", [](S &s) { s.updatePeriod = QStringLiteral("0"); });
    row("uperiod -5", 17, "-5", [](S &s) { s.updatePeriod = QStringLiteral("0"); });
    // The prefixes "$", "0x" and "x" all introduce a hexadecimal number; $1F is 16 + 15 = 31.
    row("uperiod $1F", 17, "$1F", [](S &s) { s.updatePeriod = QStringLiteral("31"); });
    row("uperiod 0x10", 17, "0x10", [](S &s) { s.updatePeriod = QStringLiteral("16"); });
    row("uperiod x0a", 17, "x0a", [](S &s) { s.updatePeriod = QStringLiteral("10"); });
    // Leading blanks and a plus sign are skipped, and the number ends at the first character that
    // is no digit, which leaves 12.
    row("uperiod blanks and junk", 17, "  +12abc", [](S &s) { s.updatePeriod = QStringLiteral("12"); });
    row("uperiod empty", 17, "", [](S &s) { s.updatePeriod = QStringLiteral("0"); });
    // The text stays as written, and the slider gets ten times its whole part: 2.5 gives 20.
    row("gamma_val 2.5", 18, "2.5", [](S &s) {
        s.gammaTenths = 20;
        s.gammaText = QStringLiteral("2.5");
    });
    // The whole part 9 would make 90, above the slider's end of 50.
    row("gamma_val 9.9", 18, "9.9", [](S &s) {
        s.gammaTenths = 50;
        s.gammaText = QStringLiteral("9.9");
    });
    // Does not fit a 32-bit integer; it has to end at the slider's maximum and must not wrap round
    // to some other value.
    row("gamma_val huge", 18, "99999999999", [](S &s) {
        s.gammaTenths = 50;
        s.gammaText = QStringLiteral("99999999999");
    });
    // Below the range, so the slider stops at 0 while the text keeps its minus sign.
    row("gamma_val -1", 18, "-1", [](S &s) {
        s.gammaTenths = 0;
        s.gammaText = QStringLiteral("-1");
    });
    row("gamma_val empty", 18, "", [](S &s) {
        s.gammaTenths = 0;
        s.gammaText.clear();
    });
    row("TextFont empty", 24, "", [](S &s) { s.textFont.clear(); });
    // Only the numbers of existing ports count; 3 leaves the port of `before()`, and the empty
    // line after it selects none.
    row("joystick 3", 28, "3", [](S &) {});
    row("joystick empty", 28, "", [](S &s) { s.joystickPort = JoystickPort::None; });
    // The value for detection lies outside the run of ordinary device numbers, and 6, between
    // them, selects nothing.
    row("soundmode 255", 29, "255", [](S &s) { s.soundDevice = SoundDevice::Detect; });
    row("soundmode 0xff", 29, "0xff", [](S &s) { s.soundDevice = SoundDevice::Detect; });
    row("soundmode 6", 29, "6", [](S &) {});
    row("soundmode empty", 29, "", [](S &s) { s.soundDevice = SoundDevice::None; });
    row("fmmode empty", 30, "", [](S &s) { s.fmEmulation = FmEmulation::Off; });
    // The volume goes from 0 to 15.
    row("Volume 99", 31, "99", [](S &s) { s.volume = 15; });
    row("Volume empty", 31, "", [](S &s) { s.volume = 0; });
    // The lowest quality is 1, so 0, like an empty line, is raised to it, and 9 is lowered to 5.
    row("Onsitu 0", 33, "0", [](S &s) { s.soundQuality = QStringLiteral("1"); });
    row("Onsitu 9", 33, "9", [](S &s) { s.soundQuality = QStringLiteral("5"); });
    row("Onsitu empty", 33, "", [](S &s) { s.soundQuality = QStringLiteral("1"); });
    row("korasu empty", 34, "", [](S &s) { s.chorus = QStringLiteral("0"); });
    row("Stereo 101", 35, "101", [](S &s) { s.stereo = QStringLiteral("100"); });
    row("channels empty", 37, "", [](S &s) { s.channelPriority.clear(); });
    // The text is kept even when it is no number; the slider then reads 0 and is raised to its
    // lower end, 25.
    row("Speed_val abc", 38, "abc", [](S &s) {
        s.cpuSpeed = QStringLiteral("abc");
        s.cpuSpeedPosition = 25;
    });
    // The text keeps its hexadecimal form, while the slider gets its value, 1 * 256.
    row("Speed_val $100", 38, "$100", [](S &s) {
        s.cpuSpeed = QStringLiteral("$100");
        s.cpuSpeedPosition = 256;
    });
    row("Speed_val 300x", 38, "300x", [](S &s) {
        s.cpuSpeed = QStringLiteral("300x");
        s.cpuSpeedPosition = 300;
    });
    row("Speed_val empty", 38, "", [](S &s) {
        s.cpuSpeed.clear();
        s.cpuSpeedPosition = 25;
    });
    row("iperiod empty", 39, "", [](S &s) { s.interruptPeriod = QStringLiteral("1000"); });
    // The period is held between 1000 and 100000.
    row("iperiod 999999", 39, "999999", [](S &s) { s.interruptPeriod = QStringLiteral("100000"); });
    // A line ends at CR, so a lone LF in its middle is part of the text.
    row("MSXModel with bare LF", 41, "ms\nx2", [](S &s) { s.msxModel = QStringLiteral("ms\nx2"); });
    // Two Shift-JIS characters of two bytes each, even in a field that normally holds a number.
    row("VRAM Japanese", 42, "\x83\x8d\x83\x80", [](S &s) { s.vramPages = QStringLiteral("ロム"); });
    row("ext empty", 46, "", [](S &s) { s.extraOptions.clear(); });
    // Guards against a fixed line buffer: a very long line must arrive uncut.
    row("ext of 100000 characters", 46, QByteArray(100000, 'e'),
        [](S &s) { s.extraOptions = QString(100000, QLatin1Char('e')); });
}

// One line of a file written from `before()` replaced; every other setting stays as it was.
void ConfigFileTest::singleLine()
{
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    QFETCH(LaunchSettings, expected);
    QFETCH(Variant, switchedTo);

    // Rebuilds the file from `before()`, so loading it unaltered would change hardly anything, and
    // a difference points to the replaced line.
    QList<QByteArray> lines = linesOf(before());
    lines[line - 1] = text;
    const Loaded loaded = load(joined(lines));
    COMPARE_SETTINGS(loaded.settings, expected);
    QCOMPARE(loaded.settings.gammaTenths, expected.gammaTenths);
    QCOMPARE(loaded.settings.cpuSpeedPosition, expected.cpuSpeedPosition);
    QCOMPARE(loaded.switches, QList<Variant>{switchedTo});
}

// In Shift-JIS a lead byte announces a second one. At the end of a line the next byte is the CR,
// which must not be swallowed as that second byte, or the following line would be joined to this
// one.
void ConfigFileTest::leadByteEndsLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LaunchSettings>("expected");
    QTest::addColumn<Variant>("switchedTo");
    QTest::addColumn<QByteArray>("saved"); // the line as a save writes it again

    // As in `singleLine_data()`, with the line expected from a later save added.
    const auto row = [](const char *name, int line, const QByteArray &text, auto change, const QByteArray &saved,
                        Variant switched = Variant::AT) {
        LaunchSettings e = before();
        change(e);
        QTest::newRow(name) << line << text << e << switched << saved;
    };
    using S = LaunchSettings;
    const auto dos = [](S &s) { s.variant = Variant::Dos; };
    // The rows use 0x81, 0x9F, 0xE0 and 0xFC, the ends of the two lead-byte ranges, and 0xEF
    // between them.
    row("AT and 0x81", 1, "AT\x81", dos, "DOS", Variant::Dos);
    row("AT and 0xE0", 1, "AT\xe0", dos, "DOS", Variant::Dos);
    row("AT and 0xFC", 1, "AT\xfc", dos, "DOS", Variant::Dos);
    row(
        "True and 0xE0", 13, "True\xe0", [](S &s) { s.vgaMode = false; }, "False");
    row(
        "True and 0x9F", 9, "True\x9f", [](S &s) { s.diskDrive = false; }, "False");
    // "50" with a byte after it is no longer "50", so the frequency stays at 60 Hz and is saved
    // that way.
    row(
        "50 and 0x81", 10, "50\x81", [](S &) {}, "60");
    row(
        "50 and 0xEF", 10, "50\xef", [](S &) {}, "60");
    // A text keeps the lone lead byte through decoding and encoding, so the saved line has the
    // same bytes.
    row(
        "text q and 0x81", 3, "q\x81", [](S &s) { s.diskA = sjis::decode("q\x81"); }, "q\x81");
    row(
        "ext and 0xFC", 46, "-x \xfc", [](S &s) { s.extraOptions = sjis::decode("-x \xfc"); }, "-x \xfc");
    // The slider takes the 2 in front, and the text keeps the whole line with the stray byte.
    row(
        "gamma_val and 0x81", 18, "2.0\x81",
        [](S &s) {
            s.gammaTenths = 20;
            s.gammaText = sjis::decode("2.0\x81");
        },
        "2.0\x81");
    // An integer field stores just the number it read, so here the extra byte is not saved again.
    row(
        "uperiod and 0x81", 17, "120\x81", [](S &s) { s.updatePeriod = QStringLiteral("120"); }, "120");
}

// A lead byte that ends a line is part of the line: it decides the comparison and is saved again.
void ConfigFileTest::leadByteEndsLine()
{
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    QFETCH(LaunchSettings, expected);
    QFETCH(Variant, switchedTo);
    QFETCH(QByteArray, saved);

    QList<QByteArray> lines = linesOf(before());
    lines[line - 1] = text;
    const Loaded loaded = load(joined(lines));
    COMPARE_SETTINGS(loaded.settings, expected);
    QCOMPARE(loaded.settings.gammaTenths, expected.gammaTenths);
    QCOMPARE(loaded.switches, QList<Variant>{switchedTo});
    // Writes the loaded record once more and looks at the same line, which shows what the next
    // save would leave in the file.
    QCOMPARE(linesOf(loaded.settings).at(line - 1), saved);
}

namespace {

// The 0-based lines that hold texts as they stand (line 2 repeats line 3).
const QList<int> textLines{1, 2, 3, 4, 5, 17, 23, 24, 36, 37, 40, 41, 42, 43, 44, 45};

// A file of `changed()` whose text lines hold the given texts, one each, in turn.
QByteArray withTexts(QList<QByteArray> texts)
{
    // The list is a copy and is used up as the lines are filled; lines beyond the given texts keep
    // those of `changed()`.
    QList<QByteArray> lines = linesOf(changed());
    for (int i = 0; i < textLines.size() && !texts.isEmpty(); ++i)
        lines[textLines.at(i)] = i == 0 ? texts.first() : texts.takeFirst();
    return joined(lines);
}

} // namespace

// Builds files whose texts hold every storable byte, every storable pair after a lead byte, and
// each storable byte at a line's end, since decoding and encoding must lose none of them.
void ConfigFileTest::bytesSaveBack_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A line cannot hold CR (it ends the line) or 0x1A (it ends the file); LF can, after its first byte.
    const auto storable = [](int b) { return b != '\r' && b != 0x1a; };
    // Holds 254 of the 256 values.
    QByteArray ascending;
    for (int b = 0; b < 256; ++b) {
        if (storable(b))
            ascending += static_cast<char>(b);
    }
    // The "x" in front keeps LF away from the first place of the line, where it cannot be stored.
    QTest::newRow("every byte in order") << withTexts({"x" + ascending});

    QByteArray pairs = "x";
    // Goes through all second bytes, including those that form no character, as such pairs have to
    // survive as well.
    for (int lead = 0; lead < 256; ++lead) {
        for (int second = 0; second < 256; ++second) {
            if (sjis::isLeadByte(static_cast<unsigned char>(lead)) && storable(second))
                pairs += QByteArray(1, static_cast<char>(lead)) + static_cast<char>(second);
        }
    }
    // The second text lacks the "x", which moves every pair one byte forward, so a mistake that
    // depends on an even or odd offset cannot hide.
    QTest::newRow("every lead and second byte") << withTexts({pairs, pairs.mid(1) + " "});

    // Bytes and pairs at the fringes of the encoding. In the last text the second byte 0x5C of a
    // pair equals a backslash, right beside real path separators.
    QTest::newRow("odd sequences") << withTexts({"\x80\xa0\xfd\xfe\xff", "\x81\x30\xe0\t", "\x98\x7a\x85\x40",
                                                 "\xeb\x40\xef\x40\xfc\x4c", "\xed\x40\xee\xfc", "\xfa\x4a\xfa\x54",
                                                 "\x87\x90\x87\x9a\xfa\x5b", "C:\\\x85\x5c\\\xee\xef.DSK"});

    // Each byte at the end of a line, as many per file as there are text lines.
    QList<QByteArray> ends;
    for (int b = 0; b < 256; ++b) {
        if (!storable(b))
            continue;
        // The letter in front keeps the line from starting with the byte under test, which matters
        // for LF.
        ends << "q" + QByteArray(1, static_cast<char>(b));
        // Starts a new file after 15 texts, the number `withTexts()` can place, and after byte 255
        // so that the remaining 14 are not lost. The first file covers 00 to 0f, as 0d is left
        // out.
        if (ends.size() == textLines.size() - 1 || b == 255) {
            const QByteArray name =
                "bytes " + ends.first().mid(1).toHex() + " to " + ends.last().mid(1).toHex() + " at line ends";
            QTest::newRow(name.constData()) << withTexts(ends);
            ends.clear();
        }
    }
}

// A file loaded and saved again is the same bytes, whatever bytes its texts hold.
void ConfigFileTest::bytesSaveBack()
{
    QFETCH(QByteArray, bytes);
    QFile in(QStringLiteral("cfgs/in"));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    in.close();

    LaunchSettings settings = before();
    // Goes through real files, unlike the tests that call `readConfig()` directly, so the file
    // access must not translate line ends or stop early either. The switch callback is left empty.
    QCOMPARE(config::loadConfig(QStringLiteral("in"), settings, {}), config::LoadResult::Loaded);
    QVERIFY(config::saveConfig(QStringLiteral("out"), settings));
    QFile out(QStringLiteral("cfgs/out"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray saved = out.readAll();
    // Reports the first difference with eight bytes from each side in hex, as the files can be
    // very long and hold unprintable bytes.
    if (saved != bytes) {
        qsizetype at = 0;
        // The bounds stop the search when one file is merely the beginning of the other; the
        // position is then the length of the shorter one.
        while (at < saved.size() && at < bytes.size() && saved.at(at) == bytes.at(at))
            ++at;
        QFAIL(("differs at byte " + QByteArray::number(at) + ": " + bytes.mid(at, 8).toHex(' ') + " saved as " +
               saved.mid(at, 8).toHex(' '))
                  .constData());
    }
}

// Varies the line ends, the number of lines and the end of the file, where a loader that counts on
// 46 proper lines would go wrong.
void ConfigFileTest::wholeFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LaunchSettings>("expected");

    const QList<QByteArray> lines = linesOf(changed());
    const LaunchSettings target = before();

    // Without a CR the entire file is one line. It does not equal "AT", which gives DOS, and all
    // later lines are missing and read as empty.
    QTest::newRow("bare LF line ends") << joined(lines, "\n") << emptyValues(target);
    // CR alone is enough to end a line, so the result is the same as with CR LF.
    QTest::newRow("CR line ends") << joined(lines, "\r") << changedAsLoaded(target);
    QTest::newRow("empty file") << QByteArray() << emptyValues(target);
    // Lines after the 46th that are no entry load nothing and are kept.
    LaunchSettings longer = changedAsLoaded(target);
    // The first 46 lines do not include the disk B entry, so the load clears it.
    longer.diskB.clear();
    longer.keptFileLines = {"DOS", "x", "y", "z"};
    QTest::newRow("50 lines") << joined(lines.mid(0, config::lineCount) + QList<QByteArray>{"DOS", "x", "y", "z"})
                              << longer;
    // Removes the last CR LF. The lines come from `changed()`, which has a disk B, so the unended
    // line is that entry and must still be read in full.
    QTest::newRow("no end after line 46") << joined(lines).chopped(2) << changedAsLoaded(target);

    // The ten lines set what they hold, and everything after them takes the value of an empty
    // line, not the value the record had.
    LaunchSettings shortFile = emptyValues(target);
    const LaunchSettings c = changed();
    shortFile.variant = c.variant;
    shortFile.diskA = c.diskA;
    shortFile.slot1 = c.slot1;
    shortFile.slot2 = c.slot2;
    shortFile.tape = c.tape;
    shortFile.slot1Mapper = c.slot1Mapper;
    shortFile.slot2Mapper = c.slot2Mapper;
    shortFile.diskDrive = c.diskDrive;
    shortFile.interruptFrequency = c.interruptFrequency;
    QTest::newRow("short file of 10 lines") << joined(lines.mid(0, 10)) << shortFile;

    // Ctrl-Z in line 38 ends the file there: the rest of the line and every later line are empty.
    QList<QByteArray> withCtrlZ = lines;
    // The literal is split because the hex escape would otherwise absorb the 0. The line then
    // reads "30" and not "300", giving a slider of 30.
    withCtrlZ[37] = "30\x1a"
                    "0";
    LaunchSettings ctrlZ = changedAsLoaded(target);
    ctrlZ.diskB.clear();
    ctrlZ.cpuSpeed = QStringLiteral("30");
    ctrlZ.cpuSpeedPosition = 30;
    ctrlZ.interruptPeriod = QStringLiteral("1000");
    ctrlZ.dos2 = false;
    for (QString *text :
         {&ctrlZ.msxModel, &ctrlZ.vramPages, &ctrlZ.ramPages, &ctrlZ.serialIn, &ctrlZ.serialOut, &ctrlZ.extraOptions})
        text->clear();
    QTest::newRow("Ctrl-Z in the middle") << joined(withCtrlZ) << ctrlZ;
}

void ConfigFileTest::wholeFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(LaunchSettings, expected);
    const Loaded loaded = load(bytes);
    COMPARE_SETTINGS(loaded.settings, expected);
    QCOMPARE(loaded.settings.gammaTenths, expected.gammaTenths);
    QCOMPARE(loaded.settings.cpuSpeedPosition, expected.cpuSpeedPosition);
    // Even an empty file counts as having a first line, so the switch runs exactly once in every
    // row.
    QCOMPARE(loaded.switches.size(), 1);
}

// The switch for line 1 runs before line 2 is applied, and line 27 then decides `painter`.
void ConfigFileTest::switchRunsBeforeLaterLines()
{
    QList<QByteArray> lines = linesOf(changed());
    lines[26] = "False";
    LaunchSettings settings = before();
    settings.diskA = QStringLiteral("old.dsk");
    QString diskAAtSwitch;
    config::readConfig(joined(lines), settings, [&](Variant v) {
        diskAAtSwitch = settings.diskA;
        settings.painterRom = v == Variant::AT;
    });
    QCOMPARE(diskAAtSwitch, QStringLiteral("old.dsk"));
    QCOMPARE(settings.variant, Variant::AT);
    QCOMPARE(settings.painterRom, false);
    QCOMPARE(settings.diskA, changed().diskA);
}

// The settings are saved for any variant, so switching to another one and back does not lose them.
void ConfigFileTest::openMsxLines_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("diskExtension");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QList<QByteArray>>("entries"); // the lines after the 46th

    QTest::newRow("openMSX, both set") << Variant::OpenMsx << "Philips_NMS_8250"
                                       << "pinorun_testdisk" << QByteArray("openMSX")
                                       << QList<QByteArray>{"openMSX.machine=Philips_NMS_8250",
                                                            "openMSX.diskInterface=pinorun_testdisk"};
    QTest::newRow("openMSX, defaults") << Variant::OpenMsx << ""
                                       << "" << QByteArray("openMSX") << QList<QByteArray>{};
    QTest::newRow("fMSX-DOS, a machine kept")
        << Variant::Dos << "C-BIOS_MSX2_JP"
        << "" << QByteArray("DOS") << QList<QByteArray>{"openMSX.machine=C-BIOS_MSX2_JP"};
    // A value may contain a blank; it is written without quotes.
    QTest::newRow("fMSX-AT, an extension kept")
        << Variant::AT << ""
        << "ext 1" << QByteArray("AT") << QList<QByteArray>{"openMSX.diskInterface=ext 1"};
    QTest::newRow("fMSX-AT, none") << Variant::AT << ""
                                   << "" << QByteArray("AT") << QList<QByteArray>{};
}

// openMSX's settings round trip as named entries after line 46, written only when set. The first 46
// lines are those a file of the same settings without them has, so a reader of 46 lines loads them as
// before; a file without openMSX settings keeps its 46 lines.
void ConfigFileTest::openMsxLines()
{
    QFETCH(Variant, variant);
    QFETCH(QString, machine);
    QFETCH(QString, diskExtension);
    QFETCH(QByteArray, firstLine);
    QFETCH(QList<QByteArray>, entries);

    LaunchSettings s = changed();
    s.diskB.clear();
    s.variant = variant;
    s.openmsxMachine = machine;
    s.openmsxDiskExtension = diskExtension;
    const QList<QByteArray> lines = linesOf(s);
    QCOMPARE(lines.first(), firstLine);
    // The same record without the two settings supplies the plain 46 lines to compare with.
    LaunchSettings without = s;
    without.openmsxMachine.clear();
    without.openmsxDiskExtension.clear();
    QCOMPARE(linesOf(without).size(), config::lineCount);
    QCOMPARE(lines.mid(0, config::lineCount), linesOf(without));
    QCOMPARE(lines.mid(config::lineCount), entries);

    const Loaded loaded = load(config::writeConfig(s));
    LaunchSettings expected = changedAsLoaded(before());
    expected.diskB.clear();
    expected.variant = variant;
    expected.openmsxMachine = machine;
    expected.openmsxDiskExtension = diskExtension;
    COMPARE_SETTINGS(loaded.settings, expected);
    QCOMPARE(loaded.switches, QList<Variant>{variant});
}

// A file of the 46 lines loads as it did, and leaves no disk B or openMSX setting of the record behind.
void ConfigFileTest::fileOf46LinesClearsOpenMsxSettings()
{
    LaunchSettings target = before();
    target.openmsxMachine = QStringLiteral("C-BIOS_MSX1");
    target.openmsxDiskExtension = QStringLiteral("pinorun_testdisk");
    LaunchSettings saved = changed();
    saved.diskB.clear();
    const QByteArray bytes = config::writeConfig(saved);
    // Makes sure that the file really has no entries before the load is judged.
    QCOMPARE(bytes.count("\r\n"), config::lineCount);
    const Loaded loaded = load(bytes, target);
    // Built from the plain `before()`, whose openMSX settings are empty, and not from the target,
    // whose settings the load must clear.
    LaunchSettings expected = changedAsLoaded(before());
    expected.diskB.clear();
    COMPARE_SETTINGS(loaded.settings, expected);
}

// The lines after the 46th: entries set their settings, other lines are kept and written back as they
// were, and the earlier form of openMSX's configurations (its machine and disk interface as plain lines
// 47 and 48) loads as before and is saved as entries.
void ConfigFileTest::linesAfter46_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QList<QByteArray>>("after"); // the file's lines after the 46th
    QTest::addColumn<QString>("diskB");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("diskInterface");
    QTest::addColumn<QList<QByteArray>>("saved"); // the lines after the 46th once saved again

    // An empty line, a line in the form of an entry with an unknown name, and one that is not
    // ASCII: each must be kept in its place.
    const QList<QByteArray> junk{"junk", "", "x=1", "\x83\x8d\x83\x80"};
    QTest::newRow("46 lines of fMSX") << Variant::Dos << QList<QByteArray>{} << ""
                                      << ""
                                      << "" << QList<QByteArray>{};
    QTest::newRow("50 lines, junk after 46") << Variant::AT << junk << ""
                                             << ""
                                             << "" << junk;
    QTest::newRow("disk B") << Variant::Dos << QList<QByteArray>{"DiskB=B:\\\x83Q\x81[\x83\x80.dsk"} << "B:\\ゲーム.dsk"
                            << ""
                            << "" << QList<QByteArray>{"DiskB=B:\\\x83Q\x81[\x83\x80.dsk"};
    // The value holds an "=" itself, so the line is divided at the first one.
    QTest::newRow("disk B of an archive, value with =")
        << Variant::AT << QList<QByteArray>{"DiskB=C:\\a=b.lzh*B.DSK"} << "C:\\a=b.lzh*B.DSK"
        << ""
        << "" << QList<QByteArray>{"DiskB=C:\\a=b.lzh*B.DSK"};
    // Entries are recognised wherever they stand among other lines. A save writes them first, in a
    // fixed order, and the kept lines after them.
    QTest::newRow("entries among junk")
        << Variant::OpenMsx << QList<QByteArray>{"junk", "openMSX.machine=M", "DiskB=b.dsk", "openMSX.diskInterface=d"}
        << "b.dsk"
        << "M"
        << "d" << QList<QByteArray>{"DiskB=b.dsk", "openMSX.machine=M", "openMSX.diskInterface=d", "junk"};
    // Other case or a blank beside the name makes a different name, so these count as lines to
    // keep and set nothing.
    QTest::newRow("entry names are exact") << Variant::Dos << QList<QByteArray>{"diskb=x", "DiskB =y", " DiskB=z"} << ""
                                           << ""
                                           << "" << QList<QByteArray>{"diskb=x", "DiskB =y", " DiskB=z"};
    QTest::newRow("earlier openMSX lines 47 and 48")
        << Variant::OpenMsx << QList<QByteArray>{"C-BIOS_MSX2+", "pinorun_testdisk"} << ""
        << "C-BIOS_MSX2+"
        << "pinorun_testdisk"
        << QList<QByteArray>{"openMSX.machine=C-BIOS_MSX2+", "openMSX.diskInterface=pinorun_testdisk"};
    QTest::newRow("earlier openMSX, no disk interface")
        << Variant::OpenMsx << QList<QByteArray>{"Philips_NMS_8250", ""} << ""
        << "Philips_NMS_8250"
        << "" << QList<QByteArray>{"openMSX.machine=Philips_NMS_8250"};
    // The two plain lines have their old meaning in an openMSX configuration only; here they are
    // kept as they are.
    QTest::newRow("fMSX file of the earlier form keeps them as lines")
        << Variant::Dos << QList<QByteArray>{"C-BIOS_MSX2_JP", ""} << ""
        << ""
        << "" << QList<QByteArray>{"C-BIOS_MSX2_JP", ""};
}

void ConfigFileTest::linesAfter46()
{
    QFETCH(Variant, variant);
    QFETCH(QList<QByteArray>, after);
    QFETCH(QString, diskB);
    QFETCH(QString, machine);
    QFETCH(QString, diskInterface);
    QFETCH(QList<QByteArray>, saved);

    LaunchSettings s = changed();
    s.variant = variant;
    s.diskB.clear();
    const QList<QByteArray> first46 = linesOf(s);
    QCOMPARE(first46.size(), config::lineCount);
    // Built by hand and not by a save, as a save would already put the lines after the 46th in its
    // own form.
    const QByteArray bytes = joined(first46 + after);
    QFile in(QStringLiteral("cfgs/in"));
    QVERIFY(in.open(QIODevice::WriteOnly));
    QCOMPARE(in.write(bytes), bytes.size());
    in.close();

    LaunchSettings target = before();
    // Gives the load something to clear in the rows whose expected machine is empty.
    target.openmsxMachine = QStringLiteral("old machine");
    QCOMPARE(config::loadConfig(QStringLiteral("in"), target, {}), config::LoadResult::Loaded);
    // The first 46 lines load as they do alone.
    LaunchSettings alone = before();
    // Loads the 46 lines without the extra ones, to show that these leave the ordinary settings
    // unaffected.
    config::readConfig(joined(first46), alone, {});
    alone.diskB = diskB;
    alone.openmsxMachine = machine;
    alone.openmsxDiskExtension = diskInterface;
    // Taken from the result, so the comparison below says nothing about the kept lines; the bytes
    // saved at the end of the test do.
    alone.keptFileLines = target.keptFileLines;
    COMPARE_SETTINGS(target, alone);
    QCOMPARE(target.diskB, diskB);
    QCOMPARE(target.openmsxMachine, machine);
    QCOMPARE(target.openmsxDiskExtension, diskInterface);

    QVERIFY(config::saveConfig(QStringLiteral("in"), target));
    QVERIFY(in.open(QIODevice::ReadOnly));
    // The 46 lines must be saved unchanged, followed by the extra lines in their saved form,
    // whatever form they were loaded from.
    QCOMPARE(in.readAll(), joined(first46 + saved));
}

// A save that fails part-way (the disk full, a file size limit) leaves the configuration it was to
// replace as it was, and no other file in `cfgs`.
void ConfigFileTest::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("limit");
    QTest::newRow("file size limit") << QStringLiteral("rlimit");
    QTest::newRow("full file system") << QStringLiteral("tmpfs");
}

void ConfigFileTest::failedSaveKeepsOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX limits only");
#else
    QFETCH(QString, limit);
    LaunchSettings big = changed();
    // At 200000 bytes this one line exceeds both the 16384-byte limit and the 64 KB file system,
    // so either save breaks off part-way.
    big.extraOptions = QString(200000, QLatin1Char('e'));

    QString mounted;
    if (limit == QLatin1String("tmpfs")) {
        // Also skipped further down when root may not mount here, as in some containers.
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // Mounted over `cfgs` itself, so the old configuration has to be saved after this or it
        // would be hidden beneath the mount.
        mounted = QDir::current().absoluteFilePath(QStringLiteral("cfgs"));
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mounted});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no tmpfs can be mounted here");
    }
    // Runs on every way out of the function, including the early return of a failed check, since
    // `cleanup()` could not delete the folder while it is mounted.
    const auto unmount = qScopeGuard([&mounted] {
        if (!mounted.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {mounted});
    });

    QVERIFY(config::saveConfig(QStringLiteral("game"), changed()));
    const QByteArray old = config::writeConfig(changed());

    bool saved = true;
    if (limit == QLatin1String("rlimit")) {
        // Writing past the limit fails with EFBIG instead of ending the process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Lowers the soft limit alone; the hard limit stays, so the process may raise it again
        // without privileges.
        rlimit small = previous;
        small.rlim_cur = 16384;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = config::saveConfig(QStringLiteral("game"), big);
        // Restored before anything is checked, because the limit holds for the whole process and
        // could cut off the test's own log.
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        std::signal(SIGXFSZ, previousHandler);
    } else {
        saved = config::saveConfig(QStringLiteral("game"), big);
    }
    QVERIFY(!saved);
    QFile file(QStringLiteral("cfgs/game"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Includes hidden and system files, so a partly written temporary file would be found too.
    QCOMPARE(QDir(QStringLiteral("cfgs")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("game")});
#endif
}

// A save over a read-only configuration writes nothing, although the folder would let a new file
// replace it.
void ConfigFileTest::readOnlyFileStays()
{
    QVERIFY(config::saveConfig(QStringLiteral("locked"), changed()));
    QVERIFY(QFile::setPermissions(QStringLiteral("cfgs/locked"), QFileDevice::ReadOwner));
    // Permission bits do not bind root, in which case there is nothing to test.
    if (QFileInfo(QStringLiteral("cfgs/locked")).isWritable())
        QSKIP("the file stays writable for this user");
    QVERIFY(!config::saveConfig(QStringLiteral("locked"), LaunchSettings{}));
    QFile file(QStringLiteral("cfgs/locked"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The save above used default settings, so unchanged bytes show that none of them arrived.
    QCOMPARE(file.readAll(), config::writeConfig(changed()));
}

void ConfigFileTest::filesInCfgs()
{
    // A save replaces the whole of a longer file.
    const QString name = QStringLiteral("設定 1");
    QFile old(QStringLiteral("cfgs/") + name);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the configuration, so overwriting without truncating would leave a tail of
    // "x" behind.
    old.write(QByteArray(5000, 'x'));
    old.close();

    QVERIFY(config::saveConfig(name, changed()));
    QFile file(QStringLiteral("cfgs/") + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), config::writeConfig(changed()));
    file.close();

    LaunchSettings settings = before();
    QList<Variant> switches;
    QCOMPARE(config::loadConfig(name, settings, [&](Variant v) { switches << v; }), config::LoadResult::Loaded);
    COMPARE_SETTINGS(settings, changedAsLoaded(before()));
    QCOMPARE(switches, QList<Variant>{Variant::AT});

    // Saving where `cfgs` is missing writes nothing and says so only through the result.
    QVERIFY(QDir(QStringLiteral("cfgs")).removeRecursively());
    // The folder is not created by a save, which the check after this one confirms.
    QVERIFY(!config::saveConfig(name, changed()));
    QVERIFY(!QFile::exists(QStringLiteral("cfgs")));
}

void ConfigFileTest::missingFile()
{
    // A folder with the right name is no configuration and counts as missing.
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs/folder")));
    for (const QString &name : {QStringLiteral("absent"), QStringLiteral("folder")}) {
        LaunchSettings settings = before();
        bool switched = false;
        QCOMPARE(config::loadConfig(name, settings, [&](Variant) { switched = true; }), config::LoadResult::Missing);
        // A missing file must not be read as an empty one, which would reset the settings; neither
        // the record nor the variant may change.
        COMPARE_SETTINGS(settings, before());
        QVERIFY(!switched);
    }
}

void ConfigFileTest::unreadableFileReadsEmpty()
{
    QVERIFY(config::saveConfig(QStringLiteral("locked"), changed()));
    QFile file(QStringLiteral("cfgs/locked"));
    // Takes away all permissions after the save, so the file exists and cannot be opened.
    QVERIFY(file.setPermissions(QFileDevice::Permissions{}));
    if (file.open(QIODevice::ReadOnly))
        QSKIP("the file stays readable for this user");
    LaunchSettings settings = before();
    // Unlike a missing file this counts as loaded, and the record gets the values of a file with
    // empty lines.
    QCOMPARE(config::loadConfig(QStringLiteral("locked"), settings, {}), config::LoadResult::Loaded);
    COMPARE_SETTINGS(settings, emptyValues(before()));
}

// An empty second column means that no file is planted, because the name stands for a folder or
// for nothing; such a row tests the save alone.
void ConfigFileTest::namesOutsideCfgs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plantedAt"); // where a file of that name would lie if the name were a path

    QTest::newRow("parent") << QStringLiteral("../outside") << QStringLiteral("outside");
    QTest::newRow("sub folder") << QStringLiteral("sub/inner") << QStringLiteral("cfgs/sub/inner");
    QTest::newRow("absolute") << QStringLiteral("/tmp") << QString();
    QTest::newRow("dot") << QStringLiteral(".") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QString();
    QTest::newRow("empty") << QString() << QString();
#ifdef Q_OS_WIN
    QTest::newRow("backslash") << QStringLiteral("..\\outside") << QStringLiteral("outside");
#endif
}

// A name that is not a plain file name inside `cfgs` is refused: a save writes nothing anywhere and a
// load finds no file, even where the path it spells exists.
void ConfigFileTest::namesOutsideCfgs()
{
    QFETCH(QString, name);
    QFETCH(QString, plantedAt);
    // Makes the path "sub/inner" one that could really be written, so the save fails because of
    // the name and not for want of a folder.
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs/sub")));

    QVERIFY(!config::isConfigFileName(name));
    QVERIFY(!config::saveConfig(name, changed()));
    // The temporary folder is where "../outside" would land, so it must hold nothing but `cfgs`.
    QCOMPARE(QDir(QStringLiteral(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("cfgs")});
    QCOMPARE(QDir(QStringLiteral("cfgs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("sub")});
    QVERIFY(QDir(QStringLiteral("cfgs/sub")).isEmpty());

    if (plantedAt.isEmpty())
        return;
    // A complete configuration is placed where the name would lead, so a load that followed the
    // path would succeed and change the record.
    QFile planted(plantedAt);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write(config::writeConfig(changed()));
    planted.close();
    LaunchSettings settings = before();
    // Refused names look like missing files to the caller, and the record stays as it was.
    QCOMPARE(config::loadConfig(name, settings, {}), config::LoadResult::Missing);
    COMPARE_SETTINGS(settings, before());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ConfigFileTest)
#include "tst_configfile.moc"
