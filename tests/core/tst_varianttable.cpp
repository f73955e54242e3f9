/*
 * Checks the table that tells, for a form and an emulator variant, which controls are switched on
 * or off and which captions they take. effectOf() turns the list from variants::controlsFor() into
 * two maps, and the data-driven tests compare these maps whole with maps built from their rows, so
 * a missing entry fails just as a surplus or wrong one does. dialogs() covers the two fMSX
 * variants and openMsx() the third, with the fMSX-DOS captions as its reference. The last two
 * tests cover the painter flag, the order of the forms and the inputs that must give nothing.
 */
#include "core/VariantTable.h"
#include "emulators/openmsx/OpenMsxArguments.h"

#include <QMap>
#include <QTest>

namespace {

// What the switch does to each control of a form, keyed by control name: enabled state, caption or
// (a relabelled control that openMSX disables) both.
struct FormEffect
{
    // A control is absent from a map when the table leaves that property alone, so "absent" and
    // "false" are different results and a comparison tells them apart.
    QMap<QString, bool> enabled;
    QMap<QString, QString> captions;
};

FormEffect effectOf(const QString &form, Variant variant)
{
    FormEffect effect;
    for (const variants::ControlState &state : variants::controlsFor(form, variant)) {
        // A map keeps one value per key, so a second entry for a control would silently replace
        // the first. The warning makes it visible, and the tests turn warnings into failures.
        if (effect.enabled.contains(state.control) || effect.captions.contains(state.control))
            qWarning("control listed twice: %s", qPrintable(state.control));
        // Such an entry would leave no trace in either map, so no comparison could notice it.
        if (!state.enabled && !state.caption)
            qWarning("control %s changes nothing", qPrintable(state.control));
        // This asks whether a state is given, not whether it is true: a given "off" has to reach
        // the map as well.
        if (state.enabled)
            effect.enabled.insert(state.control, *state.enabled);
        if (state.caption)
            effect.captions.insert(state.control, *state.caption);
    }
    return effect;
}

// Builds the expected counterpart of FormEffect::enabled. The off list goes in last, so a name
// found in both lists ends up off.
QMap<QString, bool> enabledMap(const QStringList &on, const QStringList &off)
{
    QMap<QString, bool> map;
    for (const QString &c : on)
        map.insert(c, true);
    for (const QString &c : off)
        map.insert(c, false);
    return map;
}

} // namespace

class VariantTableTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the one ending in _data fills the rows, then its partner runs
    // once per row.
    void dialogs_data();
    void dialogs();
    void openMsx_data();
    void openMsx();
    void painterAndOrder();
    void nothingForUnknownFormOrNoVariant();
};

void VariantTableTest::dialogs_data()
{
    QTest::addColumn<QString>("form");
    // dosOnly names controls that are on for fMSX-DOS and off for fMSX-AT; atOnly is the reverse.
    // Column names and types must match the QFETCH lines in dialogs().
    QTest::addColumn<QStringList>("dosOnly");
    QTest::addColumn<QStringList>("atOnly");
    // Each caption entry: control, fMSX-DOS caption, fMSX-AT caption.
    QTest::addColumn<QList<QStringList>>("captions");

    QTest::newRow("media") << QStringLiteral("Form2") << QStringList{} << QStringList{QStringLiteral("diskdrive")}
                           << QList<QStringList>{};
    // "vga" has a caption here but stands in neither list. Whether a state is expected for it too
    // is worked out in dialogs() from the openMSX list.
    QTest::newRow("view") << QStringLiteral("Form3")
                          << QStringList{"Hz50", "Hz60",   "Sync",      "sprite", "notuse",    "x",     "y",
                                         "all",  "s200",   "s240",      "s480",   "s212",      "vesa",  "s3",
                                         "auto", "Label4", "Linedelay", "Label3", "gamma_val", "gamma", "Label2"}
                          << QStringList{}
                          << QList<QStringList>{{"vga", "VGAモードを許可する。", "画面モードを640*480にする"}};
    QTest::newRow("other") << QStringLiteral("Form4")
                           << QStringList{"textfont_button", "kyoku", "notuse", "port1", "port2", "swap"}
                           << QStringList{}
                           << QList<QStringList>{{"bit0", "スタート時のメッセージ", "ダミー"},
                                                 {"bit1", "V9938 OPS", "MEGAROMバンク切替"},
                                                 {"bit2", "ディスク関係", "画面書換"},
                                                 {"bit3", "メモリ", "VDPコマンド"},
                                                 {"bit4", "Z80不正命令", "ディスク"},
                                                 {"painter", "PAINTER.ROMを読み込む", "漢字ROM,漢字BASICを使う。"}};
    QTest::newRow("sound") << QStringLiteral("Form5")
                           << QStringList{"NoSound", "Speaker", "Adlib", "SB",     "GU",     "SB_AWE32",
                                          "Auto",    "OFF",     "OPL2",  "MPU401", "OPLMPU", "Label2",
                                          "Volume",  "Label1",  "lasi",  "Onsitu", "rari",   "ribabu",
                                          "lako",    "korasu",  "last",  "Stereo", "lacha",  "channels"}
                           << QStringList{} << QList<QStringList>{{"Scc", "ＳＣＣをエミュレートする", "FM音源を使う"}};
    // The openMSX machine and disk extension controls belong to this form too, but have no place
    // in the row because they are off for both fMSX variants; dialogs() adds them.
    QTest::newRow("system") << QStringLiteral("Form6")
                            << QStringList{"Label1",        "cpuspeed", "Speed_val",  "Label5",
                                           "Label3",        "VRAM",     "Label9",     "serial_in",
                                           "serial_in_san", "Label7",   "serial_out", "serial_out_san"}
                            << QStringList{"Label10", "iperiod", "dos2"} << QList<QStringList>{};
}

// The whole table of a dialog, for the two fMSX emulators; nothing beyond it (so the controls the
// switch leaves alone, such as `uperiod` or `MSXModel`, are not in it).
void VariantTableTest::dialogs()
{
    QFETCH(QString, form);
    QFETCH(QStringList, dosOnly);
    QFETCH(QStringList, atOnly);
    QFETCH(QList<QStringList>, captions);

    // Must come before effectOf(), whose warnings it is to catch. The pattern matches whatever
    // text a warning has, and it holds for the running test function only, so openMsx() sets it
    // again.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const FormEffect dos = effectOf(form, Variant::Dos);
    const FormEffect at = effectOf(form, Variant::AT);

    // The openMSX-only controls are off for both; a relabelled control that openMSX disables is on for both.
    QStringList neither;
    // Controls that are on under both fMSX variants and get an explicit state only because openMSX
    // switches them off. They are taken from the openMSX argument code rather than typed into the
    // rows, so the table and that list are checked against each other.
    QStringList both;
    for (const openmsx::ControlRef &ref : openmsx::controlsWithoutCounterpart()) {
        const QString control = QLatin1String(ref.control);
        // A control named in the row already differs between the two fMSX variants; what passes
        // this filter has the same state in both.
        if (form == QLatin1String(ref.form) && !dosOnly.contains(control) && !atOnly.contains(control))
            both << control;
    }
    if (form == QLatin1String("Form6"))
        neither =
            QStringList{"openmsxMachineLabel", "openmsxMachine", "openmsxDiskExtensionLabel", "openmsxDiskExtension"};
    // The two lists of the row swap sides between these comparisons. For the media row,
    // "diskdrive" is expected off for fMSX-DOS and on for fMSX-AT.
    QCOMPARE(dos.enabled, enabledMap(dosOnly + both, atOnly + neither));
    QCOMPARE(at.enabled, enabledMap(atOnly + both, dosOnly + neither));

    QMap<QString, QString> dosCaptions;
    QMap<QString, QString> atCaptions;
    // One entry feeds both maps: "bit3" is expected as "メモリ" for fMSX-DOS and as "VDPコマンド" for
    // fMSX-AT.
    for (const QStringList &c : captions) {
        dosCaptions.insert(c.at(0), c.at(1));
        atCaptions.insert(c.at(0), c.at(2));
    }
    QCOMPARE(dos.captions, dosCaptions);
    QCOMPARE(at.captions, atCaptions);
}

void VariantTableTest::openMsx_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    // Names must be in ascending order, because openMsx() compares this list with the sorted keys
    // of a map.
    QTest::addColumn<QStringList>("captions"); // the controls that show fMSX-DOS's caption

    QTest::newRow("media") << "Form2" << QStringList{} << QStringList{"diskdrive"} << QStringList{};
    QTest::newRow("view") << "Form3"
                          << QStringList{"Hz50", "Hz60", "Sync", "sprite", "Label3", "gamma_val", "gamma", "Label2"}
                          << QStringList{"vga",  "notuse", "x",    "y",  "all",  "s200",   "s240",
                                         "s480", "s212",   "vesa", "s3", "auto", "Label4", "Linedelay"}
                          << QStringList{"vga"};
    // The bits and "painter" are in two columns on purpose: openMSX switches them off and still
    // gives them a caption.
    QTest::newRow("other") << "Form4" << QStringList{"kyoku", "notuse", "port1", "port2", "swap"}
                           << QStringList{"textfont_button", "bit0", "bit1", "bit2", "bit3", "bit4", "painter"}
                           << QStringList{"bit0", "bit1", "bit2", "bit3", "bit4", "painter"};
    // "Scc" is expected with a caption but no state, so an entry that also switched it on or off
    // would fail the comparison of the enabled map.
    QTest::newRow("sound") << "Form5" << QStringList{"NoSound",  "Speaker", "Adlib",  "SB",     "GU",
                                                     "SB_AWE32", "Auto",    "Label2", "Volume", "Label1"}
                           << QStringList{"OFF",    "OPL2", "MPU401", "OPLMPU", "lasi",   "Onsitu", "rari",
                                          "ribabu", "lako", "korasu", "last",   "Stereo", "lacha",  "channels"}
                           << QStringList{"Scc"};
    // The four openmsx controls are on here, the mirror image of the `neither` list in dialogs().
    QTest::newRow("system") << "Form6"
                            << QStringList{"Label1",
                                           "cpuspeed",
                                           "Speed_val",
                                           "Label5",
                                           "openmsxMachineLabel",
                                           "openmsxMachine",
                                           "openmsxDiskExtensionLabel",
                                           "openmsxDiskExtension"}
                            << QStringList{"Label3",        "VRAM",    "Label9",     "serial_in",
                                           "serial_in_san", "Label7",  "serial_out", "serial_out_san",
                                           "Label10",       "iperiod", "dos2"}
                            << QStringList{};
}

// openMSX's column: the controls it has a setting for on, the others off, fMSX-DOS's captions.
void VariantTableTest::openMsx()
{
    QFETCH(QString, form);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, captions);

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const FormEffect openMsx = effectOf(form, Variant::OpenMsx);
    // Serves as the reference for the caption texts, which dialogs() checks literally; the rows
    // here need to hold the control names only.
    const FormEffect dos = effectOf(form, Variant::Dos);
    QCOMPARE(openMsx.enabled, enabledMap(enabled, disabled));
    // keys() returns the names sorted. This has to pass before the loop, since value() gives an
    // empty string for a missing key and would hide an absent openMSX caption behind an empty one.
    QCOMPARE(openMsx.captions.keys(), captions);
    for (const QString &control : captions)
        QCOMPARE(openMsx.captions.value(control), dos.captions.value(control));
}

void VariantTableTest::painterAndOrder()
{
    // Only fMSX-AT has the painter flag set.
    QCOMPARE(variants::painterFor(Variant::Dos), false);
    QCOMPARE(variants::painterFor(Variant::AT), true);
    QCOMPARE(variants::painterFor(Variant::OpenMsx), false);
    // List equality includes the order, so swapping two forms fails too. The extra parentheses
    // keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE(variants::formOrder(), (QStringList{"Form2", "Form3", "Form4", "Form5", "Form6"}));
}

void VariantTableTest::nothingForUnknownFormOrNoVariant()
{
    // Form3 does have entries for real variants, so an empty result here is due to Variant::None
    // alone.
    QVERIFY(variants::controlsFor(QStringLiteral("Form3"), Variant::None).isEmpty());
    QVERIFY(variants::controlsFor(QStringLiteral("Form1"), Variant::AT).isEmpty());
    // Form names are case-sensitive: "Form4" has entries for this variant, "form4" has none.
    QVERIFY(variants::controlsFor(QStringLiteral("form4"), Variant::Dos).isEmpty());
}

// Starts without an application object, which is enough as long as the tests create no widgets.
// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(VariantTableTest)
#include "tst_varianttable.moc"
