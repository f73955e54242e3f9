#include "emulators/fmsx/OptionText.h"

#include "core/SettingsRules.h"
#include "core/Sjis.h"
#include "platform/Paths.h"

#include <QFile>
#include <QStringList>

#include <cstdlib>

namespace option {

namespace {

QString dec(int value)
{
    return QString::number(value);
}

QString field(const QString &text, const IntFieldRange &range)
{
    return dec(settings::readIntField(text, range));
}

// The paths of the option text as the emulator reaches them: as they are without a mapper.
class Paths
{
public:
    explicit Paths(const PathMapper &mapper)
        : m_mapper(mapper)
    {
    }

    QString file(const QString &path) const
    {
        if (!m_mapper || path.isEmpty())
            return path;
        const QString form = m_mapper(path);
        return form.isEmpty() ? path : form;
    }

    // fMSX-DOS gets the short form of an existing disk image; any other path goes as it is.
    QString dosDisk(const QString &path) const
    {
        if (m_mapper)
            return file(path);
        return platform::fileExists(path) ? platform::shortPath(path) : path;
    }

    // A disk option value of fMSX-AT for `image`: the image itself or its pieces, separated by ";".
    QString atDisk(const QString &value, const QString &image) const
    {
        if (!m_mapper || value == image)
            return file(value);
        QStringList pieces = value.split(QLatin1Char(';'));
        for (QString &piece : pieces)
            piece = file(piece);
        return pieces.join(QLatin1Char(';'));
    }

    // A serial redirection: "stdin" and "stdout" are the console, no file.
    QString serial(const QString &value) const
    {
        const bool console = value.compare(QLatin1String("stdin"), Qt::CaseInsensitive) == 0 ||
                             value.compare(QLatin1String("stdout"), Qt::CaseInsensitive) == 0;
        return console ? value : file(value);
    }

private:
    const PathMapper &m_mapper;
};

void appendDos(QString &t, const LaunchSettings &s, const StagedPaths &staged, const Paths &paths)
{
    if (!staged.DiskA.isEmpty())
        t += QLatin1String(" -diska ") + paths.dosDisk(staged.DiskA);
    if (!staged.DiskB.isEmpty())
        t += QLatin1String(" -diskb ") + paths.dosDisk(staged.DiskB);
    if (s.ifreq == Ifreq::Hz60)
        t += QLatin1String(" -ifreq 60");
    if (!s.Sync)
        t += QLatin1String(" -sync 0");
    if (!s.sprite)
        t += QLatin1String(" -sprite 1");
    if (s.vga)
        t += QLatin1String(" -modeswitch 1");
    if (s.chipset == Chipset::vesa)
        t += QLatin1String(" -chipset 0");
    if (s.chipset == Chipset::s3)
        t += QLatin1String(" -chipset 1");
    if (s.position == Position::y)
        t += QLatin1String(" -adjust 1");
    if (s.position == Position::x)
        t += QLatin1String(" -adjust 2");
    if (s.position == Position::all)
        t += QLatin1String(" -adjust 3");
    if (s.videomode == VideoMode::s240)
        t += QLatin1String(" -video 1");
    if (s.videomode == VideoMode::s480)
        t += QLatin1String(" -video 2");
    if (s.videomode == VideoMode::s212)
        t += QLatin1String(" -video 3");
    t += QLatin1String(" -linedelay ") + field(s.Linedelay, ranges::Linedelay);
    t += QLatin1String(" -gamma ") + s.gamma_val;
    if (!s.TextFont.isEmpty())
        t += QLatin1String(" -font ") + paths.file(s.TextFont);
    if (!s.SoundOut.isEmpty())
        t += QLatin1String(" -logsnd ") + paths.file(s.SoundOut);
    if (s.joystick == Joystick::notuse)
        t += QLatin1String(" -joystick 0");
    if (s.joystick == Joystick::port2)
        t += QLatin1String(" -joystick 2");
    t += QLatin1String(" -swapbuttons") + QLatin1String(s.swap ? " 1" : " 0");
    if (s.painter)
        t += QLatin1String(" -painter 1");
    t += QLatin1String(" -verbose ") + dec(s.debugMask());
    t += QLatin1String(" -sound ") + dec(static_cast<int>(s.soundmode));
    if (s.fmmode == FmMode::OPL2)
        t += QLatin1String(" -fmpac 1");
    if (s.fmmode == FmMode::MPU401)
        t += QLatin1String(" -fmpac 2");
    if (s.fmmode == FmMode::OPLMPU)
        t += QLatin1String(" -fmpac 3");
    t += QLatin1String(" -volume ") + dec(s.Volume);
    if (!s.Scc)
        t += QLatin1String(" -scc 0");
    t += QLatin1String(" -sq ") + field(s.Onsitu, ranges::Onsitu);
    t += QLatin1String(" -reverb ") + field(s.ribabu, ranges::ribabu);
    t += QLatin1String(" -chorus ") + field(s.korasu, ranges::korasu);
    t += QLatin1String(" -stereo ") + field(s.Stereo, ranges::Stereo);
    t += QLatin1String(" -speakerchannels ") + s.channels;
    t += QLatin1String(" -cpuspeed ") + s.Speed_val;
    t += QLatin1String(" -vram ") + s.VRAM;
    t += QLatin1String(" -ram ") + s.RAM;
    t += QLatin1String(" -serial ") + paths.serial(s.serial_in) + QLatin1Char('/') + paths.serial(s.serial_out);
    t += QLatin1Char(' ') + s.ext;
}

void appendAt(QString &t, const LaunchSettings &s, const StagedPaths &staged, const DiskConverter &atDisk,
              const Paths &paths)
{
    const auto disk = [&](const QString &path) { return paths.atDisk(atDisk ? atDisk(path) : path, path); };
    if (!staged.DiskA.isEmpty())
        t += QLatin1String(" -diska ") + disk(staged.DiskA);
    if (!staged.DiskB.isEmpty())
        t += QLatin1String(" -diskb ") + disk(staged.DiskB);
    if (!s.diskdrive)
        t += QLatin1String(" -nodisk");
    if (s.vga)
        t += QLatin1String(" -wide");
    if (!s.painter)
        t += QLatin1String(" -nokanji");
    if (!s.Scc)
        t += QLatin1String(" -nofm");
    if (s.RAM == QLatin1String("256"))
        t += QLatin1String(" -ram 0");
    else
        t += QLatin1String(" -ram ") + s.RAM;
    if (s.dos2)
        t += QLatin1String(" -dos2");
    t += QLatin1String(" -verbose ") + QString::number(s.debugMask(), 16).toUpper();
    t += QLatin1Char(' ') + s.ext;
}

} // namespace

QString head(const LaunchSettings &s)
{
    return QLatin1String("-rom ") + dec(std::abs(s.type1)) + QLatin1Char(',') + dec(s.type2);
}

QString optionText(const LaunchSettings &s, const QString &head, const StagedPaths &staged, Variant variant,
                   const DiskConverter &atDisk, const PathMapper &mapper)
{
    if (variant == Variant::None)
        return QString();

    const Paths paths(mapper);
    QString t = head;
    if (!staged.Slot1.isEmpty())
        t += QLatin1Char(' ') + paths.file(staged.Slot1);
    if (!staged.Slot2.isEmpty())
        t += QLatin1Char(' ') + paths.file(staged.Slot2);
    if (!staged.Tape.isEmpty())
        t += QLatin1String(" -tape ") + paths.file(staged.Tape);
    t += QLatin1String(" -uperiod ") + field(s.uperiod, ranges::uperiod);
    t += QLatin1String(" -") + s.MSXModel;

    if (variant == Variant::Dos)
        appendDos(t, s, staged, paths);
    else
        appendAt(t, s, staged, atDisk, paths);
    return t;
}

bool writeResponseFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = sjis::encode(text) + QByteArrayLiteral("\r\n");
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace option
