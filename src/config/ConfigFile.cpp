#include "ConfigFile.h"

#include "ConfigList.h"
#include "core/SettingsRules.h"
#include "core/Sjis.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <array>

namespace config {

namespace {

using S = LaunchSettings;

// The number of a line: its leading whole number, in decimal or in one of the hexadecimal forms.
int number(const QString &line)
{
    return settings::leadingNumber(line, true);
}

template <bool S::*F> QString flagOut(const S &s)
{
    return s.*F ? QStringLiteral("True") : QStringLiteral("False");
}

template <bool S::*F> void flagIn(S &s, const QString &line)
{
    s.*F = line == QLatin1String("True");
}

template <QString S::*F> QString textOut(const S &s)
{
    return s.*F;
}

template <QString S::*F> void textIn(S &s, const QString &line)
{
    s.*F = line;
}

// A choice stores its button's number; a number other than 0 to Max and Extra leaves it unchanged.
template <typename E, E S::*F> QString choiceOut(const S &s)
{
    return QString::number(static_cast<int>(s.*F));
}

template <typename E, E S::*F, int Max, int Extra = Max> void choiceIn(S &s, const QString &line)
{
    const int n = number(line);
    if ((n >= 0 && n <= Max) || n == Extra)
        s.*F = static_cast<E>(n);
}

// An integer field is written as it reads and loaded as the clamped number.
template <QString S::*F, const IntFieldRange &R> QString intFieldOut(const S &s)
{
    return QString::number(settings::readIntField(s.*F, R));
}

template <QString S::*F, const IntFieldRange &R> void intFieldIn(S &s, const QString &line)
{
    s.*F = settings::intFieldText(number(line), R);
}

template <int S::*F> QString mapperOut(const S &s)
{
    const int index = s.*F;
    return index >= 0 && index < mapperTypes().size() ? mapperTypes().at(index) : QString();
}

template <int S::*F> void mapperIn(S &s, const QString &line)
{
    const int index = mapperTypes().indexOf(line);
    if (index >= 0)
        s.*F = index;
}

QString variantOut(const S &s)
{
    switch (s.variant) {
    case Variant::AT:
        return QStringLiteral("AT");
    case Variant::OpenMsx:
        return QStringLiteral("openMSX");
    case Variant::Dos:
    case Variant::None:
        break;
    }
    return QStringLiteral("DOS");
}

Variant variantIn(const QString &line)
{
    if (line == QLatin1String("AT"))
        return Variant::AT;
    if (line == QLatin1String("openMSX"))
        return Variant::OpenMsx;
    return Variant::Dos;
}

QString ifreqOut(const S &s)
{
    return s.interruptFrequency == InterruptFrequency::Hz50 ? QStringLiteral("50") : QStringLiteral("60");
}

void ifreqIn(S &s, const QString &line)
{
    s.interruptFrequency = line == QLatin1String("50") ? InterruptFrequency::Hz50 : InterruptFrequency::Hz60;
}

// The track bar takes the number, the text beside it the line as it is.
void gammaIn(S &s, const QString &line)
{
    const qint64 tenths = static_cast<qint64>(number(line)) * 10;
    s.gammaTenths = static_cast<int>(std::clamp<qint64>(tenths, ranges::gammaTenths.min, ranges::gammaTenths.max));
    s.gammaText = line;
}

void speedIn(S &s, const QString &line)
{
    s.cpuSpeed = line;
    s.cpuSpeedPosition = settings::clamp(number(line), ranges::cpuSpeed);
}

QString volumeOut(const S &s)
{
    return QString::number(s.volume);
}

void volumeIn(S &s, const QString &line)
{
    s.volume = settings::clamp(number(line), ranges::volume);
}

struct Line
{
    QString (*out)(const S &);
    void (*in)(S &, const QString &); // nullptr for line 1, which selects the variant
};

// The 46 lines in file order.
const std::array<Line, lineCount> &lines()
{
    static const std::array<Line, lineCount> table{{
        {&variantOut, nullptr},
        {&textOut<&S::diskA>, &textIn<&S::diskA>},
        {&textOut<&S::diskA>, &textIn<&S::diskA>}, // the second disk's place holds the first disk again
        {&textOut<&S::slot1>, &textIn<&S::slot1>},
        {&textOut<&S::slot2>, &textIn<&S::slot2>},
        {&textOut<&S::tape>, &textIn<&S::tape>},
        {&mapperOut<&S::slot1Mapper>, &mapperIn<&S::slot1Mapper>},
        {&mapperOut<&S::slot2Mapper>, &mapperIn<&S::slot2Mapper>},
        {&flagOut<&S::diskDrive>, &flagIn<&S::diskDrive>},
        {&ifreqOut, &ifreqIn},
        {&flagOut<&S::syncEmulation>, &flagIn<&S::syncEmulation>},
        {&flagOut<&S::allSprites>, &flagIn<&S::allSprites>},
        {&flagOut<&S::vgaMode>, &flagIn<&S::vgaMode>},
        {&choiceOut<PositionEmulation, &S::positionEmulation>, &choiceIn<PositionEmulation, &S::positionEmulation, 3>},
        {&choiceOut<VideoMode, &S::videoMode>, &choiceIn<VideoMode, &S::videoMode, 3>},
        {&choiceOut<Chipset, &S::chipset>, &choiceIn<Chipset, &S::chipset, 2>},
        {&intFieldOut<&S::updatePeriod, ranges::updatePeriod>, &intFieldIn<&S::updatePeriod, ranges::updatePeriod>},
        {&textOut<&S::gammaText>, &gammaIn},
        {&flagOut<&S::debugWeight1>, &flagIn<&S::debugWeight1>},
        {&flagOut<&S::debugWeight2>, &flagIn<&S::debugWeight2>},
        {&flagOut<&S::debugWeight4>, &flagIn<&S::debugWeight4>},
        {&flagOut<&S::debugWeight8>, &flagIn<&S::debugWeight8>},
        {&flagOut<&S::debugWeight16>, &flagIn<&S::debugWeight16>},
        {&textOut<&S::textFont>, &textIn<&S::textFont>},
        {&textOut<&S::musicOutputFile>, &textIn<&S::musicOutputFile>},
        {&flagOut<&S::swapButtons>, &flagIn<&S::swapButtons>},
        {&flagOut<&S::painterRom>, &flagIn<&S::painterRom>},
        {&choiceOut<JoystickPort, &S::joystickPort>, &choiceIn<JoystickPort, &S::joystickPort, 2>},
        {&choiceOut<SoundDevice, &S::soundDevice>, &choiceIn<SoundDevice, &S::soundDevice, 5, 255>},
        {&choiceOut<FmEmulation, &S::fmEmulation>, &choiceIn<FmEmulation, &S::fmEmulation, 3>},
        {&volumeOut, &volumeIn},
        {&flagOut<&S::scc>, &flagIn<&S::scc>},
        {&intFieldOut<&S::soundQuality, ranges::soundQuality>, &intFieldIn<&S::soundQuality, ranges::soundQuality>},
        {&intFieldOut<&S::chorus, ranges::chorus>, &intFieldIn<&S::chorus, ranges::chorus>},
        {&intFieldOut<&S::stereo, ranges::stereo>, &intFieldIn<&S::stereo, ranges::stereo>},
        {&intFieldOut<&S::reverb, ranges::reverb>, &intFieldIn<&S::reverb, ranges::reverb>},
        {&textOut<&S::channelPriority>, &textIn<&S::channelPriority>},
        {&textOut<&S::cpuSpeed>, &speedIn},
        {&intFieldOut<&S::interruptPeriod, ranges::interruptPeriod>,
         &intFieldIn<&S::interruptPeriod, ranges::interruptPeriod>},
        {&flagOut<&S::dos2>, &flagIn<&S::dos2>},
        {&textOut<&S::msxModel>, &textIn<&S::msxModel>},
        {&textOut<&S::vramPages>, &textIn<&S::vramPages>},
        {&textOut<&S::ramPages>, &textIn<&S::ramPages>},
        {&textOut<&S::serialIn>, &textIn<&S::serialIn>},
        {&textOut<&S::serialOut>, &textIn<&S::serialOut>},
        {&textOut<&S::extraOptions>, &textIn<&S::extraOptions>},
    }};
    return table;
}

// The lines after the 46th: openMSX's settings. A reader that knows only 46 lines never reads them.
const std::array<Line, extraLineCount> &extraLines()
{
    static const std::array<Line, extraLineCount> table{{
        {&textOut<&S::openmsxMachine>, &textIn<&S::openmsxMachine>},
        {&textOut<&S::openmsxDiskExtension>, &textIn<&S::openmsxDiskExtension>},
    }};
    return table;
}

// The extra lines are written for openMSX and whenever they hold something; a configuration of the
// other two emulators without openMSX settings keeps its 46 lines.
bool writesExtraLines(const S &s)
{
    if (s.variant == Variant::OpenMsx)
        return true;
    return std::any_of(extraLines().begin(), extraLines().end(),
                       [&s](const Line &line) { return !line.out(s).isEmpty(); });
}

/// Hands out the lines of a device one at a time, by the reading rules of the format.
class LineSource
{
public:
    explicit LineSource(QIODevice *device)
        : m_device(device)
        , m_ended(device == nullptr)
    {
    }

    QByteArray next()
    {
        QByteArray line;
        while (!m_ended) {
            char c = 0;
            if (!m_device->getChar(&c) || c == '\x1a') {
                m_ended = true;
                break;
            }
            if (c == '\r') {
                char after = 0;
                if (m_device->peek(&after, 1) == 1 && after == '\n')
                    m_device->getChar(&after);
                break;
            }
            line.append(c);
        }
        return line;
    }

private:
    QIODevice *m_device;
    bool m_ended;
};

} // namespace

QByteArray writeConfig(const LaunchSettings &settings)
{
    QByteArray bytes;
    for (const Line &line : lines()) {
        bytes += sjis::encode(line.out(settings));
        bytes += "\r\n";
    }
    if (writesExtraLines(settings)) {
        for (const Line &line : extraLines()) {
            bytes += sjis::encode(line.out(settings));
            bytes += "\r\n";
        }
    }
    return bytes;
}

void readConfig(QIODevice *device, LaunchSettings &settings, const VariantSwitch &onVariant)
{
    LineSource source(device);
    for (const Line &line : lines()) {
        const QString text = sjis::decode(source.next());
        if (line.in) {
            line.in(settings, text);
            continue;
        }
        settings.variant = variantIn(text);
        if (onVariant)
            onVariant(settings.variant);
    }
    // A file of 46 lines reads these as empty lines, as every line after the file's end.
    for (const Line &line : extraLines())
        line.in(settings, sjis::decode(source.next()));
}

void readConfig(const QByteArray &bytes, LaunchSettings &settings, const VariantSwitch &onVariant)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    readConfig(&buffer, settings, onVariant);
}

bool isConfigFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')))
        return false;
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
#endif
    return true;
}

QString configPath(const QString &name)
{
    return QLatin1String(configDirectory) + QLatin1Char('/') + name;
}

bool saveConfig(const QString &name, const LaunchSettings &settings)
{
    if (!isConfigFileName(name))
        return false;
    QFile file(configPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = writeConfig(settings);
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

LoadResult loadConfig(const QString &name, LaunchSettings &settings, const VariantSwitch &onVariant)
{
    if (!isConfigFileName(name) || !platform::fileExists(configPath(name)))
        return LoadResult::Missing;
    QFile file(configPath(name));
    if (file.open(QIODevice::ReadOnly))
        readConfig(&file, settings, onVariant);
    else
        readConfig(nullptr, settings, onVariant);
    return LoadResult::Loaded;
}

} // namespace config
