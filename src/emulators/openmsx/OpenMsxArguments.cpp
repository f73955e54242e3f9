#include "emulators/openmsx/OpenMsxArguments.h"

#include "core/SettingsRules.h"
#include "platform/Paths.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace openmsx {

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// openMSX's memory mappers hold 16 KB pages, at most 4 MB.
constexpr int pageKilobytes = 16;
constexpr int largestMapperKilobytes = 4096;

// Whether a text begins with a number (after blanks and a sign).
bool startsWithNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d"));
    return number.match(text).hasMatch();
}

// The gamma text as openMSX's gamma: the text may carry the locale's decimal comma; openMSX takes 0.1 to 5.
QString gammaValue(const LaunchSettings &s)
{
    QString text = s.gammaText.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        value = s.gammaTenths / 10.0;
    value = std::clamp(value, 0.1, 5.0);
    return QString::number(value, 'f', 1);
}

// A host joystick when one is plugged in, else the keyboard's stand-in.
const char *const joystickPluggable =
    R"([expr {"joystick1" in [machine_info pluggable] ? "joystick1" : "keyjoystick1"}])";

} // namespace

QString defaultMachine(const QString &msxModel, InterruptFrequency ifreq)
{
    const QString model = msxModel.trimmed().toLower();
    QString machine = QStringLiteral("C-BIOS_MSX2+");
    if (model == QLatin1String("msx"))
        machine = QStringLiteral("C-BIOS_MSX1");
    else if (model == QLatin1String("msx2"))
        machine = QStringLiteral("C-BIOS_MSX2");
    if (ifreq == InterruptFrequency::Hz60)
        machine += QLatin1String("_JP");
    return machine;
}

QString machineFor(const LaunchSettings &s, const OpenMsxExtras &extras)
{
    const QString named = extras.machine.trimmed();
    return named.isEmpty() ? defaultMachine(s.msxModel, s.interruptFrequency) : named;
}

QString romType(int mapperItem)
{
    // In the order of the mapper lists: "Konami 8k", "Konami 16k", "Konami5 8k", "Konami4 8k",
    // "Ascii 8k", "Ascii 16k". The first two are the plain 8 KB and 16 KB bank mappers.
    static const char *const types[] = {"8kB", "16kB", "KonamiSCC", "Konami", "ASCII8", "ASCII16"};
    if (mapperItem < 0 || mapperItem >= static_cast<int>(std::size(types)))
        return QString();
    return QLatin1String(types[mapperItem]);
}

QString tclWord(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("{}");
    QString word;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u > 0x7f ||
                           QStringLiteral("/._-+,:=@%~").contains(c);
        if (plain)
            word += c;
        else if (u == '\n')
            word += QLatin1String("\\n");
        else if (u == '\t')
            word += QLatin1String("\\t");
        else if (u == '\r')
            word += QLatin1String("\\r");
        else
            word += QLatin1Char('\\') + c;
    }
    return word;
}

QStringList shellWords(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    enum class Quote { None, Single, Double } quote = Quote::None;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote == Quote::Single) {
            if (c == QLatin1Char('\''))
                quote = Quote::None;
            else
                word += c;
            continue;
        }
        if (quote == Quote::Double) {
            if (c == QLatin1Char('"')) {
                quote = Quote::None;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                       QStringLiteral("\"\\$`").contains(text.at(i + 1))) {
                word += text.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\''))
            quote = Quote::Single;
        else if (c == QLatin1Char('"'))
            quote = Quote::Double;
        else if (c == QLatin1Char('\\') && i + 1 < text.size())
            word += text.at(++i);
        else if (c != QLatin1Char('\\'))
            word += c;
    }
    if (inWord)
        words << word;
    return words;
}

QString shellLine(const QStringList &words)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList quoted;
    for (const QString &w : words) {
        if (plain.match(w).hasMatch())
            quoted << w;
        else
            quoted << QLatin1Char('\'') + QString(w).replace(QLatin1String("'"), QLatin1String("'\\''")) +
                          QLatin1Char('\'');
    }
    return quoted.join(QLatin1Char(' '));
}

int speedPercent(const LaunchSettings &s)
{
    const int percent = startsWithNumber(s.cpuSpeed) ? settings::leadingNumber(s.cpuSpeed, false) : s.cpuSpeedPosition;
    return std::clamp(percent, 1, 10000);
}

int ramKilobytes(const LaunchSettings &s)
{
    const int pages = settings::leadingNumber(s.ramPages, false);
    if (pages <= 0)
        return 0;
    return std::min(pages, largestMapperKilobytes / pageKilobytes) * pageKilobytes;
}

QString soundOutPath(const LaunchSettings &s, const QString &startdir)
{
    if (s.musicOutputFile.trimmed().isEmpty())
        return QString();
    return QDir::cleanPath(QDir(startdir).absoluteFilePath(s.musicOutputFile));
}

QStringList tclCommands(const LaunchSettings &s, const OpenMsxExtras &extras, const QString &recording)
{
    QStringList c;
    c << QStringLiteral("set save_settings_on_exit off");
    // A window as openMSX shows it when started on its own.
    c << (extras.renderer.isEmpty() ? QStringLiteral("set renderer [lindex [openmsx_info setting renderer] 1]")
                                    : QStringLiteral("set renderer ") + tclWord(extras.renderer));

    c << QStringLiteral("set speed %1").arg(speedPercent(s));
    c << QStringLiteral("set throttle ") + onOff(s.syncEmulation);
    // `sprite` shows every sprite: openMSX then lifts the limit per line.
    c << QStringLiteral("set limitsprites ") + onOff(!s.allSprites);
    // `uperiod` interrupts between two screen updates: the screen is drawn once in that many frames.
    // The most frames skipped on a slow host is never below the least.
    const int skipped = std::clamp(settings::readIntField(s.updatePeriod, ranges::updatePeriod) - 1, 0, 100);
    c << QStringLiteral("if {[set maxframeskip] < %1} {set maxframeskip %1}").arg(skipped);
    c << QStringLiteral("set minframeskip %1").arg(skipped);
    c << QStringLiteral("set gamma ") + gammaValue(s);
    if (extras.scaleFactor > 0)
        c << QStringLiteral("set scale_factor %1").arg(std::clamp(extras.scaleFactor, 1, 4));
    if (extras.fullscreen)
        c << QStringLiteral("set fullscreen on");

    const int volume = static_cast<int>(std::lround(std::clamp(s.volume, 0, 15) * 100.0 / 15.0));
    c << QStringLiteral("set master_volume %1").arg(volume);
    c << QStringLiteral("set mute ") + onOff(s.soundDevice == SoundDevice::None);
    // Every SCC of the machine, its cartridges and extensions (the second one is "SCC (1)").
    if (!s.scc)
        c << QStringLiteral("foreach device [machine_info sounddevice] {if {[string match *SCC* "
                            "[machine_info sounddevice $device]]} {set ${device}_volume 0}}");

    switch (s.joystickPort) {
    case JoystickPort::None:
        c << QStringLiteral("unplug joyporta");
        break;
    case JoystickPort::Port1:
        c << QStringLiteral("plug joyporta ") + QLatin1String(joystickPluggable);
        break;
    case JoystickPort::Port2:
        c << QStringLiteral("plug joyportb ") + QLatin1String(joystickPluggable);
        break;
    }
    // Exchanges the keyboard joystick's two buttons: the outer `set` takes trigb's old value while the
    // inner one gives trigb triga's old value and adds nothing to the word.
    if (s.swapButtons)
        c << QStringLiteral("set keyjoystick1.triga [set keyjoystick1.trigb][set keyjoystick1.trigb "
                            "[set keyjoystick1.triga]; list]");

    if (!recording.isEmpty())
        c << QStringLiteral("record start -audioonly ") + tclWord(recording);
    return c;
}

QByteArray settingsScript(const QStringList &commands)
{
    // An error stops a script: each command on its own, so one that fails (a machine without a joystick
    // port) leaves the others in force. Its message goes to openMSX's standard error.
    QByteArray text = "# The launcher's settings for this run; the user's openmsx.tcl comes after them.\n";
    for (const QString &command : commands)
        text += "if {[catch {" + command.toUtf8() + "} problem]} {puts stderr \"warning: $problem\"}\n";
    return text;
}

bool needsSlotExpander(const option::StagedPaths &staged, const QString &diskExtension)
{
    const bool anyDisk = !staged.diskA.isEmpty() || !staged.diskB.isEmpty();
    const int used = (staged.slot1.isEmpty() ? 0 : 1) + (staged.slot2.isEmpty() ? 0 : 1) +
                     (anyDisk && !diskExtension.trimmed().isEmpty() ? 1 : 0);
    return used > 2;
}

QStringList arguments(const LaunchSettings &s, const option::StagedPaths &staged, const OpenMsxExtras &extras,
                      const QString &startdir, const RunFiles &files)
{
    QStringList a;
    a << QStringLiteral("-machine") << (files.machine.isEmpty() ? machineFor(s, extras) : files.machine);

    const bool anyDisk = !staged.diskA.isEmpty() || !staged.diskB.isEmpty();
    const QString diskExtension = anyDisk ? extras.diskExtension.trimmed() : QString();

    // The C-BIOS machines have two cartridge slots, and an extension takes the first free one. When the
    // cartridges and the disk interface need more, a slot expander in slot B gives four (openMSX names
    // them slot C to F): the second cartridge goes into slot C, and the cartridges go in before the
    // disk interface so that slot A is still free for the first.
    const bool expander = needsSlotExpander(staged, diskExtension);
    if (expander)
        a << QStringLiteral("-extb") << QStringLiteral("slotexpander");
    const auto cartridge = [&a](const char *option, const QString &path, int mapperItem) {
        if (path.isEmpty())
            return;
        a << QLatin1String(option) << path;
        const QString type = romType(mapperItem);
        if (!type.isEmpty())
            a << QStringLiteral("-romtype") << type;
    };
    cartridge("-carta", staged.slot1, s.slot1Mapper);
    cartridge(expander ? "-cartc" : "-cartb", staged.slot2, s.slot2Mapper);
    if (!diskExtension.isEmpty())
        a << QStringLiteral("-ext") << diskExtension;

    if (!staged.diskA.isEmpty())
        a << QStringLiteral("-diska") << staged.diskA;
    if (!staged.diskB.isEmpty())
        a << QStringLiteral("-diskb") << staged.diskB;
    if (!staged.tape.isEmpty())
        a << QStringLiteral("-cassetteplayer") << staged.tape;

    // openMSX runs the scripts in order, before any -command: ours first, so the user's have the last
    // word.
    if (!files.settingsScript.isEmpty())
        a << QStringLiteral("-script") << files.settingsScript;
    const QString script = QDir(startdir).filePath(QLatin1String(userScriptName));
    if (platform::fileExists(script))
        a << QStringLiteral("-script") << script;

    // The extra options hold the user's own options, read as a shell reads words.
    a << shellWords(s.extraOptions);
    return a;
}

namespace {

const QRegularExpression &mapperElement()
{
    static const QRegularExpression re(QStringLiteral("<MemoryMapper\\b[^>]*>.*?</MemoryMapper>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &sizeElement()
{
    static const QRegularExpression re(QStringLiteral("<size>\\s*(\\d+)\\s*</size>"));
    return re;
}

// The one plain 64 KB RAM of an MSX1: its id and where the element stands.
const QRegularExpression &plainRamElement()
{
    static const QRegularExpression re(
        QStringLiteral("<RAM\\s+id=\"([^\"]*)\"\\s*>\\s*<mem\\s+base=\"0x0+\"\\s+size=\"0x10000\"\\s*/>\\s*</RAM>"),
        QRegularExpression::DotMatchesEverythingOption);
    return re;
}

int countMatches(const QRegularExpression &re, const QString &text)
{
    int n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

std::optional<QByteArray> withMemory(const QByteArray &description, int kilobytes)
{
    if (kilobytes <= 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(description);
    const int mappers = countMatches(mapperElement(), text);
    if (mappers == 1) {
        const QRegularExpressionMatch mapper = mapperElement().match(text);
        QString element = mapper.captured(0);
        const QRegularExpressionMatch size = sizeElement().match(element);
        if (!size.hasMatch())
            return std::nullopt;
        element.replace(size.capturedStart(1), size.capturedLength(1), QString::number(kilobytes));
        QString out = text;
        out.replace(mapper.capturedStart(0), mapper.capturedLength(0), element);
        return out.toUtf8();
    }
    if (mappers == 0 && countMatches(plainRamElement(), text) == 1) {
        const QRegularExpressionMatch ram = plainRamElement().match(text);
        const QString element = QStringLiteral("<MemoryMapper id=\"%1\">\n        <mem base=\"0x0000\" "
                                               "size=\"0x10000\"/>\n        <size>%2</size>\n      </MemoryMapper>")
                                    .arg(ram.captured(1))
                                    .arg(kilobytes);
        QString out = text;
        out.replace(ram.capturedStart(0), ram.capturedLength(0), element);
        return out.toUtf8();
    }
    return std::nullopt;
}

int memoryKilobytes(const QByteArray &description)
{
    const QString text = QString::fromUtf8(description);
    if (countMatches(mapperElement(), text) == 1) {
        const QRegularExpressionMatch size = sizeElement().match(mapperElement().match(text).captured(0));
        return size.hasMatch() ? size.captured(1).toInt() : 0;
    }
    if (countMatches(mapperElement(), text) == 0 && countMatches(plainRamElement(), text) == 1)
        return 64;
    return 0;
}

} // namespace openmsx
