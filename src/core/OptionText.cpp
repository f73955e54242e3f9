/*
 * Builds the option text of one launch and writes it to a file. `optionText` starts from the head
 * text it is given, adds the media and the options shared by the variants, then hands the same
 * growing string to `appendDos` or `appendAt`. Media paths come from the staged paths, while the
 * other values come from the settings record. Each appended option brings its own leading blank,
 * so an option can be left out without disturbing its neighbours.
 */
#include "OptionText.h"

#include "platform/Paths.h"
#include "SettingsRules.h"
#include "Sjis.h"

#include <QFile>

#include <cstdlib>

namespace option {

namespace {

QString dec(int value)
{
    return QString::number(value);
}

// The value is read but not clamped: for a range of 1 to 1000 an empty text gives "1", while
// "5000" stays "5000".
QString field(const QString &text, const IntFieldRange &range)
{
    return dec(settings::readIntField(text, range));
}

// fMSX-DOS gets the short form of an existing disk image; any other path goes as it is.
QString dosDiskPath(const QString &path)
{
    return platform::fileExists(path) ? platform::shortPath(path) : path;
}

void appendDos(QString &t, const LaunchSettings &s, const StagedPaths &staged)
{
    if (!staged.DiskA.isEmpty())
        t += QLatin1String(" -diska ") + dosDiskPath(staged.DiskA);
    if (!staged.DiskB.isEmpty())
        t += QLatin1String(" -diskb ") + dosDiskPath(staged.DiskB);
    // Only 60 Hz is spelled out; at 50 Hz no option is written and the emulator's own default
    // applies.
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
    // The option counts y as 1 and x as 2, while the settings table stores x as 1 and y as 2, so
    // the stored number cannot be written here directly.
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
    // Free texts such as this one go out exactly as held, with no number check.
    t += QLatin1String(" -gamma ") + s.gamma_val;
    if (!s.TextFont.isEmpty())
        t += QLatin1String(" -font ") + s.TextFont;
    if (!s.SoundOut.isEmpty())
        t += QLatin1String(" -logsnd ") + s.SoundOut;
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
    t += QLatin1String(" -serial ") + s.serial_in + QLatin1Char('/') + s.serial_out;
    t += QLatin1Char(' ') + s.ext;
}

void appendAt(QString &t, const LaunchSettings &s, const StagedPaths &staged, const DiskConverter &atDisk)
{
    // Without a converter the staged path is used unchanged.
    const auto disk = [&atDisk](const QString &path) { return atDisk ? atDisk(path) : path; };
    if (!staged.DiskA.isEmpty())
        t += QLatin1String(" -diska ") + disk(staged.DiskA);
    if (!staged.DiskB.isEmpty())
        t += QLatin1String(" -diskb ") + disk(staged.DiskB);
    if (!s.diskdrive)
        t += QLatin1String(" -nodisk");
    if (s.vga)
        t += QLatin1String(" -wide");
    // Some record fields mean something else here than for fMSX-DOS: as the captions in the
    // settings table show, `painter` is the kanji ROM and `Scc` the FM sound.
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
    // The mask is upper-case hexadecimal here and decimal in `appendDos`: all five flags on give
    // "1F" here and "31" there.
    t += QLatin1String(" -verbose ") + QString::number(s.debugMask(), 16).toUpper();
    t += QLatin1Char(' ') + s.ext;
}

} // namespace

QString head(const LaunchSettings &s)
{
    return QLatin1String("-rom ") + dec(std::abs(s.type1)) + QLatin1Char(',') + dec(s.type2);
}

QString optionText(const LaunchSettings &s, const QString &head, const StagedPaths &staged, Variant variant,
                   const DiskConverter &atDisk)
{
    // Without a variant the result is empty, even when a head was given.
    if (variant == Variant::None)
        return QString();

    QString t = head;
    if (!staged.Slot1.isEmpty())
        t += QLatin1Char(' ') + staged.Slot1;
    if (!staged.Slot2.isEmpty())
        t += QLatin1Char(' ') + staged.Slot2;
    if (!staged.Tape.isEmpty())
        t += QLatin1String(" -tape ") + staged.Tape;
    t += QLatin1String(" -uperiod ") + field(s.uperiod, ranges::uperiod);
    t += QLatin1String(" -") + s.MSXModel;

    if (variant == Variant::Dos)
        appendDos(t, s, staged);
    else
        appendAt(t, s, staged, atDisk);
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
    // `write` may only have filled a buffer, so its byte count does not prove success; the error
    // is read after `close`, which flushes, to catch a failure that shows up only then.
    return written && file.error() == QFileDevice::NoError;
}

} // namespace option
