#pragma once

#include <QString>

/// Which emulator a launch runs. `None` stands for no variant button being checked.
enum class Variant { None, Dos, AT, OpenMsx };

// Choices carry the numbers a configuration file stores for them.
enum class Ifreq { Hz50 = 50, Hz60 = 60 };
enum class Position { notuse = 0, x = 1, y = 2, all = 3 };
enum class VideoMode { s200 = 0, s240 = 1, s480 = 2, s212 = 3 };
enum class Chipset { vesa = 0, s3 = 1, autodetect = 2 }; // the button is named `auto`
enum class Joystick { notuse = 0, port1 = 1, port2 = 2 };
enum class SoundMode { NoSound = 0, Speaker = 1, Adlib = 2, SB = 3, GU = 4, SB_AWE32 = 5, Auto = 255 };
enum class FmMode { OFF = 0, OPL2 = 1, MPU401 = 2, OPLMPU = 3 };

/// The range of an integer field and its reading rule.
struct IntFieldRange
{
    int min;
    int max;
};

namespace ranges {
inline constexpr IntFieldRange uperiod{0, 200};
inline constexpr IntFieldRange Linedelay{1, 1000};
inline constexpr IntFieldRange iperiod{1000, 100000};
inline constexpr IntFieldRange Onsitu{1, 5};
inline constexpr IntFieldRange Stereo{0, 100};
inline constexpr IntFieldRange ribabu{0, 100};
inline constexpr IntFieldRange korasu{0, 100};
inline constexpr IntFieldRange gamma{0, 50};
inline constexpr IntFieldRange Volume{0, 15};
inline constexpr IntFieldRange cpuspeed{25, 550};
} // namespace ranges

/// Every launcher setting, named after the control that shows it, holding exactly what the control
/// holds: integer fields keep their text (which may be empty or out of range until the focus leaves
/// them), track bars their position, and the texts beside the track bars their own text.
struct LaunchSettings
{
    // Main window
    Variant variant = Variant::Dos;

    // Media dialog
    QString DiskA;
    QString DiskB;
    QString Slot1;
    QString Slot2;
    int type1 = 1; ///< item index of the mapper list, -1 when no item is selected
    int type2 = 1;
    QString Tape;
    bool diskdrive = true;

    // View dialog
    Ifreq ifreq = Ifreq::Hz60;
    bool Sync = true;
    bool sprite = true;
    bool vga = false;
    Position position = Position::notuse;
    VideoMode videomode = VideoMode::s200;
    Chipset chipset = Chipset::autodetect;
    QString uperiod = QStringLiteral("2");
    QString Linedelay = QStringLiteral("3");
    int gamma = 10;
    QString gamma_val = QStringLiteral("1.0");

    // Other dialog
    QString TextFont = QStringLiteral("DEFAULT.FNT");
    QString SoundOut;
    bool bit0 = true;
    bool bit1 = false;
    bool bit2 = false;
    bool bit3 = false;
    bool bit4 = false;
    bool painter = false;
    Joystick joystick = Joystick::port1;
    bool swap = false;

    // Sound dialog
    SoundMode soundmode = SoundMode::Auto;
    int Volume = 10;
    bool Scc = true;
    FmMode fmmode = FmMode::OFF;
    QString Onsitu = QStringLiteral("3");
    QString Stereo = QStringLiteral("0");
    QString ribabu = QStringLiteral("7");
    QString korasu = QStringLiteral("0");
    QString channels = QStringLiteral("3,2,1");

    // System dialog
    QString MSXModel = QStringLiteral("msx2+");
    QString VRAM = QStringLiteral("8");
    QString RAM = QStringLiteral("8");
    int cpuspeed = 105;
    QString Speed_val = QStringLiteral("105");
    QString serial_in = QStringLiteral("stdin");
    QString serial_out = QStringLiteral("stdout");
    QString ext;
    QString iperiod = QStringLiteral("7000");
    bool dos2 = false;
    /// openMSX only: the machine to emulate (empty for the C-BIOS machine of the MSX model and refresh
    /// rate) and an extension with a disk interface, added when a disk is set (empty for none).
    QString openmsxMachine;
    QString openmsxDiskExtension;

    /// The `debug` mask: bit0 = 1, bit1 = 2, bit2 = 4, bit3 = 8, bit4 = 16.
    int debugMask() const;

    bool operator==(const LaunchSettings &) const = default;
};

/// The six mapper types of `type1` and `type2`, in list order.
const QStringList &mapperTypes();
