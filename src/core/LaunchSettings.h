#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// Which emulator a launch runs. `None` stands for no variant button being checked.
enum class Variant { None, Dos, AT, OpenMsx };

/// The emulator's name as the user reads it ("fMSX-DOS", "fMSX-AT", "openMSX"); empty for none.
QString emulatorName(Variant variant);

// Choices carry the numbers a configuration file stores for them.
enum class InterruptFrequency { Hz50 = 50, Hz60 = 60 };
enum class PositionEmulation { Off = 0, Horizontal = 1, Vertical = 2, All = 3 };
enum class VideoMode { Mode320x200 = 0, Mode320x240 = 1, Mode640x480 = 2, Mode256x212 = 3 };
enum class Chipset { Vesa = 0, S3 = 1, Detect = 2 };
enum class JoystickPort { None = 0, Port1 = 1, Port2 = 2 };
enum class SoundDevice {
    None = 0,
    Speaker = 1,
    Adlib = 2,
    SoundBlaster = 3,
    GravisUltrasound = 4,
    Awe32 = 5,
    Detect = 255
};
enum class FmEmulation { Off = 0, Opl2 = 1, Mpu401 = 2, OplAndMpu401 = 3 };

/// The range of an integer field and its reading rule.
struct IntFieldRange
{
    int min;
    int max;
};

namespace ranges {
inline constexpr IntFieldRange updatePeriod{0, 200};
inline constexpr IntFieldRange refreshDelay{1, 1000};
inline constexpr IntFieldRange interruptPeriod{1000, 100000};
inline constexpr IntFieldRange soundQuality{1, 5};
inline constexpr IntFieldRange stereo{0, 100};
inline constexpr IntFieldRange reverb{0, 100};
inline constexpr IntFieldRange chorus{0, 100};
inline constexpr IntFieldRange gammaTenths{0, 50};
inline constexpr IntFieldRange volume{0, 15};
inline constexpr IntFieldRange cpuSpeed{25, 550};
} // namespace ranges

/// Every launcher setting, holding exactly what its control holds: integer fields keep their text (which may be empty
/// or out of range until the focus leaves them), track bars their position, and the texts beside the track bars their
/// own text.
struct LaunchSettings
{
    // Main window
    Variant variant = Variant::Dos;

    // Media dialog
    QString diskA;
    QString diskB;
    QString slot1;
    QString slot2;
    int slot1Mapper = 1; ///< item index of the mapper list, -1 when no item is selected
    int slot2Mapper = 1;
    QString tape;
    bool diskDrive = true;

    // View dialog
    InterruptFrequency interruptFrequency = InterruptFrequency::Hz60;
    bool syncEmulation = true;
    bool allSprites = true;
    bool vgaMode = false;
    PositionEmulation positionEmulation = PositionEmulation::Off;
    VideoMode videoMode = VideoMode::Mode320x200;
    Chipset chipset = Chipset::Detect;
    QString updatePeriod = QStringLiteral("2");
    QString refreshDelay = QStringLiteral("3");
    int gammaTenths = 10;
    QString gammaText = QStringLiteral("1.0");

    // Other dialog
    QString textFont = QStringLiteral("DEFAULT.FNT");
    QString musicOutputFile;
    bool debugWeight1 = true;
    bool debugWeight2 = false;
    bool debugWeight4 = false;
    bool debugWeight8 = false;
    bool debugWeight16 = false;
    bool painterRom = false;
    JoystickPort joystickPort = JoystickPort::Port1;
    bool swapButtons = false;

    // Sound dialog
    SoundDevice soundDevice = SoundDevice::Detect;
    int volume = 10;
    bool scc = true;
    FmEmulation fmEmulation = FmEmulation::Off;
    QString soundQuality = QStringLiteral("3");
    QString stereo = QStringLiteral("0");
    QString reverb = QStringLiteral("7");
    QString chorus = QStringLiteral("0");
    QString channelPriority = QStringLiteral("3,2,1");

    // System dialog
    QString msxModel = QStringLiteral("msx2+");
    QString vramPages = QStringLiteral("8");
    QString ramPages = QStringLiteral("8");
    int cpuSpeedPosition = 105; ///< the CPU speed's track bar; only the text reaches the file and fMSX
    QString cpuSpeed = QStringLiteral("105");
    QString serialIn = QStringLiteral("stdin");
    QString serialOut = QStringLiteral("stdout");
    QString extraOptions;
    QString interruptPeriod = QStringLiteral("7000");
    bool dos2 = false;
    /// openMSX only: the machine to emulate (empty for the C-BIOS machine of the MSX model and refresh
    /// rate) and an extension with a disk interface, added when a disk is set (empty for none).
    QString openmsxMachine;
    QString openmsxDiskExtension;

    /// The lines after the 46th of the configuration file last loaded that hold no setting, byte for
    /// byte; a save writes them back.
    QList<QByteArray> keptFileLines;

    /// The debug message mask: the weights of the debug flags that are on.
    int debugMask() const;

    bool operator==(const LaunchSettings &) const = default;
};

/// The six mapper types of the two cartridge slots, in list order.
const QStringList &mapperTypes();
