/*
 * Turns field texts into numbers and back under the ranges of the settings. Reading and clamping
 * are kept apart: `readIntField` takes a number as typed, even out of range, and a separate step
 * pulls it in. `applyLeaveRule` handles a field that loses the focus: it finds the field's row in
 * the settings table, then either rewrites the text through `textAfterLeaving` or moves the speed
 * track bar.
 */
#include "SettingsRules.h"

#include "SettingsTable.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace settings {

int clamp(int value, const IntFieldRange &range)
{
    return std::clamp(value, range.min, range.max);
}

int readIntField(const QString &text, const IntFieldRange &range)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : range.min;
}

QString intFieldText(int value, const IntFieldRange &range)
{
    return QString::number(clamp(value, range));
}

IntFieldRange leaveRule(const IntFieldRange &range)
{
    // The update period is recognised by its limits alone, so any other range of 0 to 200 would
    // get this rule too.
    if (range.min == ranges::updatePeriod.min && range.max == ranges::updatePeriod.max)
        return IntFieldRange{1, 200};
    return range;
}

QString textAfterLeaving(const QString &text, const IntFieldRange &range, const IntFieldRange &rule)
{
    const int before = readIntField(text, range);
    // For the update period, "0" becomes "1" and "300" becomes "200". An empty refresh delay reads
    // as 1, which is already allowed, so it stays empty.
    const int after = clamp(clamp(before, rule), range);
    return after == before ? text : QString::number(after);
}

int leadingNumber(const QString &text, bool allowHex)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (allowHex && i < n) {
        if (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X')) {
            base = 16;
            ++i;
        } else if (text.at(i) == QLatin1Char('0') && i + 1 < n &&
                   (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
            base = 16;
            i += 2;
        }
    }
    // Capping after every digit keeps the next product well inside 64 bits, so a very long number
    // ends at 2147483647 instead of overflowing.
    constexpr qint64 limit = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            break;
        value = std::min<qint64>(value * base + digit, limit);
    }
    return static_cast<int>(negative ? -value : value);
}

int cpuSpeedPosition(const QString &speedVal)
{
    return clamp(leadingNumber(speedVal, false), ranges::cpuSpeed);
}

QString formatGamma(int gamma)
{
    return QLocale().toString(gamma / 10.0, 'f', 1);
}

IntFieldRange leaveRangeOf(const Setting &setting)
{
    // A leave range of 0 to 0 counts as not given, and the field's own range applies.
    return setting.leaveRange.min == 0 && setting.leaveRange.max == 0 ? setting.range : setting.leaveRange;
}

bool applyLeaveRule(LaunchSettings &s, const QString &name)
{
    for (const Setting &setting : all()) {
        if (name != QLatin1String(setting.objectName))
            continue;
        if (setting.kind == Kind::IntField) {
            QString &text = s.*(setting.text);
            text = textAfterLeaving(text, setting.range, leaveRangeOf(setting));
            return true;
        }
        // Leaving the speed text moves its track bar; the text stays as typed.
        if (setting.text != &LaunchSettings::cpuSpeed)
            return false;
        s.cpuSpeedPosition = cpuSpeedPosition(s.cpuSpeed);
        return true;
    }
    return false;
}

} // namespace settings
