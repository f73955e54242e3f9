#pragma once

#include "LaunchSettings.h"

#include <QString>

/// The reading and clamping rules of the settings' fields.
namespace settings {

/// An integer field's value: the whole number its text spells in decimal, or the field's minimum
/// when the text is empty or not a whole number. Out-of-range numbers are read as they are.
int readIntField(const QString &text, const IntFieldRange &range);

/// The text a program's set of an integer field writes: the value clamped into the range, in decimal.
QString intFieldText(int value, const IntFieldRange &range);

int clamp(int value, const IntFieldRange &range);

/// What leaving an integer field does to its text. `rule` is the field's own rule on leaving (for
/// `uperiod` 1 to 200, for the others the field's range); the field then falls back into `range`.
/// The text is rewritten only when the value changed, so an emptied field that reads as its minimum
/// keeps its empty text.
QString textAfterLeaving(const QString &text, const IntFieldRange &range, const IntFieldRange &rule);

/// The rule applied on leaving a field; equal to the field's range except for `uperiod`.
IntFieldRange leaveRule(const IntFieldRange &range);

/// The leading whole number of a text: leading blanks, an optional sign, decimal digits up to the
/// first non-digit; 0 without digits. With `allowHex`, a "$", "x" or "0x" before the digits makes
/// them hexadecimal (the form a configuration file's numbers may take).
int leadingNumber(const QString &text, bool allowHex);

/// The CPU speed's track bar after leaving the speed text: its leading number clamped to 25 to 550.
int cpuSpeedPosition(const QString &speedVal);

/// `gamma_val`'s text for a `gamma` position: the position divided by 10 with one decimal digit, in
/// the locale's decimal separator.
QString formatGamma(int gamma);

struct Setting;

/// The rule an integer field's setting applies on leaving it (for the update period 1 to 200, for the
/// others the field's range).
IntFieldRange leaveRangeOf(const Setting &setting);

/// Leaving a field: applies the rule of the integer field of objectName `name` to the record; leaving
/// the speed text `Speed_val` moves its track bar and leaves the text as typed. Returns false for other
/// names.
bool applyLeaveRule(LaunchSettings &s, const QString &name);

} // namespace settings
