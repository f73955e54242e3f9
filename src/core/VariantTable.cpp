#include "VariantTable.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace variants {

namespace {

// Rows used by fMSX-DOS only, by fMSX-AT only, by openMSX only, and relabelled rows.
Row dosOnly(const char *form, const char *control)
{
    return Row{form, control, true, false, nullptr, nullptr, true};
}

Row atOnly(const char *form, const char *control)
{
    return Row{form, control, false, true, nullptr, nullptr, true};
}

Row openMsxOnly(const char *form, const char *control)
{
    return Row{form, control, false, false, nullptr, nullptr, true};
}

Row relabel(const char *form, const char *control, const char *dosCaption, const char *atCaption)
{
    return Row{form, control, true, true, dosCaption, atCaption, true};
}

QList<Row> buildRows()
{
    QList<Row> t;

    // Media dialog
    t << atOnly("Form2", "diskdrive");

    // View dialog
    for (const char *c :
         {"Hz50", "Hz60", "Sync", "sprite", "notuse", "x",         "y",      "all",       "s200",  "s240",  "s480",
          "s212", "vesa", "s3",   "auto",   "Label4", "Linedelay", "Label3", "gamma_val", "gamma", "Label2"})
        t << dosOnly("Form3", c);
    t << relabel("Form3", "vga", "VGAモードを許可する。", "画面モードを640*480にする");

    // Other dialog
    t << relabel("Form4", "bit0", "スタート時のメッセージ", "ダミー");
    t << relabel("Form4", "bit1", "V9938 OPS", "MEGAROMバンク切替");
    t << relabel("Form4", "bit2", "ディスク関係", "画面書換");
    t << relabel("Form4", "bit3", "メモリ", "VDPコマンド");
    t << relabel("Form4", "bit4", "Z80不正命令", "ディスク");
    for (const char *c : {"textfont_button", "kyoku", "notuse", "port1", "port2", "swap"})
        t << dosOnly("Form4", c);
    t << relabel("Form4", "painter", "PAINTER.ROMを読み込む", "漢字ROM,漢字BASICを使う。");

    // Sound dialog
    for (const char *c : {"NoSound", "Speaker", "Adlib",  "SB",     "GU",     "SB_AWE32", "Auto",  "OFF",
                          "OPL2",    "MPU401",  "OPLMPU", "Label2", "Volume", "Label1",   "lasi",  "Onsitu",
                          "rari",    "ribabu",  "lako",   "korasu", "last",   "Stereo",   "lacha", "channels"})
        t << dosOnly("Form5", c);
    t << relabel("Form5", "Scc", "ＳＣＣをエミュレートする", "FM音源を使う");

    // System dialog
    for (const char *c : {"Label1", "cpuspeed", "Speed_val", "Label5", "Label3", "VRAM", "Label9", "serial_in",
                          "serial_in_san", "Label7", "serial_out", "serial_out_san"})
        t << dosOnly("Form6", c);
    for (const char *c : {"Label10", "iperiod", "dos2"})
        t << atOnly("Form6", c);
    for (const char *c : {"openmsxMachineLabel", "openmsxMachine", "openmsxDiskExtensionLabel", "openmsxDiskExtension"})
        t << openMsxOnly("Form6", c);

    // openMSX: every control it has no counterpart for is disabled, the others are enabled.
    for (const openmsx::ControlRef &ref : openmsx::controlsWithoutCounterpart()) {
        auto same = [&ref](const Row &row) {
            return std::strcmp(row.form, ref.form) == 0 && std::strcmp(row.control, ref.control) == 0;
        };
        auto row = std::find_if(t.begin(), t.end(), same);
        if (row == t.end())
            row = t.insert(t.end(), Row{ref.form, ref.control, true, true, nullptr, nullptr, true});
        row->openMsxEnabled = false;
    }
    return t;
}

} // namespace

const QList<Row> &rows()
{
    static const QList<Row> table = buildRows();
    return table;
}

QList<ControlState> controlsFor(const QString &form, Variant variant)
{
    QList<ControlState> states;
    if (variant == Variant::None)
        return states;
    const bool at = variant == Variant::AT;
    const bool openMsx = variant == Variant::OpenMsx;
    for (const Row &row : rows()) {
        if (form != QLatin1String(row.form))
            continue;
        ControlState state{QString::fromLatin1(row.control), std::nullopt, std::nullopt};
        const bool enabled = openMsx ? row.openMsxEnabled : at ? row.atEnabled : row.dosEnabled;
        if (row.dosCaption) {
            state.caption = QString::fromUtf8(at ? row.atCaption : row.dosCaption);
            // A relabelled control that openMSX disables comes back for the other two.
            if (!row.openMsxEnabled)
                state.enabled = enabled;
        } else {
            state.enabled = enabled;
        }
        states << state;
    }
    return states;
}

const QStringList &formOrder()
{
    static const QStringList order{QStringLiteral("Form2"), QStringLiteral("Form3"), QStringLiteral("Form4"),
                                   QStringLiteral("Form5"), QStringLiteral("Form6")};
    return order;
}

bool painterFor(Variant variant)
{
    return variant == Variant::AT;
}

} // namespace variants

namespace openmsx {

const QList<ControlRef> &controlsWithoutCounterpart()
{
    static const QList<ControlRef> controls{
        // Media dialog: the machine decides whether there is a disk drive.
        {"Form2", "diskdrive"},
        // View dialog: PC screen modes, position emulation, the refresh delay.
        {"Form3", "vga"},
        {"Form3", "notuse"},
        {"Form3", "x"},
        {"Form3", "y"},
        {"Form3", "all"},
        {"Form3", "s200"},
        {"Form3", "s240"},
        {"Form3", "s480"},
        {"Form3", "s212"},
        {"Form3", "vesa"},
        {"Form3", "s3"},
        {"Form3", "auto"},
        {"Form3", "Label4"},
        {"Form3", "Linedelay"},
        // Other dialog: the text font, the debug messages, PAINTER.ROM and the kanji ROM.
        {"Form4", "textfont_button"},
        {"Form4", "bit0"},
        {"Form4", "bit1"},
        {"Form4", "bit2"},
        {"Form4", "bit3"},
        {"Form4", "bit4"},
        {"Form4", "painter"},
        // Sound dialog: the PC's FM output and the sound shaping of fMSX.
        {"Form5", "OFF"},
        {"Form5", "OPL2"},
        {"Form5", "MPU401"},
        {"Form5", "OPLMPU"},
        {"Form5", "lasi"},
        {"Form5", "Onsitu"},
        {"Form5", "rari"},
        {"Form5", "ribabu"},
        {"Form5", "lako"},
        {"Form5", "korasu"},
        {"Form5", "last"},
        {"Form5", "Stereo"},
        {"Form5", "lacha"},
        {"Form5", "channels"},
        // System dialog: VRAM (the machine's own), the serial files, the interrupt period, DOS2.
        {"Form6", "Label3"},
        {"Form6", "VRAM"},
        {"Form6", "Label9"},
        {"Form6", "serial_in"},
        {"Form6", "serial_in_san"},
        {"Form6", "Label7"},
        {"Form6", "serial_out"},
        {"Form6", "serial_out_san"},
        {"Form6", "Label10"},
        {"Form6", "iperiod"},
        {"Form6", "dos2"},
    };
    return controls;
}

} // namespace openmsx
