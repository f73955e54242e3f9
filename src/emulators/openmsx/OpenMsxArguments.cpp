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

// The memory mapper extensions beyond the C-BIOS machines' own 512 KB, smallest first.
struct RamExtension
{
    int kilobytes;
    const char *name;
};
constexpr RamExtension ramExtensions[] = {{1024, "ram1mb"}, {2048, "ram2mb"}, {4096, "ram4mb"}};
constexpr int builtInRamKilobytes = 512;

// `RAM` counts 16 KB pages. More than the machines have comes as an extra memory mapper.
QString ramExtension(const QString &ramPages)
{
    const int kilobytes = settings::leadingNumber(ramPages, false) * 16;
    if (kilobytes <= builtInRamKilobytes)
        return QString();
    for (const RamExtension &r : ramExtensions) {
        if (kilobytes <= r.kilobytes)
            return QLatin1String(r.name);
    }
    return QLatin1String(ramExtensions[std::size(ramExtensions) - 1].name);
}

// `gamma_val` as openMSX's gamma: the text may carry the locale's decimal comma; openMSX takes 0.1 to 5.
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

QStringList tclCommands(const LaunchSettings &s, const OpenMsxExtras &extras)
{
    QStringList c;
    c << QStringLiteral("set save_settings_on_exit off");

    const int speed = std::clamp(settings::leadingNumber(s.cpuSpeed, false), 1, 10000);
    c << QStringLiteral("set speed %1").arg(speed);
    c << QStringLiteral("set throttle ") + onOff(s.syncEmulation);
    // `sprite` shows every sprite: openMSX then lifts the limit per line.
    c << QStringLiteral("set limitsprites ") + onOff(!s.allSprites);
    // `uperiod` interrupts between two screen updates: at most that many minus one frames are skipped
    // when the host cannot keep up.
    const int uperiod = settings::readIntField(s.updatePeriod, ranges::updatePeriod);
    c << QStringLiteral("set maxframeskip %1").arg(std::clamp(uperiod - 1, 0, 100));
    c << QStringLiteral("set gamma ") + gammaValue(s);
    if (extras.scaleFactor > 0)
        c << QStringLiteral("set scale_factor %1").arg(std::clamp(extras.scaleFactor, 1, 4));
    if (extras.fullscreen)
        c << QStringLiteral("set fullscreen on");

    const int volume = static_cast<int>(std::lround(std::clamp(s.volume, 0, 15) * 100.0 / 15.0));
    c << QStringLiteral("set master_volume %1").arg(volume);
    c << QStringLiteral("set mute ") + onOff(s.soundDevice == SoundDevice::None);
    // The SCC exists only with a cartridge that has one; without it there is nothing to silence.
    if (!s.scc)
        c << QStringLiteral("catch {set SCC_volume 0}");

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

    if (!s.musicOutputFile.isEmpty())
        c << QStringLiteral("record start -audioonly ") + tclWord(s.musicOutputFile);
    return c;
}

QStringList arguments(const LaunchSettings &s, const option::StagedPaths &staged, const OpenMsxExtras &extras,
                      const QString &startdir)
{
    QStringList a;
    a << QStringLiteral("-machine") << machineFor(s, extras);

    const bool anyDisk = !staged.diskA.isEmpty() || !staged.diskB.isEmpty();
    QStringList extensions;
    if (anyDisk && !extras.diskExtension.trimmed().isEmpty())
        extensions << extras.diskExtension.trimmed();
    const QString ram = ramExtension(s.ramPages);
    if (!ram.isEmpty())
        extensions << ram;

    // The C-BIOS machines have two cartridge slots, and an extension takes the first free one. When
    // cartridges and extensions need more, a slot expander in slot B gives four; the cartridges go in
    // before the extensions so that `-carta` still finds slot A free.
    const int cartridges = (staged.slot1.isEmpty() ? 0 : 1) + (staged.slot2.isEmpty() ? 0 : 1);
    if (cartridges + extensions.size() > 2)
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
    cartridge("-cartb", staged.slot2, s.slot2Mapper);
    for (const QString &e : extensions)
        a << QStringLiteral("-ext") << e;

    if (!staged.diskA.isEmpty())
        a << QStringLiteral("-diska") << staged.diskA;
    if (!staged.diskB.isEmpty())
        a << QStringLiteral("-diskb") << staged.diskB;
    if (!staged.tape.isEmpty())
        a << QStringLiteral("-cassetteplayer") << staged.tape;

    for (const QString &command : tclCommands(s, extras))
        a << QStringLiteral("-command") << command;

    // `ext` holds the user's own options, word by word.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    a << s.extraOptions.split(blanks, Qt::SkipEmptyParts);

    const QString script = QDir(startdir).filePath(QLatin1String(userScriptName));
    if (platform::fileExists(script))
        a << QStringLiteral("-script") << script;
    return a;
}

} // namespace openmsx
