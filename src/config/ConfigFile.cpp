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
    return s.ifreq == Ifreq::Hz50 ? QStringLiteral("50") : QStringLiteral("60");
}

void ifreqIn(S &s, const QString &line)
{
    s.ifreq = line == QLatin1String("50") ? Ifreq::Hz50 : Ifreq::Hz60;
}

// The track bar takes the number, the text beside it the line as it is.
void gammaIn(S &s, const QString &line)
{
    const qint64 tenths = static_cast<qint64>(number(line)) * 10;
    s.gamma = static_cast<int>(std::clamp<qint64>(tenths, ranges::gamma.min, ranges::gamma.max));
    s.gamma_val = line;
}

void speedIn(S &s, const QString &line)
{
    s.Speed_val = line;
    s.cpuspeed = settings::clamp(number(line), ranges::cpuspeed);
}

QString volumeOut(const S &s)
{
    return QString::number(s.Volume);
}

void volumeIn(S &s, const QString &line)
{
    s.Volume = settings::clamp(number(line), ranges::Volume);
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
        {&textOut<&S::DiskA>, &textIn<&S::DiskA>},
        {&textOut<&S::DiskA>, &textIn<&S::DiskA>}, // the second disk's place holds the first disk again
        {&textOut<&S::Slot1>, &textIn<&S::Slot1>},
        {&textOut<&S::Slot2>, &textIn<&S::Slot2>},
        {&textOut<&S::Tape>, &textIn<&S::Tape>},
        {&mapperOut<&S::type1>, &mapperIn<&S::type1>},
        {&mapperOut<&S::type2>, &mapperIn<&S::type2>},
        {&flagOut<&S::diskdrive>, &flagIn<&S::diskdrive>},
        {&ifreqOut, &ifreqIn},
        {&flagOut<&S::Sync>, &flagIn<&S::Sync>},
        {&flagOut<&S::sprite>, &flagIn<&S::sprite>},
        {&flagOut<&S::vga>, &flagIn<&S::vga>},
        {&choiceOut<Position, &S::position>, &choiceIn<Position, &S::position, 3>},
        {&choiceOut<VideoMode, &S::videomode>, &choiceIn<VideoMode, &S::videomode, 3>},
        {&choiceOut<Chipset, &S::chipset>, &choiceIn<Chipset, &S::chipset, 2>},
        {&intFieldOut<&S::uperiod, ranges::uperiod>, &intFieldIn<&S::uperiod, ranges::uperiod>},
        {&textOut<&S::gamma_val>, &gammaIn},
        {&flagOut<&S::bit0>, &flagIn<&S::bit0>},
        {&flagOut<&S::bit1>, &flagIn<&S::bit1>},
        {&flagOut<&S::bit2>, &flagIn<&S::bit2>},
        {&flagOut<&S::bit3>, &flagIn<&S::bit3>},
        {&flagOut<&S::bit4>, &flagIn<&S::bit4>},
        {&textOut<&S::TextFont>, &textIn<&S::TextFont>},
        {&textOut<&S::SoundOut>, &textIn<&S::SoundOut>},
        {&flagOut<&S::swap>, &flagIn<&S::swap>},
        {&flagOut<&S::painter>, &flagIn<&S::painter>},
        {&choiceOut<Joystick, &S::joystick>, &choiceIn<Joystick, &S::joystick, 2>},
        {&choiceOut<SoundMode, &S::soundmode>, &choiceIn<SoundMode, &S::soundmode, 5, 255>},
        {&choiceOut<FmMode, &S::fmmode>, &choiceIn<FmMode, &S::fmmode, 3>},
        {&volumeOut, &volumeIn},
        {&flagOut<&S::Scc>, &flagIn<&S::Scc>},
        {&intFieldOut<&S::Onsitu, ranges::Onsitu>, &intFieldIn<&S::Onsitu, ranges::Onsitu>},
        {&intFieldOut<&S::korasu, ranges::korasu>, &intFieldIn<&S::korasu, ranges::korasu>},
        {&intFieldOut<&S::Stereo, ranges::Stereo>, &intFieldIn<&S::Stereo, ranges::Stereo>},
        {&intFieldOut<&S::ribabu, ranges::ribabu>, &intFieldIn<&S::ribabu, ranges::ribabu>},
        {&textOut<&S::channels>, &textIn<&S::channels>},
        {&textOut<&S::Speed_val>, &speedIn},
        {&intFieldOut<&S::iperiod, ranges::iperiod>, &intFieldIn<&S::iperiod, ranges::iperiod>},
        {&flagOut<&S::dos2>, &flagIn<&S::dos2>},
        {&textOut<&S::MSXModel>, &textIn<&S::MSXModel>},
        {&textOut<&S::VRAM>, &textIn<&S::VRAM>},
        {&textOut<&S::RAM>, &textIn<&S::RAM>},
        {&textOut<&S::serial_in>, &textIn<&S::serial_in>},
        {&textOut<&S::serial_out>, &textIn<&S::serial_out>},
        {&textOut<&S::ext>, &textIn<&S::ext>},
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
