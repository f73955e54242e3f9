/*
 * Builds the option text from a LaunchSettings and compares it, character by character, with the
 * line an emulator should get. build() chains option::head() and option::optionText() with a disk
 * converter that marks and counts what it is given. The rows of settingsChanges start from the
 * default line of fMSX-DOS or fMSX-AT, apply one change to the settings and swap one part of the
 * line, so the rest is checked for staying as it was. Other tests write the text with
 * writeResponseFile() and compare the bytes of the file.
 */
#include "core/LaunchSettings.h"
#include "core/Sjis.h"
#include "emulators/fmsx/OptionText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Change = void (*)(LaunchSettings &);

// The trailing blank is part of this line and of the one for fMSX-AT: it separates the last option
// from the free options, which are put directly behind it, and it stays when there are none.
const QString dosDefault = QStringLiteral(
    "-rom 1,1 -uperiod 2 -msx2+ -ifreq 60 -linedelay 3 -gamma 1.0 -font DEFAULT.FNT -swapbuttons 0 -verbose 1"
    " -sound 255 -volume 10 -sq 3 -reverb 7 -chorus 0 -stereo 0 -speakerchannels 3,2,1 -cpuspeed 105 -vram 8"
    " -ram 8 -serial stdin/stdout ");
const QString atDefault = QStringLiteral("-rom 1,1 -uperiod 2 -msx2+ -ram 8 -verbose 1 ");

// The settings as they stand after choosing fMSX-AT with its button, which turns `painter` on.
LaunchSettings atSettings()
{
    // Without the painter flag the text for fMSX-AT gains -nokanji, so the default line fits these
    // settings and not a bare change of the variant.
    LaunchSettings s;
    s.variant = Variant::AT;
    s.painterRom = true;
    return s;
}

// The disk converter of a launch, made visible: each converted path is marked and counted.
int g_converted = 0;
QString markDisk(const QString &path)
{
    ++g_converted;
    return QStringLiteral("<") + path + QStringLiteral(">");
}

QString build(const LaunchSettings &s, const option::StagedPaths &staged)
{
    // No path mapper is given, so the paths appear as staged, apart from the marks that the
    // converter puts around disks.
    return option::optionText(s, option::head(s), staged, s.variant, &markDisk);
}

} // namespace

// Registers the types with Qt's meta-object system, so that QTest can keep them in columns and
// QFETCH can hand them out. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(option::StagedPaths)

// The option text, as the emulators find it in FMSX.CFG.
class OptionTextTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // One row: the defaults of an emulator with one change; `before` in the default line becomes `after`.
    void row(const char *name, Variant variant, Change change, const option::StagedPaths &staged, const char *before,
             const char *after)
    {
        const QString base = variant == Variant::AT ? atDefault : dosDefault;
        const QString from = QString::fromUtf8(before);
        // A part that the default line lacks would make indexOf() return -1 and the expected text
        // meaningless. The row then fails under its name and is not added.
        QVERIFY2(base.contains(from), name);
        QString expected = base;
        // Just the first place found is replaced. When `before` and `after` are the same, the row
        // expects the default line unchanged.
        expected.replace(base.indexOf(from), from.size(), QString::fromUtf8(after));
        QTest::newRow(name) << variant << change << staged << expected;
    }
    void row(const char *name, Variant variant, Change change, const char *before, const char *after)
    {
        row(name, variant, change, option::StagedPaths{}, before, after);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile disk(m_dir.filePath(QStringLiteral("GAME.DSK")));
        QVERIFY(disk.open(QIODevice::WriteOnly));
    }

    void defaultsInResponseFile_data()
    {
        QTest::addColumn<bool>("at");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("fMSX-DOS") << false << (dosDefault.toLatin1() + "\r\n");
        QTest::newRow("fMSX-AT") << true << (atDefault.toLatin1() + "\r\n");
    }

    void defaultsInResponseFile()
    {
        QFETCH(bool, at);
        QFETCH(QByteArray, bytes);
        const LaunchSettings s = at ? atSettings() : LaunchSettings();
        // The counter outlives a test, so it is cleared before a build whose conversions are
        // counted.
        g_converted = 0;
        const QString text = build(s, {});
        QCOMPARE(g_converted, 0);

        const QString path = m_dir.filePath(QStringLiteral("FMSX.CFG"));
        QVERIFY(option::writeResponseFile(path, text));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void settingsChanges_data()
    {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<Change>("change");
        QTest::addColumn<option::StagedPaths>("staged");
        QTest::addColumn<QString>("expected");

        const Variant D = Variant::Dos;
        const Variant A = Variant::AT;
        // One row below stages this existing disk together with a missing one: fMSX-DOS gets both
        // paths as staged, whether or not there is a file.
        const QString existing = m_dir.filePath(QStringLiteral("GAME.DSK"));
        const QByteArray ex = existing.toUtf8();
        auto none = [](LaunchSettings &) {};

        // Head and common media, both emulators.
        row(
            "no mapper selected", D,
            [](LaunchSettings &s) {
                // The two slots differ when no mapper is selected: -1 becomes 1 for slot 1, but
                // stays -1 for slot 2.
                s.slot1Mapper = -1;
                s.slot2Mapper = -1;
            },
            "-rom 1,1", "-rom 1,-1");
        row(
            "mappers 5 and 0", A,
            [](LaunchSettings &s) {
                s.slot1Mapper = 5;
                s.slot2Mapper = 0;
            },
            "-rom 1,1", "-rom 5,0");
        // The fields are, in order, disk A, disk B, slot 1, slot 2 and tape. ROM paths follow the
        // mapper numbers without an option name of their own, and the tape comes after them.
        row("slot 1 and tape", D, none,
            {{}, {}, QStringLiteral("C:\\ROMS\\GAME.ROM"), {}, QStringLiteral("C:\\TAPES\\DEMO.CAS")},
            "-rom 1,1 -uperiod", "-rom 1,1 C:\\ROMS\\GAME.ROM -tape C:\\TAPES\\DEMO.CAS -uperiod");
        // Blanks in a path are neither quoted nor escaped.
        row("both slots, blanks kept", A, none, {{}, {}, QStringLiteral("/my roms/A.ROM"), QStringLiteral("B.ROM"), {}},
            "-rom 1,1 -uperiod", "-rom 1,1 /my roms/A.ROM B.ROM -uperiod");
        // An empty slot 1 leaves no placeholder, so the text is the same as with B.ROM in slot 1.
        row("slot 2 alone", D, none, {{}, {}, {}, QStringLiteral("B.ROM"), {}}, "-rom 1,1 -uperiod",
            "-rom 1,1 B.ROM -uperiod");
        row(
            "uperiod 0", D, [](LaunchSettings &s) { s.updatePeriod = QStringLiteral("0"); }, "-uperiod 2",
            "-uperiod 0");
        // An emptied field is written as 0, not as the default 2, and the option is not dropped.
        row(
            "uperiod emptied", A, [](LaunchSettings &s) { s.updatePeriod.clear(); }, "-uperiod 2", "-uperiod 0");
        row(
            "uperiod typed, not left", D, [](LaunchSettings &s) { s.updatePeriod = QStringLiteral("250"); },
            "-uperiod 2", "-uperiod 250");
        row(
            "model msx", A, [](LaunchSettings &s) { s.msxModel = QStringLiteral("msx"); }, " -msx2+", " -msx");

        // fMSX-DOS.
        row("disks", D, none, {existing, QStringLiteral("/no/such/B.DSK"), {}, {}, {}}, "-msx2+ -ifreq",
            ("-msx2+ -diska " + ex + " -diskb /no/such/B.DSK -ifreq").constData());
        // At 50 Hz the option is left out altogether; 60 Hz is the value that gets written.
        row(
            "50 Hz", D, [](LaunchSettings &s) { s.interruptFrequency = InterruptFrequency::Hz50; }, " -ifreq 60", "");
        row(
            "no sync, not all sprites, vga", D,
            [](LaunchSettings &s) {
                s.syncEmulation = false;
                s.allSprites = false;
                s.vgaMode = true;
            },
            " -ifreq 60", " -ifreq 60 -sync 0 -sprite 1 -modeswitch 1");
        // The default line has no chipset, position or video mode; they appear once they differ
        // from the default. In this and the next two rows Vesa gives 0 and S3 gives 1, vertical,
        // horizontal and all directions give 1, 2 and 3, and so do 320*240, 640*480 and 256*212.
        row(
            "vesa, y, 320*240", D,
            [](LaunchSettings &s) {
                s.chipset = Chipset::Vesa;
                s.positionEmulation = PositionEmulation::Vertical;
                s.videoMode = VideoMode::Mode320x240;
            },
            " -linedelay", " -chipset 0 -adjust 1 -video 1 -linedelay");
        row(
            "s3, x, 640*480", D,
            [](LaunchSettings &s) {
                s.chipset = Chipset::S3;
                s.positionEmulation = PositionEmulation::Horizontal;
                s.videoMode = VideoMode::Mode640x480;
            },
            " -linedelay", " -chipset 1 -adjust 2 -video 2 -linedelay");
        row(
            "all directions, 256*212", D,
            [](LaunchSettings &s) {
                s.positionEmulation = PositionEmulation::All;
                s.videoMode = VideoMode::Mode256x212;
            },
            " -linedelay", " -adjust 3 -video 3 -linedelay");
        row(
            "linedelay, gamma", D,
            [](LaunchSettings &s) {
                s.refreshDelay = QStringLiteral("1000");
                s.gammaTenths = 25;
                s.gammaText = QStringLiteral("2.5");
            },
            "-linedelay 3 -gamma 1.0", "-linedelay 1000 -gamma 2.5");
        // An emptied delay gives 1, neither the default 3 nor the 0 that an emptied update period
        // gives.
        row(
            "linedelay emptied", D, [](LaunchSettings &s) { s.refreshDelay.clear(); }, "-linedelay 3", "-linedelay 1");
        row(
            "no font, music output", D,
            [](LaunchSettings &s) {
                s.textFont.clear();
                s.musicOutputFile = QStringLiteral("C:\\MUSIC.MID");
            },
            " -font DEFAULT.FNT", " -logsnd C:\\MUSIC.MID");
        // No joystick is written as 0 and port 2 as 2, while the default port leaves the option
        // out. The painter flag gives an option here when it is on; for fMSX-AT it gives one when
        // it is off.
        row(
            "no joystick, swap, painter", D,
            [](LaunchSettings &s) {
                s.joystickPort = JoystickPort::None;
                s.swapButtons = true;
                s.painterRom = true;
            },
            " -swapbuttons 0", " -joystick 0 -swapbuttons 1 -painter 1");
        row(
            "joystick port 2", D, [](LaunchSettings &s) { s.joystickPort = JoystickPort::Port2; }, " -swapbuttons",
            " -joystick 2 -swapbuttons");
        // The weights of the set flags are added: 1, which is on by default, + 2 + 4 + 8 + 16 =
        // 31. The next row has 2 + 8 = 10. fMSX-AT gets the same sums in hexadecimal, 1F and A.
        row(
            "all debug bits", D,
            [](LaunchSettings &s) { s.debugWeight2 = s.debugWeight4 = s.debugWeight8 = s.debugWeight16 = true; },
            "-verbose 1", "-verbose 31");
        row(
            "debug bits 1 and 3", D,
            [](LaunchSettings &s) {
                s.debugWeight1 = false;
                s.debugWeight2 = s.debugWeight8 = true;
            },
            "-verbose 1", "-verbose 10");
        // In this and the next two rows the sound device gives 0 for none, 5 for the AWE32 and 4
        // for the Gravis, against 255 by default. The FM choice gives 1 for OPL2, 2 for MPU401 and
        // 3 for both; the default line has no such option.
        row(
            "no sound, OPL2", D,
            [](LaunchSettings &s) {
                s.soundDevice = SoundDevice::None;
                s.fmEmulation = FmEmulation::Opl2;
            },
            "-sound 255", "-sound 0 -fmpac 1");
        row(
            "SB AWE32, MPU401", D,
            [](LaunchSettings &s) {
                s.soundDevice = SoundDevice::Awe32;
                s.fmEmulation = FmEmulation::Mpu401;
            },
            "-sound 255", "-sound 5 -fmpac 2");
        row(
            "Gravis, OPL and MPU401", D,
            [](LaunchSettings &s) {
                s.soundDevice = SoundDevice::GravisUltrasound;
                s.fmEmulation = FmEmulation::OplAndMpu401;
            },
            "-sound 255", "-sound 4 -fmpac 3");
        // Volume 0 is written like another amount, while the SCC option shows up when it is
        // switched off.
        row(
            "volume 0, no SCC", D,
            [](LaunchSettings &s) {
                s.volume = 0;
                s.scc = false;
            },
            "-volume 10", "-volume 0 -scc 0");
        row(
            "sound amounts", D,
            [](LaunchSettings &s) {
                s.soundQuality = QStringLiteral("9");
                s.reverb = QStringLiteral("100");
                // An emptied chorus gives 0, which is also the default, so this part of the line
                // does not change.
                s.chorus = QStringLiteral("");
                s.stereo = QStringLiteral("55");
                s.channelPriority = QStringLiteral("1,2,3");
            },
            "-sq 3 -reverb 7 -chorus 0 -stereo 0 -speakerchannels 3,2,1",
            "-sq 9 -reverb 100 -chorus 0 -stereo 55 -speakerchannels 1,2,3");
        row(
            "speed typed 1000, vram, ram 256", D,
            [](LaunchSettings &s) {
                // The typed text decides: 1000 reaches the line, and the position 550 leaves no
                // trace in it.
                s.cpuSpeedPosition = 550;
                s.cpuSpeed = QStringLiteral("1000");
                s.vramPages = QStringLiteral("128");
                s.ramPages = QStringLiteral("256");
            },
            "-cpuspeed 105 -vram 8 -ram 8", "-cpuspeed 1000 -vram 128 -ram 256");
        // The free options go in as typed, the double blank included.
        row(
            "serial, extra options", D,
            [](LaunchSettings &s) {
                s.serialIn = QStringLiteral("IN.TXT");
                s.serialOut = QStringLiteral("OUT.TXT");
                s.extraOptions = QStringLiteral("-x 1  -y");
            },
            "-serial stdin/stdout ", "-serial IN.TXT/OUT.TXT -x 1  -y");
        // The two texts are equal on purpose: settings that belong to fMSX-AT must leave the line
        // of fMSX-DOS as it is by default.
        row(
            "settings of fMSX-AT only", D,
            [](LaunchSettings &s) {
                s.diskDrive = false;
                s.dos2 = true;
                s.interruptPeriod = QStringLiteral("1000");
            },
            "-rom 1,1", "-rom 1,1");

        // fMSX-AT.
        row("disks through the split", A, none, {QStringLiteral("A.DSK"), QStringLiteral("B DSK"), {}, {}, {}},
            "-msx2+ -ram", "-msx2+ -diska <A.DSK> -diskb <B DSK> -ram");
        // The angle brackets come from markDisk() and show that the path went through the
        // converter. Nothing is written for the empty drive A.
        row("disk B alone", A, none, {{}, QStringLiteral("B.DSK"), {}, {}, {}}, "-msx2+ -ram",
            "-msx2+ -diskb <B.DSK> -ram");
        // The same fields give other options than for fMSX-DOS: `vgaMode` gives -wide here and
        // -modeswitch 1 there, and `scc` switched off gives -nofm here and -scc 0 there.
        row(
            "no drive, wide, no kanji, no FM", A,
            [](LaunchSettings &s) {
                s.diskDrive = false;
                s.vgaMode = true;
                s.painterRom = false;
                s.scc = false;
            },
            "-msx2+ -ram", "-msx2+ -nodisk -wide -nokanji -nofm -ram");
        // 256 becomes 0 for fMSX-AT, while fMSX-DOS gets 256 as it is.
        row(
            "ram 256", A, [](LaunchSettings &s) { s.ramPages = QStringLiteral("256"); }, "-ram 8", "-ram 0");
        row(
            "ram 16, dos2", A,
            [](LaunchSettings &s) {
                s.ramPages = QStringLiteral("16");
                s.dos2 = true;
            },
            "-ram 8", "-ram 16 -dos2");
        // Only the exact text 256 becomes 0. With a blank behind it the value goes in as typed, so
        // two blanks stand before -verbose.
        row(
            "ram not quite 256", A, [](LaunchSettings &s) { s.ramPages = QStringLiteral("256 "); }, "-ram 8",
            "-ram 256 ");
        row(
            "all debug bits", A,
            [](LaunchSettings &s) { s.debugWeight2 = s.debugWeight4 = s.debugWeight8 = s.debugWeight16 = true; },
            "-verbose 1", "-verbose 1F");
        row(
            "debug bits 1 and 3", A,
            [](LaunchSettings &s) {
                s.debugWeight1 = false;
                s.debugWeight2 = s.debugWeight8 = true;
            },
            "-verbose 1", "-verbose A");
        row(
            "no debug bits", A, [](LaunchSettings &s) { s.debugWeight1 = false; }, "-verbose 1", "-verbose 0");
        row(
            "extra options", A, [](LaunchSettings &s) { s.extraOptions = QStringLiteral("-help"); }, "-verbose 1 ",
            "-verbose 1 -help");
        row(
            "settings of fMSX-DOS only", A,
            [](LaunchSettings &s) {
                s.interruptFrequency = InterruptFrequency::Hz50;
                s.syncEmulation = false;
                s.chipset = Chipset::Vesa;
                s.textFont.clear();
                s.musicOutputFile = QStringLiteral("M.MID");
                s.soundDevice = SoundDevice::None;
                s.cpuSpeed = QStringLiteral("300");
                s.vramPages = QStringLiteral("4");
                s.soundQuality = QStringLiteral("1");
            },
            "-rom 1,1", "-rom 1,1");
    }

    void settingsChanges()
    {
        QFETCH(Variant, variant);
        QFETCH(Change, change);
        QFETCH(option::StagedPaths, staged);
        QFETCH(QString, expected);

        LaunchSettings s = variant == Variant::AT ? atSettings() : LaunchSettings();
        change(s);
        g_converted = 0;
        QCOMPARE(build(s, staged), expected);
        // For fMSX-AT a staged disk is converted once, which makes 0, 1 or 2 calls. For fMSX-DOS
        // the converter is not called even when disks are staged.
        const int disks = (staged.diskA.isEmpty() ? 0 : 1) + (staged.diskB.isEmpty() ? 0 : 1);
        QCOMPARE(g_converted, variant == Variant::AT ? disks : 0);
    }

    void noVariantNoText()
    {
        LaunchSettings s;
        // Without a variant the text is empty, and the staged disk is not converted either.
        s.variant = Variant::None;
        g_converted = 0;
        QCOMPARE(build(s, {QStringLiteral("A.DSK"), {}, {}, {}, {}}), QString());
        QCOMPARE(g_converted, 0);
    }

    // With a path mapper every path of the text, and nothing else (not the free options), is given as the
    // mapper returns it; a path it cannot give (the tape here) goes unchanged.
    void mappedPaths_data()
    {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<QString>("expected");

        // replace() works in place, so it is given a copy of the default line. Square brackets
        // mark what the mapper returned: the default `stdout` has none, and neither has out.dsk,
        // which looks like a path but comes from the free options.
        QTest::newRow("fMSX-DOS") << Variant::Dos
                                  << QString(dosDefault)
                                         .replace("-rom 1,1 ", "-rom 1,1 [s1.rom] [s2.rom] -tape t.cas ")
                                         .replace(" -ifreq", " -diska [a.dsk] -diskb [b.dsk] -ifreq")
                                         .replace("-font DEFAULT.FNT", "-font [F.FNT] -logsnd [snd.log]")
                                         .replace("-serial stdin/stdout ", "-serial [in.txt]/stdout out.dsk");
        // fMSX-AT: a split disk's pieces each, an unsplit one as it is.
        QTest::newRow("fMSX-AT") << Variant::AT
                                 << QString(atDefault)
                                        .replace("-rom 1,1 ", "-rom 1,1 [s1.rom] [s2.rom] -tape t.cas ")
                                        .replace(" -ram", " -diska [0a.dsk];[1a.dsk] -diskb [b.dsk] -nokanji -ram")
                                        .replace("-verbose 1 ", "-verbose 1 out.dsk");
    }

    void mappedPaths()
    {
        QFETCH(Variant, variant);
        QFETCH(QString, expected);
        LaunchSettings s = variant == Variant::AT ? atSettings() : LaunchSettings();
        // Off for both variants: fMSX-AT then writes -nokanji, and fMSX-DOS writes nothing for it.
        s.painterRom = false;
        s.textFont = QStringLiteral("F.FNT");
        s.musicOutputFile = QStringLiteral("snd.log");
        s.serialIn = QStringLiteral("in.txt");
        s.extraOptions = QStringLiteral("out.dsk");
        const option::StagedPaths staged{QStringLiteral("a.dsk"), QStringLiteral("b.dsk"), QStringLiteral("s1.rom"),
                                         QStringLiteral("s2.rom"), QStringLiteral("t.cas")};
        // A split disk arrives as one text with `;` between the pieces, and the mapper has to see
        // them one by one: 0a.dsk;1a.dsk must become [0a.dsk];[1a.dsk], not one pair of brackets
        // around both.
        const auto split = [](const QString &disk) {
            return disk == QLatin1String("a.dsk") ? QStringLiteral("0a.dsk;1a.dsk") : disk;
        };
        // A null text says that the mapper has no answer for the path.
        const auto mapper = [](const QString &path) {
            return path == QLatin1String("t.cas") ? QString() : QLatin1Char('[') + path + QLatin1Char(']');
        };
        QCOMPARE(option::optionText(s, option::head(s), staged, variant, split, mapper), expected);
    }

    void responseFileInWindows31J()
    {
        const QString path = m_dir.filePath(QStringLiteral("SJIS.CFG"));
        // The longer text goes first, so the second write has to cut the file; otherwise the rest
        // of the x's would follow the short line.
        QVERIFY(option::writeResponseFile(path, QStringLiteral("-rom 1,1 %1").arg(QString(200, QLatin1Char('x')))));
        QVERIFY(option::writeResponseFile(path, QStringLiteral("-rom 1,1 ゲーム①")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Four characters become eight bytes. The circled digit exists in Windows-31J but not in
        // JIS X 0208, so a stricter Shift JIS codec would lose it.
        QCOMPARE(file.readAll(), QByteArray("-rom 1,1 \x83\x51\x81\x5b\x83\x80\x87\x40\r\n"));
    }

    void responseFileKeepsBytes_data()
    {
        QTest::addColumn<QByteArray>("slot1");
        QTest::addColumn<QByteArray>("ext");

        // Holds 254 byte values, the zero byte and LF among them.
        QByteArray every;
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != 0x1a) // what a configuration line can hold
                every += static_cast<char>(b);
        }
        // Each lead byte is combined with 254 second bytes, whether or not the pair is a
        // character, so pairs without a meaning have to survive as well.
        QByteArray pairs;
        for (int lead = 0; lead < 256; ++lead) {
            for (int second = 0; second < 256; ++second) {
                if (sjis::isLeadByte(static_cast<unsigned char>(lead)) && second != '\r' && second != 0x1a)
                    pairs += QByteArray(1, static_cast<char>(lead)) + static_cast<char>(second);
            }
        }
        // A lead byte at the very end has no second byte; it must neither be dropped nor merge
        // with the CR that follows it in the file.
        QTest::newRow("q and a lead byte") << QByteArray() << QByteArray("q\x81");
        QTest::newRow("every byte") << QByteArray() << every;
        QTest::newRow("every lead and second byte") << QByteArray() << pairs;
        QTest::newRow("odd bytes in a ROM path")
            << QByteArray("C:\\\x85\x40\\\xed\x40\xfa\x4a\x87\x90\x80\xa0\xfd.ROM") << QByteArray("-x \xe0");
    }

    // Texts read from a file reach FMSX.CFG as the same bytes.
    void responseFileKeepsBytes()
    {
        QFETCH(QByteArray, slot1);
        QFETCH(QByteArray, ext);
        LaunchSettings s;
        // The bytes take the same way as real settings: decoded to a QString, built into the text
        // and encoded again by writeResponseFile(). So decode() has to keep even bytes without a
        // character in a form that can be turned back.
        s.extraOptions = sjis::decode(ext);
        const QString path = m_dir.filePath(QStringLiteral("FMSX.CFG"));
        QVERIFY(option::writeResponseFile(path, build(s, {{}, {}, sjis::decode(slot1), {}, {}})));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The message gives the bytes in hexadecimal, since many are not printable. Its tail is 4
        // bytes longer than the free options: CR, LF and the two bytes in front of them.
        QVERIFY2(written.endsWith(" -serial stdin/stdout " + ext + "\r\n"),
                 written.right(ext.size() + 4).toHex(' ').constData());
        // Rows without a ROM have no path to check at the start of the line.
        if (!slot1.isEmpty())
            QVERIFY2(written.startsWith("-rom 1,1 " + slot1 + " -uperiod "), written.left(60).toHex(' ').constData());
    }

    void responseFileError()
    {
        // The folders on the way are missing, so the file cannot be opened, and the caller has to
        // learn of it through the result.
        QVERIFY(!option::writeResponseFile(m_dir.filePath(QStringLiteral("no/such/FMSX.CFG")), QStringLiteral("-rom")));
    }
};

QTEST_GUILESS_MAIN(OptionTextTest)
#include "tst_optiontext.moc"
