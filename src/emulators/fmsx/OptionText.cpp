/*
 * Builds the emulators' option line from the settings and the staged media, and writes it to a
 * file. The text grows in one string: the caller's head, the parts common to both emulators, then
 * the rows of the chosen one, with the user's extra options last. Paths on the way into the text
 * pass through one helper, which applies the caller's mapper or, without one, fMSX-DOS's short
 * form for disks. Writing is a separate step that replaces the file only once the new content is
 * complete, where the folder allows it.
 */
#include "emulators/fmsx/OptionText.h"

#include "core/SettingsRules.h"
#include "core/SettingsTable.h"
#include "core/Sjis.h"
#include "platform/Paths.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdlib>

namespace option {

namespace {

QString dec(int value)
{
    return QString::number(value);
}

// An option whose value goes as its setting reads it (" -reverb 7"), as the setting declares it.
template <class Field> QString plain(const LaunchSettings &s, Field LaunchSettings::*field)
{
    // The setting is found by its member pointer, so the option's name and format come from the
    // settings table and not from here.
    return settings::ofField(field)->fmsxOptionText(s);
}

// The paths of the option text as the emulator reaches them: as they are without a mapper.
class Paths
{
public:
    // Only a reference is kept: the mapper must outlive this object, which optionText() ensures by
    // using it within one call.
    explicit Paths(const PathMapper &mapper)
        : m_mapper(mapper)
    {
    }

    QString file(const QString &path) const
    {
        if (!m_mapper || path.isEmpty())
            return path;
        const QString form = m_mapper(path);
        // An empty answer means the mapper had no form to give; the host path then stands in, so
        // the option keeps its value.
        return form.isEmpty() ? path : form;
    }

    // fMSX-DOS gets the short form of an existing disk image; any other path goes as it is.
    QString dosDisk(const QString &path) const
    {
        // With a mapper the path already gets its DOS form, so the host's short form is left out
        // of it.
        if (m_mapper)
            return file(path);
        return platform::fileExists(path) ? platform::shortPath(path) : path;
    }

    // A disk option value of fMSX-AT for `image`: the image itself or its pieces, separated by ";".
    QString atDisk(const QString &value, const QString &image) const
    {
        // An unchanged value is one file, mapped whole, so a ";" inside its name does not split
        // it. Only a converted value such as "G1.DSK;G2.DSK" is taken apart, each piece mapped and
        // the pieces joined again.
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

// Adds the rows of fMSX-DOS. An option behind an `if` appears only for the value tested, so a
// setting such as joystick port 1 leaves nothing in the text.
void appendDos(QString &t, const LaunchSettings &s, const StagedPaths &staged, const Paths &paths)
{
    if (!staged.diskA.isEmpty())
        t += QLatin1String(" -diska ") + paths.dosDisk(staged.diskA);
    if (!staged.diskB.isEmpty())
        t += QLatin1String(" -diskb ") + paths.dosDisk(staged.diskB);
    if (s.interruptFrequency == InterruptFrequency::Hz60)
        t += QLatin1String(" -ifreq 60");
    if (!s.syncEmulation)
        t += QLatin1String(" -sync 0");
    if (!s.allSprites)
        t += QLatin1String(" -sprite 1");
    if (s.vgaMode)
        t += QLatin1String(" -modeswitch 1");
    // VESA is number 0 and S3 number 1; any other chipset value writes no option.
    if (s.chipset == Chipset::Vesa)
        t += QLatin1String(" -chipset 0");
    if (s.chipset == Chipset::S3)
        t += QLatin1String(" -chipset 1");
    if (s.positionEmulation == PositionEmulation::Vertical)
        t += QLatin1String(" -adjust 1");
    if (s.positionEmulation == PositionEmulation::Horizontal)
        t += QLatin1String(" -adjust 2");
    if (s.positionEmulation == PositionEmulation::All)
        t += QLatin1String(" -adjust 3");
    if (s.videoMode == VideoMode::Mode320x240)
        t += QLatin1String(" -video 1");
    if (s.videoMode == VideoMode::Mode640x480)
        t += QLatin1String(" -video 2");
    if (s.videoMode == VideoMode::Mode256x212)
        t += QLatin1String(" -video 3");
    t += plain(s, &LaunchSettings::refreshDelay);
    t += plain(s, &LaunchSettings::gammaText);
    if (!s.textFont.isEmpty())
        t += QLatin1String(" -font ") + paths.file(s.textFont);
    if (!s.musicOutputFile.isEmpty())
        t += QLatin1String(" -logsnd ") + paths.file(s.musicOutputFile);
    if (s.joystickPort == JoystickPort::None)
        t += QLatin1String(" -joystick 0");
    if (s.joystickPort == JoystickPort::Port2)
        t += QLatin1String(" -joystick 2");
    // Written for both states, unlike the switches around it.
    t += QLatin1String(" -swapbuttons") + QLatin1String(s.swapButtons ? " 1" : " 0");
    if (s.painterRom)
        t += QLatin1String(" -painter 1");
    t += QLatin1String(" -verbose ") + dec(s.debugMask());
    // The enum's own number is the option's value, so renumbering SoundDevice would change what
    // the emulator is told.
    t += QLatin1String(" -sound ") + dec(static_cast<int>(s.soundDevice));
    if (s.fmEmulation == FmEmulation::Opl2)
        t += QLatin1String(" -fmpac 1");
    if (s.fmEmulation == FmEmulation::Mpu401)
        t += QLatin1String(" -fmpac 2");
    if (s.fmEmulation == FmEmulation::OplAndMpu401)
        t += QLatin1String(" -fmpac 3");
    t += plain(s, &LaunchSettings::volume);
    if (!s.scc)
        t += QLatin1String(" -scc 0");
    t += plain(s, &LaunchSettings::soundQuality);
    t += plain(s, &LaunchSettings::reverb);
    t += plain(s, &LaunchSettings::chorus);
    t += plain(s, &LaunchSettings::stereo);
    t += plain(s, &LaunchSettings::channelPriority);
    t += plain(s, &LaunchSettings::cpuSpeed);
    t += plain(s, &LaunchSettings::vramPages);
    t += plain(s, &LaunchSettings::ramPages);
    // Both directions share one option, split by "/", and each side is mapped on its own: console
    // input with a file for output gives "stdin/" and then the file's path.
    t += QLatin1String(" -serial ") + paths.serial(s.serialIn) + QLatin1Char('/') + paths.serial(s.serialOut);
    t += QLatin1Char(' ') + s.extraOptions;
}

// Adds the rows of fMSX-AT, where the same settings are spelled differently: painterRom and scc
// add a "-no..." option when they are off, and vgaMode becomes "-wide".
void appendAt(QString &t, const LaunchSettings &s, const StagedPaths &staged, const DiskConverter &atDisk,
              const Paths &paths)
{
    // The original path goes along as the second argument so that atDisk() can tell a split image
    // from an untouched one; without a converter the two are equal.
    const auto disk = [&](const QString &path) { return paths.atDisk(atDisk ? atDisk(path) : path, path); };
    if (!staged.diskA.isEmpty())
        t += QLatin1String(" -diska ") + disk(staged.diskA);
    if (!staged.diskB.isEmpty())
        t += QLatin1String(" -diskb ") + disk(staged.diskB);
    if (!s.diskDrive)
        t += QLatin1String(" -nodisk");
    if (s.vgaMode)
        t += QLatin1String(" -wide");
    if (!s.painterRom)
        t += QLatin1String(" -nokanji");
    if (!s.scc)
        t += QLatin1String(" -nofm");
    // The page count goes as its text, except that 256 is written as 0: "64" gives " -ram 64".
    if (s.ramPages == QLatin1String("256"))
        t += QLatin1String(" -ram 0");
    else
        t += QLatin1String(" -ram ") + s.ramPages;
    if (s.dos2)
        t += QLatin1String(" -dos2");
    // The mask is hexadecimal here but decimal in appendDos(): 26 becomes "1A" here and "26"
    // there.
    t += QLatin1String(" -verbose ") + QString::number(s.debugMask(), 16).toUpper();
    t += QLatin1Char(' ') + s.extraOptions;
}

} // namespace

QString head(const LaunchSettings &s)
{
    // Only the first number loses its sign: mappers -3 and 2 give "-rom 3,2".
    return QLatin1String("-rom ") + dec(std::abs(s.slot1Mapper)) + QLatin1Char(',') + dec(s.slot2Mapper);
}

QString optionText(const LaunchSettings &s, const QString &head, const StagedPaths &staged, Variant variant,
                   const DiskConverter &atDisk, const PathMapper &mapper)
{
    if (variant == Variant::None)
        return QString();

    const Paths paths(mapper);
    QString t = head;
    // Cartridges go as bare paths without an option name, so slot 1 has to come before slot 2.
    if (!staged.slot1.isEmpty())
        t += QLatin1Char(' ') + paths.file(staged.slot1);
    if (!staged.slot2.isEmpty())
        t += QLatin1Char(' ') + paths.file(staged.slot2);
    if (!staged.tape.isEmpty())
        t += QLatin1String(" -tape ") + paths.file(staged.tape);
    t += plain(s, &LaunchSettings::updatePeriod);
    // The model's text is itself the option: "msx2" gives " -msx2".
    t += QLatin1String(" -") + s.msxModel;

    if (variant == Variant::Dos)
        appendDos(t, s, staged, paths);
    else
        appendAt(t, s, staged, atDisk, paths);
    return t;
}

bool writeResponseFile(const QString &path, const QString &text)
{
    // A new file beside the old one, flushed to the disk, then renamed over it: a failed write (a full
    // disk) leaves the old file whole. Where no new file can be made beside it (a folder the user may not
    // write, holding a file the user may), it is written in place as before.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = sjis::encode(text) + QByteArrayLiteral("\r\n");
    // A short write counts as a failure too. The flush comes before commit(), so the rename cannot
    // put a file in place whose content has not reached the disk.
    if (file.write(bytes) != bytes.size() || !platform::syncToDisk(file)) {
        file.cancelWriting();
        return false;
    }
    // The new content takes the old file's place only here; a QSaveFile destroyed without commit()
    // discards what it wrote beside it.
    return file.commit();
}

} // namespace option
