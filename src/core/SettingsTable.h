#pragma once

#include "LaunchSettings.h"

#include <QString>

#include <span>
#include <type_traits>

/// Every setting declared once: its plain name, its kind and field of the record (whose initializer is
/// its default), its range, its line of the configuration file, the objectNames of the controls that
/// show it, the emulators that use it and the captions that differ between them. The configuration
/// file, the variant switch and the dialogs' bindings all walk these declarations; the original
/// program's identifiers appear only here, as objectNames and file positions.
namespace settings {

/// The windows that show settings, by the objectName each carries.
enum class Window { Main, Media, View, Other, Sound, System };
const char *windowObjectName(Window window); ///< "Form1" main ... "Form6" system

/// A set of emulators.
enum Emulator : unsigned { FmsxDos = 1u, FmsxAt = 2u, OpenMsx = 4u };
inline constexpr unsigned bothFmsx = FmsxDos | FmsxAt;
inline constexpr unsigned everyEmulator = FmsxDos | FmsxAt | OpenMsx;
/// The emulator a variant runs; 0 for `Variant::None`.
unsigned emulatorOf(Variant variant);

enum class Kind {
    Flag,     ///< a check box: `flag`
    Choice,   ///< radio buttons: `choice` reads and writes the number of the selected button
    IntField, ///< an integer field: `text` holds its text, read within `range`
    Slider,   ///< a track bar: `number` holds its position, within `range`
    Text,     ///< an edit, an editable list, or a label showing the text: `text`
    ListItem, ///< a fixed drop-down list: `number` holds the item's position, -1 for none
    FileName, ///< the file name of a file dialog, shown by no control: `text`
};

/// A radio button of a choice: the number it stands for (the one the file stores) and its objectName.
struct ChoiceButton
{
    int value;
    const char *objectName;
};

/// Reads and writes a choice's value as its number.
struct ChoiceAccess
{
    int (*get)(const LaunchSettings &);
    void (*set)(LaunchSettings &, int);
};

namespace detail {
template <auto Field> int choiceGet(const LaunchSettings &s)
{
    return static_cast<int>(s.*Field);
}

template <auto Field> void choiceSet(LaunchSettings &s, int value)
{
    using E = std::remove_reference_t<decltype(s.*Field)>;
    s.*Field = static_cast<E>(value);
}
} // namespace detail

/// The access to a choice field of the record, such as `&LaunchSettings::chipset`.
template <auto Field> constexpr ChoiceAccess choiceOf()
{
    return ChoiceAccess{&detail::choiceGet<Field>, &detail::choiceSet<Field>};
}

/// How a line of the configuration file is written from the record and read back into it.
struct LineRule
{
    QString (*write)(const LaunchSettings &);
    void (*read)(LaunchSettings &, const QString &line);
};

struct Setting
{
    const char *name; ///< plain English, as the record's field
    Window window;
    /// The objectName of the control that holds the value (a choice: the name of its group, a file
    /// name: of its file dialog); the originals' identifier.
    const char *objectName;
    Kind kind;

    // The record's field, by kind.
    bool LaunchSettings::*flag = nullptr;
    QString LaunchSettings::*text = nullptr;
    int LaunchSettings::*number = nullptr;
    ChoiceAccess choice{};
    std::span<const ChoiceButton> buttons{};

    /// An integer field's or a track bar's range; for an integer field also the rule on leaving it,
    /// `leaveRange`, when it differs from the range (empty: the range).
    IntFieldRange range{0, 0};
    IntFieldRange leaveRange{0, 0};

    /// Its line of the configuration file, 1 to 46; 0 when it has none. `fileEntry`: the name of
    /// the entry after line 46 (`NAME=value`) that holds it instead, written only when it is set.
    int fileLine = 0;
    const char *fileEntry = nullptr;
    /// The file's rule when it is not the plain one of its kind.
    LineRule lineRule{};

    /// The emulators whose option text or arguments read it. For a setting of every emulator the
    /// variant switch leaves its controls alone; otherwise it enables them for these emulators and
    /// disables them for the others.
    unsigned usedBy = everyEmulator;
    /// The caption in fMSX-DOS and fMSX-AT when they differ (openMSX shows fMSX-DOS's); UTF-8.
    const char *dosCaption = nullptr;
    const char *atCaption = nullptr;
    /// Why openMSX has no use for it, shown as the control's tooltip while openMSX is chosen; UTF-8.
    const char *openMsxReason = nullptr;
    /// The option of fMSX-DOS's option text that passes its value as its kind reads it (" -reverb 7");
    /// nullptr when the option text has no such plain rule for it. The update period goes to fMSX-AT
    /// in the same way.
    const char *fmsxOption = nullptr;
    /// Controls that go with it (its caption, the scale under a track bar, a browse button) and take
    /// its enabled state; objectNames in its window.
    const char *companions[4] = {};

    /// The objectNames of every control the variant switch sets for it: its own control (a choice:
    /// its buttons; a file name: none) and its companions.
    QList<const char *> controls() const;
    bool usedIn(Variant variant) const { return (usedBy & emulatorOf(variant)) != 0; }
    /// Whether the variant switch sets its controls' enabled state.
    bool switchesEnabled() const { return usedBy != everyEmulator; }

    /// The value as the text of its kind's plain line ("True", a number, the text as it is), for tests
    /// and messages; and the inverse, by the plain rules of the file.
    QString valueText(const LaunchSettings &s) const;
    void setValueText(LaunchSettings &s, const QString &text) const;

    /// " " + `fmsxOption` + " " + the value; empty without such an option.
    QString fmsxOptionText(const LaunchSettings &s) const;

    /// The line the configuration file holds for it, and reading that line back.
    QString writeLine(const LaunchSettings &s) const;
    void readLine(LaunchSettings &s, const QString &line) const;
};

/// Every setting, window by window: main, media, view, other, sound, system.
std::span<const Setting> all();

/// The settings of one window, in table order.
QList<const Setting *> ofWindow(Window window);

/// The setting of a record field; nullptr when none is declared for it.
const Setting *ofField(bool LaunchSettings::*field);
const Setting *ofField(QString LaunchSettings::*field);
const Setting *ofField(int LaunchSettings::*field);
const Setting *ofChoice(int (*get)(const LaunchSettings &));
/// The setting of a choice field, such as `&LaunchSettings::chipset`.
template <auto Field> const Setting *ofChoice()
{
    return ofChoice(&detail::choiceGet<Field>);
}

/// The setting a line of the configuration file holds (line 3 repeats line 2, disk A); nullptr for
/// a line outside 1 to 46.
const Setting *ofLine(int line);

/// The setting stored as the entry of this name after line 46; nullptr when none is.
const Setting *ofEntry(const QString &name);

// Rules that are not plain, named here once.

/// The number of a configuration file's line: its leading whole number, decimal or in one of the
/// hexadecimal forms.
int lineNumber(const QString &line);

/// The speed text's line sets the text as it is and the track bar at the line's number clamped to 25
/// to 550. (Leaving the text moves the track bar by `cpuSpeedPosition` of SettingsRules.h, which reads
/// no hexadecimal; moving the track bar rewrites the text.)
void readSpeedLine(LaunchSettings &s, const QString &line);

/// The gamma text's line sets both: the track bar at the number times 10, clamped to 0 to 50, and
/// the text as it is.
void readGammaLine(LaunchSettings &s, const QString &line);

} // namespace settings
