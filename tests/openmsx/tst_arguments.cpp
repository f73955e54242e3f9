/*
 * Checks how the launcher turns its settings and staged media into an openMSX command line and a
 * Tcl settings script, without starting openMSX. Data-driven tests pair a `_data` slot of rows
 * with a slot that fetches one row; in the mapping rows a small function edits a default `Inputs`,
 * and `build` joins arguments and script commands into one list that is searched for runs of
 * words. The other tests cover shell and Tcl quoting, rewriting a machine's memory size, judging
 * how a run ended, refusing disks on machines without a drive, and finding the program. They share
 * one temporary folder, and some change environment variables, so each has to clear away what it
 * sets.
 */
#include "emulators/openmsx/OpenMsxArguments.h"
#include "emulators/openmsx/OpenMsxRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One launch's inputs besides the folder: the record, the staged media and the extras.
struct Inputs
{
    // Left at its defaults unless a row changes it, so the expected texts depend on those
    // defaults: speed 105, volume 10, mapper item 1 (16kB) in both slots and a joystick in port 1.
    // Changing a default means changing rows here.
    LaunchSettings s;
    option::StagedPaths staged;
    openmsx::OpenMsxExtras extras;
};
using Change = void (*)(Inputs &);

// Tcl that openMSX evaluates itself when the script runs: the real joystick if `joystick1` is
// among the pluggable devices, otherwise the keyboard one. The launcher cannot know this
// beforehand, so the tests compare the expression and not its result.
const QString joystickPad =
    QStringLiteral(R"([expr {"joystick1" in [machine_info pluggable] ? "joystick1" : "keyjoystick1"}])");

// Where the settings script's commands begin in what `build` gives.
const QString scriptMarker = QStringLiteral("<settings script>");

// Splits at "|" and not at blanks, because one argument or Tcl command often holds blanks: "set
// speed 1000|set throttle off" gives two entries. Text that itself contains "|" has to be written
// as a QStringList instead.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

// Where `part` stands in `args` as consecutive words; -1 when it does not.
qsizetype indexOfRun(const QStringList &args, const QStringList &part)
{
    // The bound is written as a sum so that a `part` longer than `args` never enters the loop and
    // gives -1. An empty `part` would match at 0, so a row with no expected words would prove
    // nothing.
    for (qsizetype i = 0; i + part.size() <= args.size(); ++i) {
        if (args.mid(i, part.size()) == part)
            return i;
    }
    return -1;
}

// Empty `permissions` leave the file with the system's default ones; findProgram passes explicit
// ones to make a file executable. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    return permissions == QFile::Permissions() || f.setPermissions(permissions);
}

} // namespace

// QTest keeps row values by meta-type, so a function pointer needs this before `addColumn<Change>`
// and `QFETCH` can use it. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

// The openMSX argument list and the rules around a run that need no emulator.
class OpenMsxArgumentsTest : public QObject
{
    Q_OBJECT

private:
    // Doubles as the folder in which `arguments` looks for the user's openmsx.tcl. It has to stay
    // without that file except inside userScriptComesAfterOurs, or every other list would gain a
    // second `-script`.
    QTemporaryDir m_dir;

    // The argument list, then the settings script's commands after a marker.
    QStringList build(const Inputs &in) const
    {
        // Both halves go into one list so that a mapping row can look for arguments or commands in
        // the same way. The marker keeps a run of words from matching across the border by
        // accident, and lets a row prove that something ends the argument list. "/emu" stands for
        // the emulators' folder, against which a relative sound file is resolved.
        return openmsx::arguments(in.s, in.staged, in.extras, m_dir.path()) + QStringList{scriptMarker} +
               openmsx::tclCommands(in.s, in.extras, openmsx::soundOutPath(in.s, QStringLiteral("/emu")));
    }

private slots:
    // The frequency picks between the plain and the _JP variant of a machine: 50 Hz gives the
    // plain one, 60 Hz the _JP one. The model is compared without regard to case or surrounding
    // blanks, and an unknown model falls back to MSX2+.
    void defaultMachine_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("hz");
        QTest::addColumn<QString>("machine");
        QTest::newRow("msx 50") << "msx" << 50 << "C-BIOS_MSX1";
        QTest::newRow("msx 60") << "msx" << 60 << "C-BIOS_MSX1_JP";
        QTest::newRow("msx2 50") << "msx2" << 50 << "C-BIOS_MSX2";
        QTest::newRow("msx2 60") << "msx2" << 60 << "C-BIOS_MSX2_JP";
        QTest::newRow("msx2+ 50") << "msx2+" << 50 << "C-BIOS_MSX2+";
        QTest::newRow("msx2+ 60") << "msx2+" << 60 << "C-BIOS_MSX2+_JP";
        QTest::newRow("typed in capitals, blanks") << " MSX2 " << 60 << "C-BIOS_MSX2_JP";
        QTest::newRow("unknown model") << "turbo-r" << 50 << "C-BIOS_MSX2+";
    }

    void defaultMachine()
    {
        QFETCH(QString, model);
        QFETCH(int, hz);
        QFETCH(QString, machine);
        // The rows carry the frequency as a plain number, so the cast depends on the enumerators
        // having the values 50 and 60.
        QCOMPARE(openmsx::defaultMachine(model, static_cast<InterruptFrequency>(hz)), machine);
    }

    // A machine named in the extras replaces the one derived from model and frequency, and its
    // surrounding blanks are trimmed. Taking the first two entries also fixes `-machine` at the
    // head of the list.
    void namedMachineWins()
    {
        Inputs in;
        in.extras.machine = QStringLiteral(" Panasonic_FS-A1GT ");
        QCOMPARE(build(in).mid(0, 2), words("-machine|Panasonic_FS-A1GT"));
    }

    // Each row: a change to the defaults, words that must follow each other in the list, and a word
    // that must then be missing (empty for none).
    void mapping_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("absent");

        QTest::newRow("defaults: machine first")
            << Change([](Inputs &) {}) << words("-machine|C-BIOS_MSX2+_JP") << "-carta";
        QTest::newRow("defaults: speed") << Change([](Inputs &) {}) << words("set speed 105") << "-ext";
        QTest::newRow("defaults: throttle") << Change([](Inputs &) {}) << words("set throttle on") << "-script";
        // Volume is rescaled from 0..15 to openMSX's 0..100 and rounded: 10 * 100 / 15 = 66.7
        // gives 67. The rows for 0 and 15 below pin both ends.
        QTest::newRow("defaults: volume 10 of 15")
            << Change([](Inputs &) {}) << words("set master_volume 67|set mute off") << "";
        QTest::newRow("defaults: joystick in port 1")
            << Change([](Inputs &) {}) << QStringList{"plug joyporta " + joystickPad} << "-cassetteplayer";
        // `maxframeskip` is raised before `minframeskip` is set, and only if it is below the
        // wanted minimum, so a larger value chosen by the user survives and the minimum never
        // exceeds the maximum.
        QTest::newRow("defaults: all sprites, frame skip, gamma")
            << Change([](Inputs &) {})
            << words("set limitsprites off|if {[set maxframeskip] < 1} {set maxframeskip 1}|set minframeskip 1|"
                     "set gamma 1.0")
            << "";
        QTest::newRow("50 Hz msx") << Change([](Inputs &in) {
            in.s.interruptFrequency = InterruptFrequency::Hz50;
            in.s.msxModel = QStringLiteral("msx");
        }) << words("-machine|C-BIOS_MSX1")
                                   << "C-BIOS_MSX2+_JP";

        // `Change` is a plain function pointer, so its lambdas cannot capture `item`; hence one
        // lambda for each mapper item. `types` and `changes` are parallel arrays, and a new item
        // has to be added to both and to the loop's bound.
        for (int item = 0; item < 6; ++item) {
            static const char *const types[] = {"8kB", "16kB", "KonamiSCC", "Konami", "ASCII8", "ASCII16"};
            static const Change changes[] = {
                [](Inputs &in) { in.staged.slot1 = "/r/a b.rom", in.s.slot1Mapper = 0; },
                [](Inputs &in) { in.staged.slot1 = "/r/a b.rom", in.s.slot1Mapper = 1; },
                [](Inputs &in) { in.staged.slot1 = "/r/a b.rom", in.s.slot1Mapper = 2; },
                [](Inputs &in) { in.staged.slot1 = "/r/a b.rom", in.s.slot1Mapper = 3; },
                [](Inputs &in) { in.staged.slot1 = "/r/a b.rom", in.s.slot1Mapper = 4; },
                [](Inputs &in) { in.staged.slot1 = "/r/a b.rom", in.s.slot1Mapper = 5; },
            };
            // The blank in "/r/a b.rom" has to survive inside a single entry: the list holds
            // separate arguments, not a line for a shell, so the path is not quoted.
            QTest::addRow("slot 1, mapper item %d", item)
                << changes[item] << QStringList{"-carta", "/r/a b.rom", "-romtype", types[item]} << "-cartb";
        }
        // With -1 no `-romtype` is written at all, which leaves the detection to openMSX.
        QTest::newRow("slot 1 without a mapper item: openMSX guesses")
            << Change([](Inputs &in) { in.staged.slot1 = "/r/g.rom", in.s.slot1Mapper = -1; })
            << words("-carta|/r/g.rom") << "-romtype";
        QTest::newRow("slot 2 alone goes into slot B")
            << Change([](Inputs &in) { in.staged.slot2 = "/r/h.rom", in.s.slot2Mapper = 5; })
            << words("-cartb|/r/h.rom|-romtype|ASCII16") << "-carta";
        QTest::newRow("disks, tape") << Change([](Inputs &in) {
            in.staged.diskA = "/t/A.DSK";
            in.staged.diskB = "/t/B.DSK";
            in.staged.tape = "/t/T.CAS";
            in.extras.diskExtension = "pinorun_testdisk";
        }) << words("-ext|pinorun_testdisk|-diska|/t/A.DSK|-diskb|/t/B.DSK|-cassetteplayer|/t/T.CAS")
                                     << "slotexpander";
        // A configured disk interface is plugged in only when a disk is staged; otherwise it would
        // take up a cartridge slot for nothing.
        QTest::newRow("no disk: no disk interface")
            << Change([](Inputs &in) { in.extras.diskExtension = "pinorun_testdisk"; }) << words("-machine")
            << "pinorun_testdisk";
        // Two cartridges and the interface need three places, but the machine has two slots. The
        // expander goes into slot B, so the second cartridge moves from `-cartb` to `-cartc`, and
        // it has to come first in the list because the slot named by `-cartc` exists only once the
        // expander is in.
        QTest::newRow("two cartridges and a disk interface: slot expander first")
            << Change([](Inputs &in) {
                   in.staged.slot1 = "/r/1.rom";
                   in.staged.slot2 = "/r/2.rom";
                   in.staged.diskA = "/t/A.DSK";
                   in.extras.diskExtension = "pinorun_testdisk";
               })
            << words("-machine|C-BIOS_MSX2+_JP|-extb|slotexpander|-carta|/r/1.rom|-romtype|16kB|-cartc|/r/2.rom|"
                     "-romtype|16kB|-ext|pinorun_testdisk|-diska|/t/A.DSK")
            << "-cartb";
        // The extension is set but no disk is staged, so only two places are needed and the second
        // cartridge stays in slot B.
        QTest::newRow("two cartridges without a disk: slots A and B") << Change([](Inputs &in) {
            in.staged.slot1 = "/r/1.rom";
            in.staged.slot2 = "/r/2.rom";
            in.extras.diskExtension = "pinorun_testdisk";
        }) << words("-carta|/r/1.rom|-romtype|16kB|-cartb|/r/2.rom") << "slotexpander";
        // One cartridge plus the interface fit without an expander. The cartridge keeps slot B,
        // which leaves the other slot for `-ext`. A disk in drive B alone is enough to bring the
        // interface in.
        QTest::newRow("slot 2 and a disk interface: slots B and A") << Change([](Inputs &in) {
            in.staged.slot2 = "/r/2.rom";
            in.staged.diskB = "/t/B.DSK";
            in.extras.diskExtension = "d";
        }) << words("-cartb|/r/2.rom|-romtype|16kB|-ext|d|-diskb|/t/B.DSK")
                                                                    << "slotexpander";
        // Without synchronisation the throttle is switched off, yet the speed is still written.
        QTest::newRow("no sync, typed speed") << Change([](Inputs &in) {
            in.s.syncEmulation = false;
            in.s.cpuSpeed = "1000";
        }) << words("set speed 1000|set throttle off")
                                              << "";
        // The typed speed is used when it begins with a number, blanks before it and text after it
        // being ignored (" 300%" gives 300). Otherwise, as for "abc" or an empty field, the track
        // bar's position is taken, here 250.
        QTest::newRow("speed without a number") << Change([](Inputs &in) {
            in.s.cpuSpeed = "abc";
            in.s.cpuSpeedPosition = 250;
        }) << words("set speed 250") << "";
        QTest::newRow("speed left empty: the track bar's")
            << Change([](Inputs &in) { in.s.cpuSpeed = ""; }) << words("set speed 105") << "";
        QTest::newRow("speed with a number first")
            << Change([](Inputs &in) { in.s.cpuSpeed = " 300%"; }) << words("set speed 300") << "";
        QTest::newRow("no sound, volume 0") << Change([](Inputs &in) {
            in.s.soundDevice = SoundDevice::None;
            in.s.volume = 0;
        }) << words("set master_volume 0|set mute on")
                                            << "";
        QTest::newRow("volume 15") << Change([](Inputs &in) { in.s.volume = 15; }) << words("set master_volume 100")
                                   << "";
        // The names of the sound devices depend on the machine and its cartridges, so the script
        // asks openMSX for them at run time and silences those whose name contains SCC.
        QTest::newRow("SCC off") << Change([](Inputs &in) { in.s.scc = false; })
                                 << QStringList{"foreach device [machine_info sounddevice] {if {[string match *SCC* "
                                                "[machine_info sounddevice $device]]} {set ${device}_volume 0}}"}
                                 << "";
        QTest::newRow("no joystick") << Change([](Inputs &in) { in.s.joystickPort = JoystickPort::None; })
                                     << words("unplug joyporta") << "plug joyporta " + joystickPad;
        QTest::newRow("joystick in port 2")
            << Change([](Inputs &in) { in.s.joystickPort = JoystickPort::Port2; })
            << QStringList{"plug joyportb " + joystickPad} << "plug joyporta " + joystickPad;
        // Swaps two settings in one command without a temporary variable. Tcl substitutes from
        // left to right: with triga=X and trigb=Y, the first bracket yields Y, the second sets
        // trigb to X and, through the bare `list`, adds nothing, and the outer `set` then stores Y
        // in triga. Reordering the brackets would lose a value.
        QTest::newRow("swapped buttons")
            << Change([](Inputs &in) { in.s.swapButtons = true; })
            << QStringList{"set keyjoystick1.triga [set keyjoystick1.trigb][set keyjoystick1.trigb "
                           "[set keyjoystick1.triga]; list]"}
            << "";
        // Unescaped, Tcl would run `[1]` as a command, replace `$x` by a variable and split the
        // path at the blank.
        QTest::newRow("sound output to a file with blanks and brackets")
            << Change([](Inputs &in) { in.s.musicOutputFile = "/home/u/my [1] $x.wav"; })
            << QStringList{R"(record start -audioonly /home/u/my\ \[1\]\ \$x.wav)"} << "";
        QTest::newRow("sound output, a relative name: against the emulators' folder")
            << Change([](Inputs &in) { in.s.musicOutputFile = "music/out.wav"; })
            << QStringList{R"(record start -audioonly /emu/music/out.wav)"} << "";
        // An update period of 0 gives a skip of 0 and not -1; from 1 upward the skip is the period
        // less one, as the row for period 4 shows.
        QTest::newRow("sprites limited, no frame skip") << Change([](Inputs &in) {
            in.s.allSprites = false;
            in.s.updatePeriod = "0";
        }) << words("set limitsprites on|if {[set maxframeskip] < 0} {set maxframeskip 0}|set minframeskip 0")
                                                        << "";
        QTest::newRow("gamma with a decimal comma")
            << Change([](Inputs &in) { in.s.gammaText = "2,5"; }) << words("set gamma 2.5") << "";
        QTest::newRow("gamma 0.0 becomes openMSX's least")
            << Change([](Inputs &in) { in.s.gammaText = "0.0"; }) << words("set gamma 0.1") << "";
        // The scale factor is limited, so 9 becomes 4.
        QTest::newRow("scale and full screen") << Change([](Inputs &in) {
            in.extras.scaleFactor = 9;
            in.extras.fullscreen = true;
        }) << words("set scale_factor 4|set fullscreen on")
                                               << "";
        QTest::newRow("interrupt period 4: three frames of four skipped")
            << Change([](Inputs &in) { in.s.updatePeriod = "4"; }) << words("set minframeskip 3") << "";
        // Ending the expected run with the marker proves that these words close the argument list.
        // Tabs and repeated blanks separate words, the trailing blank adds no empty one, and
        // quotes and backslashes keep `set x 1` and `my file.tcl` whole.
        QTest::newRow("ext words at the end, read as a shell reads them") << Change([](Inputs &in) {
            in.s.extraOptions = "  -ext scc\t-command  'set x 1' -command \"puts \\\"a b\\\"\" -script my\\ file.tcl ";
        }) << QStringList{"-ext",         "scc",     "-command",    "set x 1",   "-command",
                          "puts \"a b\"", "-script", "my file.tcl", scriptMarker}
                                                                          << "";
    }

    void mapping()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, present);
        QFETCH(QString, absent);
        Inputs in;
        change(in);
        const QStringList args = build(in);
        // On failure the whole list is printed, since a bare index would not show which word
        // differs.
        QVERIFY2(indexOfRun(args, present) >= 0, qPrintable(args.join(QLatin1String(" | "))));
        // `contains` compares entire entries, so an absent "-ext" is not upset by "-extb", nor by
        // a command that merely includes the text.
        if (!absent.isEmpty())
            QVERIFY2(!args.contains(absent), qPrintable(args.join(QLatin1String(" | "))));
    }

    // Settings made for one launch would otherwise be stored as the user's own when openMSX exits.
    // Being first, the command is already in force if a later one stops the script with an error.
    void ourSettingsAreNotSaved()
    {
        const QStringList commands = openmsx::tclCommands(LaunchSettings{}, {}, QString());
        QVERIFY(!commands.isEmpty());
        QCOMPARE(commands.first(), QStringLiteral("set save_settings_on_exit off"));
    }

    // The launcher's script first, then the user's, then `ext`: the user has the last word.
    void userScriptComesAfterOurs()
    {
        Inputs in;
        in.s.extraOptions = QStringLiteral("-ext scc");
        openmsx::RunFiles files;
        files.settingsScript = QStringLiteral("/t/run/settings.tcl");
        // No openmsx.tcl exists yet, so only the launcher's script may stand before the `ext`
        // words.
        QStringList args = openmsx::arguments(in.s, in.staged, in.extras, m_dir.path(), files);
        QCOMPARE(args.mid(args.size() - 4), (QStringList{"-script", files.settingsScript, "-ext", "scc"}));
        const QString script = QDir(m_dir.path()).filePath(QStringLiteral("openmsx.tcl"));
        // The file's mere presence in the folder adds it to the list, between the launcher's
        // script and the `ext` words; its content is not run here.
        QVERIFY(writeFile(script, "exit\n"));
        args = openmsx::arguments(in.s, in.staged, in.extras, m_dir.path(), files);
        QCOMPARE(args.mid(args.size() - 6),
                 (QStringList{"-script", files.settingsScript, "-script", script, "-ext", "scc"}));
        // The folder is shared by the whole class, so a file left behind would change the lists
        // other tests build.
        QFile::remove(script);
    }

    void shellWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("blanks and tabs") << " a\tb  c " << QStringList{"a", "b", "c"};
        QTest::newRow("empty") << "  " << QStringList{};
        QTest::newRow("single quotes keep all") << "'a \"b\" \\c'" << QStringList{"a \"b\" \\c"};
        // Inside double quotes a backslash is dropped before a quote or a dollar sign but kept
        // before other letters: \n stays as two characters. Single quotes, in the row above, keep
        // every backslash.
        QTest::newRow("double quotes, escapes inside") << "\"a \\\"b\\\" \\$x \\n\"" << QStringList{"a \"b\" $x \\n"};
        QTest::newRow("backslash outside quotes") << "a\\ b c\\'d" << QStringList{"a b", "c'd"};
        QTest::newRow("quotes join a word") << "-command'set x'\" 1\"" << QStringList{"-commandset x 1"};
        // Quotes start a word even when nothing is between them, so '' counts as an empty word and
        // not as a blank.
        QTest::newRow("an empty quoted word") << "a '' b" << QStringList{"a", "", "b"};
        QTest::newRow("open quote runs to the end") << "a 'b c" << QStringList{"a", "b c"};
    }

    void shellWords()
    {
        // This local `words` hides the helper function of the same name for the rest of the slot.
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(openmsx::shellWords(text), words);
        // Joined for the head box, the words read back as the same words.
        QCOMPARE(openmsx::shellWords(openmsx::shellLine(words)), words);
    }

    // `own` is the size read from the description in kilobytes, 0 when it is not clear; `asked` is
    // the wanted size, 0 meaning no wish.
    void memory_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("changed");
        // The mapper's own `size` of 512 counts, not the `mem` window of 0x10000 bytes, which is
        // only the address range it appears in. Plain RAM has no such element, so there the window
        // is the amount: 0x10000 / 1024 = 64.
        const QByteArray mapper = "<primary slot=\"3\"><MemoryMapper id=\"Main RAM\">\n<mem base=\"0x0000\" "
                                  "size=\"0x10000\"/>\n<size>512</size>\n</MemoryMapper></primary>";
        const QByteArray plain = "<primary slot=\"3\">\n<RAM id=\"Main RAM\">\n  <mem base=\"0x0000\" "
                                 "size=\"0x10000\"/>\n</RAM>\n</primary>";
        QTest::newRow("a memory mapper") << mapper << 512 << 128 << true;
        QTest::newRow("plain RAM of an MSX1") << plain << 64 << 256 << true;
        // With two mappers it is not clear which one to resize, so the size reads as 0 and the
        // description is not rewritten.
        QTest::newRow("two mappers: left alone") << mapper + mapper << 0 << 128 << false;
        QTest::newRow("nothing asked") << mapper << 512 << 0 << false;
        QTest::newRow("no memory found") << QByteArray("<msxconfig/>") << 0 << 64 << false;
    }

    void memory()
    {
        QFETCH(QByteArray, description);
        QFETCH(int, own);
        QFETCH(int, asked);
        QFETCH(bool, changed);
        QCOMPARE(openmsx::memoryKilobytes(description), own);
        // An empty optional tells the caller to use the machine's description as it is.
        const std::optional<QByteArray> derived = openmsx::withMemory(description, asked);
        QCOMPARE(derived.has_value(), changed);
        if (derived) {
            // Reading the result back with the same function checks the new size without fixing
            // the XML's exact text, and the id has to survive the rewrite.
            QCOMPARE(openmsx::memoryKilobytes(*derived), asked);
            QVERIFY(derived->contains("id=\"Main RAM\""));
        }
    }

    void tclWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::newRow("plain path") << "/home/u/out-1.wav"
                                    << "/home/u/out-1.wav";
        // An empty text has to become {}; written as nothing, the command would lose an argument.
        QTest::newRow("empty") << ""
                               << "{}";
        QTest::newRow("blank, quote, braces") << R"(a "b" {c})"
                                              << R"(a\ \"b\"\ \{c\})";
        QTest::newRow("substitutions") << "$v[cmd];x\\y"
                                       << R"(\$v\[cmd\]\;x\\y)";
        // The expected word holds a backslash and the letter n, not a line end, so that a file
        // name cannot break a command into two lines.
        QTest::newRow("line end") << "a\nb"
                                  << R"(a\nb)";
        QTest::newRow("Japanese as it is") << "音楽.wav"
                                           << "音楽.wav";
    }

    void tclWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QCOMPARE(openmsx::tclWord(text), word);
    }

    void judge_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("exitSignal");
        QTest::addColumn<QByteArray>("standardError");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("detail");

        // These lines appear even in good runs, and one of them begins with "error:". Only a line
        // beginning with "Fatal error:" may be quoted in the message, and noise alone must not
        // turn a normal end into a failure.
        const QByteArray noise = "ALSA lib seq_hw.c:466:(snd_seq_hw_open) open /dev/snd/seq failed\n"
                                 "error: Could not open sequencer: No such file or directory\n";
        QTest::newRow("normal end, ALSA noise") << true << 0 << 0 << noise << true << "";
        // Nothing ran, so there is neither a status nor a signal to report and the message stays
        // at its general first line.
        QTest::newRow("not started") << false << 0 << 0 << QByteArray() << false << "";
        QTest::newRow("fatal error") << true << 1 << 0
                                     << noise + "Fatal error: No disk drive A present to put image 'x.dsk' in.\n"
                                     << false << "\nFatal error: No disk drive A present to put image 'x.dsk' in.";
        // The carriage return before the fatal line and the missing line end after it must not
        // leak into the message.
        QTest::newRow("fatal error without a line end")
            << true << 1 << 0 << QByteArray("warning: x\r\nFatal error: Couldn't find ROM file") << false
            << "\nFatal error: Couldn't find ROM file";
        // The exit status is named only when no fatal line explains the failure.
        QTest::newRow("exit status, no fatal line")
            << true << 9 << 0 << noise << false << "\n終了コード 9 で終了しました。";
        // A signal means failure even though the exit code is 0.
        QTest::newRow("killed") << true << 0 << 11 << QByteArray() << false << "\nシグナル 11 で終了しました。";
    }

    void judge()
    {
        QFETCH(bool, started);
        QFETCH(int, exitCode);
        QFETCH(int, exitSignal);
        QFETCH(QByteArray, standardError);
        QFETCH(bool, success);
        QFETCH(QString, detail);
        const openmsx::RunOutcome outcome = openmsx::judge(started, exitCode, exitSignal, standardError);
        QCOMPARE(outcome.success, success);
        QCOMPARE(outcome.message, success ? QString() : QStringLiteral("エミュレーターが異常です") + detail);
    }

    // An empty machine stands for the default one, C-BIOS_MSX2+_JP, which has no drive. A disk is
    // refused only if the machine's description is found, shows no drive, and no disk interface is
    // chosen; for an unknown machine the decision is left to openMSX.
    void mediaCheck_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("diskExtension");
        QTest::addColumn<bool>("disk");
        QTest::addColumn<bool>("refused");
        QTest::newRow("C-BIOS machine with a disk") << ""
                                                    << "" << true << true;
        QTest::newRow("C-BIOS machine, no disk") << ""
                                                 << "" << false << false;
        QTest::newRow("C-BIOS machine with a disk interface") << ""
                                                              << "pinorun_testdisk" << true << false;
        QTest::newRow("machine with a drive, the user's") << "My_Drive"
                                                          << "" << true << false;
        QTest::newRow("machine with a drive, the system's") << "Sys_Drive"
                                                            << "" << true << false;
        QTest::newRow("machine without a drive, the user's") << "My_NoDrive"
                                                             << "" << true << true;
        QTest::newRow("unknown machine: openMSX judges") << "Nowhere"
                                                         << "" << true << false;
    }

    // The machine descriptions come from openMSX's folders, given here by its environment.
    void mediaCheck()
    {
        QFETCH(QString, machine);
        QFETCH(QString, diskExtension);
        QFETCH(bool, disk);
        QFETCH(bool, refused);

        // The two folders stand in for the user's and the system's openMSX data, so the outcome
        // does not depend on what is installed.
        QTemporaryDir home, system;
        const QDir userMachines(home.filePath(QStringLiteral("share/machines")));
        QVERIFY(QDir().mkpath(userMachines.path()));
        QVERIFY(QDir().mkpath(system.filePath(QStringLiteral("machines/Sys_Drive"))));
        const QByteArray noDrive = "<msxconfig><devices><PPI id=\"ppi\"/></devices></msxconfig>\n";
        const QByteArray drive = "<msxconfig><devices><WD2793 id=\"fdc\"><drives>2</drives></WD2793>"
                                 "</devices></msxconfig>\n";
        // Descriptions come in two layouts, machines/NAME.xml and
        // machines/NAME/hardwareconfig.xml, and the files written here cover both.
        QVERIFY(writeFile(system.filePath(QStringLiteral("machines/C-BIOS_MSX2+_JP.xml")), noDrive));
        QVERIFY(writeFile(system.filePath(QStringLiteral("machines/Sys_Drive/hardwareconfig.xml")), drive));
        QVERIFY(writeFile(userMachines.filePath(QStringLiteral("My_Drive.xml")), drive));
        QVERIFY(writeFile(userMachines.filePath(QStringLiteral("My_NoDrive.xml")), noDrive));
        qputenv("OPENMSX_HOME", QFile::encodeName(home.path()));
        // A value inherited from the tester's own environment could point the lookup away from the
        // folder under OPENMSX_HOME.
        qunsetenv("OPENMSX_USER_DATA");
        qputenv("OPENMSX_SYSTEM_DATA", QFile::encodeName(system.path()));

        LaunchSettings s;
        // Drive B alone has to trigger the check. The archive named here is not created, as the
        // check concerns the settings and not the medium's content.
        if (disk)
            s.diskB = QStringLiteral("GAME.LZH*GAME.DSK");
        const openmsx::OpenMsxExtras extras{machine, diskExtension};
        const QString message = openmsx::mediaCheck(s, extras);
        // Cleared before the checks, because a failing QVERIFY leaves the function at once and
        // later tests would then see paths to deleted folders.
        qunsetenv("OPENMSX_HOME");
        qunsetenv("OPENMSX_SYSTEM_DATA");
        if (!refused) {
            QCOMPARE(message, QString());
            return;
        }
        // The message has to name the machine actually used, so an empty setting shows as the
        // default's name, and it has to name both settings that can resolve the refusal.
        const QString shownMachine = machine.isEmpty() ? QStringLiteral("C-BIOS_MSX2+_JP") : machine;
        QVERIFY2(message.contains(QStringLiteral("「") + shownMachine + QStringLiteral("」")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("「openMSXの機種」")));
        QVERIFY(message.contains(QStringLiteral("「ディスクインターフェース」")));
    }

    // PINORUN_OPENMSX takes precedence over the name `openmsx` on the PATH. It may be a bare name,
    // which is looked up on the PATH, or a full path, which works whatever the PATH holds. A file
    // that is not executable gives an empty result, as does finding nothing.
    void findProgram()
    {
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("openmsx"));
        const QString other = bin.filePath(QStringLiteral("my-openmsx"));
        const QString plain = bin.filePath(QStringLiteral("notes.txt"));
        const auto exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QVERIFY(writeFile(program, "#!/bin/sh\n", exec));
        QVERIFY(writeFile(other, "#!/bin/sh\n", exec));
        QVERIFY(writeFile(plain, "text\n"));
        const QByteArray oldPath = qgetenv("PATH");

        // The PATH is cut down to the test's folder, so an openMSX installed on the system cannot
        // be found instead.
        qputenv("PATH", QFile::encodeName(bin.path()));
        qunsetenv("PINORUN_OPENMSX");
        QCOMPARE(openmsx::findProgram(), program);
        qputenv("PINORUN_OPENMSX", "my-openmsx");
        QCOMPARE(openmsx::findProgram(), other);
        qputenv("PINORUN_OPENMSX", QFile::encodeName(other));
        qputenv("PATH", "/nonexistent");
        QCOMPARE(openmsx::findProgram(), other);
        qputenv("PINORUN_OPENMSX", QFile::encodeName(plain));
        QCOMPARE(openmsx::findProgram(), QString());
        qunsetenv("PINORUN_OPENMSX");
        QCOMPARE(openmsx::findProgram(), QString());

        qputenv("PATH", oldPath);
    }
};

// The guiless main creates only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(OpenMsxArgumentsTest)
#include "tst_arguments.moc"
