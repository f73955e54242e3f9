/*
 * Holds the launch settings as a table whose rows tie a record field to its control, its place in
 * the configuration file, its fMSX option and the emulators that use it. Lookup functions find a
 * row by window, field, file line or entry name, and the row's methods then convert between the
 * record and text through member pointers. The row's kind decides which pointer is followed, so
 * the two must agree. `readLine` and `writeLine` prefer a row's own line rule over the general
 * conversion. The table is constant; the changing values live in the `LaunchSettings` passed in.
 */
#include "SettingsTable.h"

#include "SettingsRules.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>

namespace settings {

namespace {

using S = LaunchSettings;

// The main window's variant: "AT", "openMSX", anything else fMSX-DOS. The configuration file reads
// it itself, to run the variant switch before the later lines.
QString writeVariant(const S &s)
{
    switch (s.variant) {
    case Variant::AT:
        return QStringLiteral("AT");
    case Variant::OpenMsx:
        return QStringLiteral("openMSX");
    // A record with no variant is written as "DOS", so it comes back from the file as fMSX-DOS and
    // not as `None`.
    case Variant::Dos:
    case Variant::None:
        break;
    }
    return QStringLiteral("DOS");
}

void readVariant(S &s, const QString &line)
{
    // The match is exact and case-sensitive: "at", or "AT" with a trailing blank, selects
    // fMSX-DOS.
    if (line == QLatin1String("AT"))
        s.variant = Variant::AT;
    else if (line == QLatin1String("openMSX"))
        s.variant = Variant::OpenMsx;
    else
        s.variant = Variant::Dos;
}

// The interrupt frequency is exactly "50" or anything else for 60 Hz.
QString writeFrequency(const S &s)
{
    return s.interruptFrequency == InterruptFrequency::Hz50 ? QStringLiteral("50") : QStringLiteral("60");
}

void readFrequency(S &s, const QString &line)
{
    // This differs from the general rule for choices, which keeps the present choice when the
    // number fits no button: here "55" or an empty line switches to 60 Hz.
    s.interruptFrequency = line == QLatin1String("50") ? InterruptFrequency::Hz50 : InterruptFrequency::Hz60;
}

QString writeText(const S &s, QString S::*field)
{
    return s.*field;
}

// Gives the same text as `valueText` would. The gamma line needs a rule of its own for reading,
// where `readGammaLine` sets the track bar as well as the text.
QString writeGamma(const S &s)
{
    return writeText(s, &S::gammaText);
}

// A line rule receives only the record, so the field is fixed here; the matching `readSpeedLine`
// updates both the text and the track bar.
QString writeSpeed(const S &s)
{
    return writeText(s, &S::cpuSpeed);
}

// The numbers in these button lists must equal those of the enumerators: `setValueText` looks a
// number up here and then stores that same number through the row's `choice`. An enumerator
// missing from its list could not be loaded by number.
constexpr ChoiceButton variantButtons[] = {{static_cast<int>(Variant::Dos), "Dos"},
                                           {static_cast<int>(Variant::AT), "AT"},
                                           {static_cast<int>(Variant::OpenMsx), "openMSX"}};
constexpr ChoiceButton frequencyButtons[] = {{50, "Hz50"}, {60, "Hz60"}};
// Object names are unique only within one window: "notuse" is a button here in the View window and
// again among the joystick buttons of the Other window. A search for a control must therefore
// start from the right window.
constexpr ChoiceButton positionButtons[] = {{0, "notuse"}, {1, "x"}, {2, "y"}, {3, "all"}};
constexpr ChoiceButton videoModeButtons[] = {{0, "s200"}, {1, "s240"}, {2, "s480"}, {3, "s212"}};
constexpr ChoiceButton chipsetButtons[] = {{0, "vesa"}, {1, "s3"}, {2, "auto"}};
constexpr ChoiceButton joystickButtons[] = {{0, "notuse"}, {1, "port1"}, {2, "port2"}};
// The numbers are not continuous: 6 to 254 belong to no button, so a file line of "6" leaves the
// sound device as it was, while "255" selects "Auto".
constexpr ChoiceButton soundDeviceButtons[] = {{0, "NoSound"}, {1, "Speaker"},  {2, "Adlib"}, {3, "SB"},
                                               {4, "GU"},      {5, "SB_AWE32"}, {255, "Auto"}};
constexpr ChoiceButton fmButtons[] = {{0, "OFF"}, {1, "OPL2"}, {2, "MPU401"}, {3, "OPLMPU"}};

// The mask for rows that fMSX-AT does not use. In the table below, a row gives its field through
// the pointer that fits its kind: `flag` for a flag, `number` for a slider or list item, `text`
// for texts, file names and integer fields, and `choice` with `buttons` for a choice. A new row
// also needs a `fileLine` or `fileEntry` of its own if it is to be found by `ofLine` or `ofEntry`;
// the two track bars whose text is stored instead, gamma and CPU speed, have neither.
constexpr unsigned dosAndOpenMsx = FmsxDos | OpenMsx;

using W = Window;
using K = Kind;

// clang-format off
const Setting table[] = {
    // Main window
    {.name = "variant", .window = W::Main, .objectName = "variant", .kind = K::Choice,
     .choice = choiceOf<&S::variant>(), .buttons = variantButtons, .fileLine = 1,
     .lineRule = {&writeVariant, &readVariant}},

    // Media dialog
    {.name = "diskA", .window = W::Media, .objectName = "DiskA", .kind = K::Text, .text = &S::diskA, .fileLine = 2},
    {.name = "diskB", .window = W::Media, .objectName = "DiskB", .kind = K::Text, .text = &S::diskB,
     .fileEntry = "DiskB"},
    {.name = "slot1", .window = W::Media, .objectName = "Slot1", .kind = K::Text, .text = &S::slot1, .fileLine = 4},
    {.name = "slot2", .window = W::Media, .objectName = "Slot2", .kind = K::Text, .text = &S::slot2, .fileLine = 5},
    {.name = "tape", .window = W::Media, .objectName = "Tape", .kind = K::Text, .text = &S::tape, .fileLine = 6},
    {.name = "slot1Mapper", .window = W::Media, .objectName = "type1", .kind = K::ListItem,
     .number = &S::slot1Mapper, .fileLine = 7},
    {.name = "slot2Mapper", .window = W::Media, .objectName = "type2", .kind = K::ListItem,
     .number = &S::slot2Mapper, .fileLine = 8},
    {.name = "diskDrive", .window = W::Media, .objectName = "diskdrive", .kind = K::Flag, .flag = &S::diskDrive,
     .fileLine = 9, .usedBy = FmsxAt, .openMsxReason = "openMSXでは、ディスクドライブは機種かディスクインターフェースで決まります。"},

    // View dialog
    {.name = "interruptFrequency", .window = W::View, .objectName = "ifreq", .kind = K::Choice,
     .choice = choiceOf<&S::interruptFrequency>(), .buttons = frequencyButtons, .fileLine = 10,
     .lineRule = {&writeFrequency, &readFrequency}, .usedBy = dosAndOpenMsx},
    {.name = "syncEmulation", .window = W::View, .objectName = "Sync", .kind = K::Flag, .flag = &S::syncEmulation,
     .fileLine = 11, .usedBy = dosAndOpenMsx},
    {.name = "allSprites", .window = W::View, .objectName = "sprite", .kind = K::Flag, .flag = &S::allSprites,
     .fileLine = 12, .usedBy = dosAndOpenMsx},
    {.name = "vgaMode", .window = W::View, .objectName = "vga", .kind = K::Flag, .flag = &S::vgaMode,
     .fileLine = 13, .usedBy = bothFmsx, .dosCaption = "VGAモードを許可する。", .atCaption = "画面モードを640*480にする",
     .openMsxReason = "openMSXにはPCの画面モードの設定がありません。"},
    {.name = "positionEmulation", .window = W::View, .objectName = "position", .kind = K::Choice,
     .choice = choiceOf<&S::positionEmulation>(), .buttons = positionButtons, .fileLine = 14, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。"},
    {.name = "videoMode", .window = W::View, .objectName = "videomode", .kind = K::Choice,
     .choice = choiceOf<&S::videoMode>(), .buttons = videoModeButtons, .fileLine = 15, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはPCの画面モードの設定がありません。"},
    {.name = "chipset", .window = W::View, .objectName = "chipset", .kind = K::Choice,
     .choice = choiceOf<&S::chipset>(), .buttons = chipsetButtons, .fileLine = 16, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。"},
    {.name = "updatePeriod", .window = W::View, .objectName = "uperiod", .kind = K::IntField,
     .text = &S::updatePeriod, .range = ranges::updatePeriod, .leaveRange = {1, 200}, .fileLine = 17,
     .fmsxOption = "-uperiod"},
    {.name = "refreshDelay", .window = W::View, .objectName = "Linedelay", .kind = K::IntField,
     .text = &S::refreshDelay, .range = ranges::refreshDelay, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .fmsxOption = "-linedelay",
     .companions = {"Label4"}},
    {.name = "gammaTenths", .window = W::View, .objectName = "gamma", .kind = K::Slider, .number = &S::gammaTenths,
     .range = ranges::gammaTenths, .usedBy = dosAndOpenMsx, .companions = {"Label2"}},
    {.name = "gammaText", .window = W::View, .objectName = "gamma_val", .kind = K::Text, .text = &S::gammaText,
     .fileLine = 18, .lineRule = {&writeGamma, &readGammaLine}, .usedBy = dosAndOpenMsx, .fmsxOption = "-gamma",
     .companions = {"Label3"}},

    // Other dialog
    {.name = "debugWeight1", .window = W::Other, .objectName = "bit0", .kind = K::Flag, .flag = &S::debugWeight1,
     .fileLine = 19, .usedBy = bothFmsx, .dosCaption = "スタート時のメッセージ", .atCaption = "ダミー",
     .openMsxReason = "openMSXにはfMSXのデバッグ表示がありません。"},
    {.name = "debugWeight2", .window = W::Other, .objectName = "bit1", .kind = K::Flag, .flag = &S::debugWeight2,
     .fileLine = 20, .usedBy = bothFmsx, .dosCaption = "V9938 OPS", .atCaption = "MEGAROMバンク切替",
     .openMsxReason = "openMSXにはfMSXのデバッグ表示がありません。"},
    {.name = "debugWeight4", .window = W::Other, .objectName = "bit2", .kind = K::Flag, .flag = &S::debugWeight4,
     .fileLine = 21, .usedBy = bothFmsx, .dosCaption = "ディスク関係", .atCaption = "画面書換",
     .openMsxReason = "openMSXにはfMSXのデバッグ表示がありません。"},
    {.name = "debugWeight8", .window = W::Other, .objectName = "bit3", .kind = K::Flag, .flag = &S::debugWeight8,
     .fileLine = 22, .usedBy = bothFmsx, .dosCaption = "メモリ", .atCaption = "VDPコマンド",
     .openMsxReason = "openMSXにはfMSXのデバッグ表示がありません。"},
    {.name = "debugWeight16", .window = W::Other, .objectName = "bit4", .kind = K::Flag, .flag = &S::debugWeight16,
     .fileLine = 23, .usedBy = bothFmsx, .dosCaption = "Z80不正命令", .atCaption = "ディスク",
     .openMsxReason = "openMSXにはfMSXのデバッグ表示がありません。"},
    {.name = "textFont", .window = W::Other, .objectName = "TextFont", .kind = K::FileName, .text = &S::textFont,
     .fileLine = 24, .usedBy = FmsxDos, .openMsxReason = "openMSXは機種のフォントを使います。", .companions = {"textfont_button"}},
    {.name = "musicOutputFile", .window = W::Other, .objectName = "SoundOut", .kind = K::FileName,
     .text = &S::musicOutputFile, .fileLine = 25, .usedBy = dosAndOpenMsx, .companions = {"kyoku"}},
    {.name = "swapButtons", .window = W::Other, .objectName = "swap", .kind = K::Flag, .flag = &S::swapButtons,
     .fileLine = 26, .usedBy = dosAndOpenMsx},
    {.name = "painterRom", .window = W::Other, .objectName = "painter", .kind = K::Flag, .flag = &S::painterRom,
     .fileLine = 27, .usedBy = bothFmsx, .dosCaption = "PAINTER.ROMを読み込む", .atCaption = "漢字ROM,漢字BASICを使う。",
     .openMsxReason = "openMSXにはこの設定がありません（漢字ROMは機種で決まります）。"},
    {.name = "joystickPort", .window = W::Other, .objectName = "joystick", .kind = K::Choice,
     .choice = choiceOf<&S::joystickPort>(), .buttons = joystickButtons, .fileLine = 28, .usedBy = dosAndOpenMsx},

    // Sound dialog
    {.name = "soundDevice", .window = W::Sound, .objectName = "soundmode", .kind = K::Choice,
     .choice = choiceOf<&S::soundDevice>(), .buttons = soundDeviceButtons, .fileLine = 29, .usedBy = dosAndOpenMsx},
    {.name = "fmEmulation", .window = W::Sound, .objectName = "fmmode", .kind = K::Choice,
     .choice = choiceOf<&S::fmEmulation>(), .buttons = fmButtons, .fileLine = 30, .usedBy = FmsxDos,
     .openMsxReason = "openMSXはFM音源を自分で鳴らします。"},
    {.name = "volume", .window = W::Sound, .objectName = "Volume", .kind = K::Slider, .number = &S::volume,
     .range = ranges::volume, .fileLine = 31, .usedBy = dosAndOpenMsx, .fmsxOption = "-volume",
     .companions = {"Label2", "Label1"}},
    {.name = "scc", .window = W::Sound, .objectName = "Scc", .kind = K::Flag, .flag = &S::scc, .fileLine = 32,
     .dosCaption = "ＳＣＣをエミュレートする", .atCaption = "FM音源を使う"},
    {.name = "soundQuality", .window = W::Sound, .objectName = "Onsitu", .kind = K::IntField,
     .text = &S::soundQuality, .range = ranges::soundQuality, .fileLine = 33, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .fmsxOption = "-sq", .companions = {"lasi"}},
    {.name = "chorus", .window = W::Sound, .objectName = "korasu", .kind = K::IntField, .text = &S::chorus,
     .range = ranges::chorus, .fileLine = 34, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .fmsxOption = "-chorus", .companions = {"lako"}},
    {.name = "stereo", .window = W::Sound, .objectName = "Stereo", .kind = K::IntField, .text = &S::stereo,
     .range = ranges::stereo, .fileLine = 35, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .fmsxOption = "-stereo", .companions = {"last"}},
    {.name = "reverb", .window = W::Sound, .objectName = "ribabu", .kind = K::IntField, .text = &S::reverb,
     .range = ranges::reverb, .fileLine = 36, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .fmsxOption = "-reverb", .companions = {"rari"}},
    {.name = "channelPriority", .window = W::Sound, .objectName = "channels", .kind = K::Text,
     .text = &S::channelPriority, .fileLine = 37, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .fmsxOption = "-speakerchannels",
     .companions = {"lacha"}},

    // System dialog
    {.name = "cpuSpeedPosition", .window = W::System, .objectName = "cpuspeed", .kind = K::Slider,
     .number = &S::cpuSpeedPosition, .range = ranges::cpuSpeed, .usedBy = dosAndOpenMsx, .companions = {"Label5"}},
    {.name = "cpuSpeed", .window = W::System, .objectName = "Speed_val", .kind = K::Text, .text = &S::cpuSpeed,
     .fileLine = 38, .lineRule = {&writeSpeed, &readSpeedLine}, .usedBy = dosAndOpenMsx, .fmsxOption = "-cpuspeed",
     .companions = {"Label1"}},
    {.name = "interruptPeriod", .window = W::System, .objectName = "iperiod", .kind = K::IntField,
     .text = &S::interruptPeriod, .range = ranges::interruptPeriod, .fileLine = 39, .usedBy = FmsxAt,
     .openMsxReason = "openMSXにはこの設定がありません。", .companions = {"Label10"}},
    {.name = "dos2", .window = W::System, .objectName = "dos2", .kind = K::Flag, .flag = &S::dos2, .fileLine = 40,
     .usedBy = FmsxAt, .openMsxReason = "openMSXでDOS2を使うには、DOS2のROMを持つ機種か拡張が要ります。"},
    {.name = "msxModel", .window = W::System, .objectName = "MSXModel", .kind = K::Text, .text = &S::msxModel,
     .fileLine = 41},
    {.name = "vramPages", .window = W::System, .objectName = "VRAM", .kind = K::Text, .text = &S::vramPages,
     .fileLine = 42, .usedBy = FmsxDos,
     .openMsxReason = "openMSXでは機種のVRAMが使われます。", .fmsxOption = "-vram", .companions = {"Label3"}},
    {.name = "ramPages", .window = W::System, .objectName = "RAM", .kind = K::Text, .text = &S::ramPages,
     .fileLine = 43, .fmsxOption = "-ram"},
    {.name = "serialIn", .window = W::System, .objectName = "serial_in", .kind = K::Text, .text = &S::serialIn,
     .fileLine = 44, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .companions = {"Label9", "serial_in_san"}},
    {.name = "serialOut", .window = W::System, .objectName = "serial_out", .kind = K::Text, .text = &S::serialOut,
     .fileLine = 45, .usedBy = FmsxDos,
     .openMsxReason = "openMSXにはこの設定がありません。", .companions = {"Label7", "serial_out_san"}},
    {.name = "extraOptions", .window = W::System, .objectName = "ext", .kind = K::Text, .text = &S::extraOptions,
     .fileLine = 46},
    {.name = "openmsxMachine", .window = W::System, .objectName = "openmsxMachine", .kind = K::Text,
     .text = &S::openmsxMachine, .fileEntry = "openMSX.machine", .usedBy = OpenMsx,
     .companions = {"openmsxMachineLabel"}},
    {.name = "openmsxDiskExtension", .window = W::System, .objectName = "openmsxDiskExtension", .kind = K::Text,
     .text = &S::openmsxDiskExtension, .fileEntry = "openMSX.diskInterface", .usedBy = OpenMsx,
     .companions = {"openmsxDiskExtensionLabel"}},
};
// clang-format on

} // namespace

const char *windowObjectName(Window window)
{
    switch (window) {
    case Window::Main:
        return "Form1";
    case Window::Media:
        return "Form2";
    case Window::View:
        return "Form3";
    case Window::Other:
        return "Form4";
    case Window::Sound:
        return "Form5";
    case Window::System:
        return "Form6";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so compilers
    // that check enum switches can point out a window added without a name.
    return "";
}

// Gives the variant in the form that the rows' `usedBy` masks are built from. `None` gives 0, a
// mask with no emulator in it.
unsigned emulatorOf(Variant variant)
{
    switch (variant) {
    case Variant::Dos:
        return FmsxDos;
    case Variant::AT:
        return FmsxAt;
    case Variant::OpenMsx:
        return OpenMsx;
    case Variant::None:
        break;
    }
    return 0;
}

// Names the controls that belong to the setting, its own first and then the companions. The chorus
// gives "korasu" and "lako". A choice gives its buttons and not its own object name, and a file
// name gives only its companions, so the text font yields just "textfont_button".
QList<const char *> Setting::controls() const
{
    QList<const char *> names;
    if (kind == Kind::Choice) {
        for (const ChoiceButton &button : buttons)
            names << button.objectName;
    } else if (kind != Kind::FileName) {
        names << objectName;
    }
    for (const char *companion : companions) {
        // Unused companion places are null and must not reach the list.
        if (companion)
            names << companion;
    }
    return names;
}

QString Setting::valueText(const LaunchSettings &s) const
{
    switch (kind) {
    case Kind::Flag:
        // The spelling matters, because `setValueText` takes exactly "True" as on.
        return s.*flag ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Choice:
        return QString::number(choice.get(s));
    case Kind::IntField:
        // The text is read but not clamped, so a chorus of "500" comes out as "500" and is brought
        // down to "100" only when `setValueText` reads it back. An emptied field comes out as its
        // minimum, here "0".
        return QString::number(readIntField(s.*text, range));
    case Kind::Slider:
        return QString::number(s.*number);
    case Kind::Text:
    case Kind::FileName:
        return s.*text;
    case Kind::ListItem: {
        const int index = s.*number;
        // An index of -1, meaning no selected item, gives an empty text; the bounds test also
        // keeps an index past the list's end from being looked up.
        return index >= 0 && index < mapperTypes().size() ? mapperTypes().at(index) : QString();
    }
    }
    return QString();
}

void Setting::setValueText(LaunchSettings &s, const QString &line) const
{
    switch (kind) {
    case Kind::Flag:
        // Any other text, "true" and an empty line included, turns the flag off.
        s.*flag = line == QLatin1String("True");
        return;
    case Kind::Choice: {
        // A number that no button stands for leaves the choice as it is.
        const int n = lineNumber(line);
        // A line without digits reads as 0, and 0 is a real button in several lists: for the sound
        // device such a line selects "NoSound" and does not keep the present choice. Hexadecimal
        // works too, so "$FF" is 255 and selects "Auto".
        if (std::any_of(buttons.begin(), buttons.end(), [n](const ChoiceButton &b) { return b.value == n; }))
            choice.set(s, n);
        return;
    }
    case Kind::IntField:
        // Stored text is read more loosely than typed text: "12abc" counts as 12 here, while
        // `readIntField` would fall back to the minimum. The result is clamped at once, so a
        // refresh delay of "0" becomes "1" and "5000" becomes "1000".
        s.*text = intFieldText(lineNumber(line), range);
        return;
    case Kind::Slider:
        // A track bar position is always kept inside its range: a volume line of "20" is stored as
        // 15.
        s.*number = clamp(lineNumber(line), range);
        return;
    case Kind::Text:
    case Kind::FileName:
        s.*text = line;
        return;
    case Kind::ListItem: {
        const int index = mapperTypes().indexOf(line);
        // The name must match a list entry exactly. An unknown or empty line leaves the index as
        // it was, so the empty text written for no selection does not reset it to -1.
        if (index >= 0)
            s.*number = index;
        return;
    }
    }
}

QString Setting::fmsxOptionText(const LaunchSettings &s) const
{
    // A row without an option name adds nothing. Otherwise the result starts with a blank and can
    // be appended directly to other options: a volume of 10 gives " -volume 10".
    if (!fmsxOption)
        return QString();
    return QLatin1Char(' ') + QLatin1String(fmsxOption) + QLatin1Char(' ') + valueText(s);
}

QString Setting::writeLine(const LaunchSettings &s) const
{
    // A rule is used where the file's text differs from the plain value: the variant's rule writes
    // "AT", where `valueText` would give the number 2.
    return lineRule.write ? lineRule.write(s) : valueText(s);
}

void Setting::readLine(LaunchSettings &s, const QString &line) const
{
    // A reading rule replaces `setValueText` completely, clamping included, so the rule itself
    // must keep every field it sets within range.
    if (lineRule.read)
        lineRule.read(s, line);
    else
        setValueText(s, line);
}

std::span<const Setting> all()
{
    // The span looks straight into the constant table. Rows and pointers to them, as the lookups
    // below return, stay valid until the program ends and are not owned by the caller.
    return table;
}

QList<const Setting *> ofWindow(Window window)
{
    // The rows keep their table order; a window without rows would give an empty list.
    QList<const Setting *> found;
    for (const Setting &setting : table) {
        if (setting.window == window)
            found << &setting;
    }
    return found;
}

// The overloads are told apart by the field's type, and each compares only the pointer of that
// type. Rows of another kind leave that pointer null, so `field` must not be null or it would
// match one of them. The result is null when no row has the field.
const Setting *ofField(bool LaunchSettings::*field)
{
    for (const Setting &setting : table) {
        if (setting.flag == field)
            return &setting;
    }
    return nullptr;
}

// Covers integer fields and file names as well as plain texts, since all three keep their value as
// text.
const Setting *ofField(QString LaunchSettings::*field)
{
    for (const Setting &setting : table) {
        if (setting.text == field)
            return &setting;
    }
    return nullptr;
}

// Covers the track bars and the two mapper lists. Integer fields are not found here, because their
// value is held as text.
const Setting *ofField(int LaunchSettings::*field)
{
    for (const Setting &setting : table) {
        if (setting.number == field)
            return &setting;
    }
    return nullptr;
}

const Setting *ofChoice(int (*get)(const LaunchSettings &))
{
    for (const Setting &setting : table) {
        // Enum fields have different types and so share no common member pointer; the address of
        // the getter identifies the field instead. The kind is tested too, so that a row of
        // another kind, whose getter is not set, can never match.
        if (setting.kind == Kind::Choice && setting.choice.get == get)
            return &setting;
    }
    return nullptr;
}

const Setting *ofLine(int line)
{
    if (line == 3)
        line = 2; // the second disk's place holds the first disk again
    for (const Setting &setting : table) {
        if (setting.fileLine == line && line > 0)
            return &setting;
    }
    return nullptr;
}

const Setting *ofEntry(const QString &name)
{
    for (const Setting &setting : table) {
        // Entry names are compared exactly, including case. Only settings stored by name have one;
        // for the others the pointer is null and must be tested before the comparison.
        if (setting.fileEntry && name == QLatin1String(setting.fileEntry))
            return &setting;
    }
    return nullptr;
}

int lineNumber(const QString &line)
{
    // Hexadecimal needs its prefix: "0x1F" gives 31, but "1F" gives 1, because decimal reading
    // stops at the F. A line without a leading number gives 0.
    return leadingNumber(line, true);
}

void readSpeedLine(LaunchSettings &s, const QString &line)
{
    // The text keeps the whole line while the track bar gets the nearest allowed position: "600"
    // stays "600" with the bar at 550. Hexadecimal counts here, unlike in `cpuSpeedPosition`:
    // "$69" puts the bar at 105.
    s.cpuSpeed = line;
    s.cpuSpeedPosition = clamp(lineNumber(line), ranges::cpuSpeed);
}

void readGammaLine(LaunchSettings &s, const QString &line)
{
    // The product is taken in 64 bits because `lineNumber` can return 2147483647, and ten times
    // that does not fit an int. Only the whole part of the line counts for the track bar: "1.5"
    // gives position 10, and "9" gives 90, which is clamped to 50.
    const qint64 tenths = static_cast<qint64>(lineNumber(line)) * 10;
    s.gammaTenths = static_cast<int>(std::clamp<qint64>(tenths, ranges::gammaTenths.min, ranges::gammaTenths.max));
    // The text is kept as read, since it is what the file and the "-gamma" option carry; it is not
    // rebuilt from the track bar.
    s.gammaText = line;
}

} // namespace settings
