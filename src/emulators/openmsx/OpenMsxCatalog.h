#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// The machines and extensions the installed openMSX has, and which of them start with the system ROMs
/// the user has: asked of openMSX itself in the background, kept in the user's cache folder per openMSX
/// program and per state of its share folders.
namespace openmsx {

/// One machine or extension as openMSX describes it.
struct Hardware
{
    QString name; ///< what `-machine` or `-ext` takes
    QString manufacturer;
    QString code; ///< the model
    QString type; ///< openMSX's type: "MSX", "MSX2", "MSX2+", "MSXturboR", "external disk interface" ...
    QString description;
    bool diskDrive = false; ///< its description has a disk controller with drives
    bool usable = false;    ///< openMSX starts it with the ROMs present
    /// Why it does not start: the ROM file openMSX names as missing, else openMSX's own line.
    QString missing;

    bool operator==(const Hardware &) const = default;
};

/// What openMSX has, machines and extensions in openMSX's order.
struct Catalog
{
    QList<Hardware> machines;
    QList<Hardware> extensions;

    const Hardware *machine(const QString &name) const;
    const Hardware *extension(const QString &name) const;
    /// The usable extensions with a disk drive, in order.
    QList<Hardware> diskInterfaces() const;

    /// The cache file's text: `key` on its first line, then one line per entry.
    QByteArray toText(const QString &key) const;
    /// A catalog from a cache file's text made with the same key; nothing for another key or a damaged
    /// text.
    static std::optional<Catalog> fromText(const QByteArray &text, const QString &key);

    bool operator==(const Catalog &) const = default;
};

/// A machine's type the way a user knows it: "MSX1", "MSX2", "MSX2+", "turbo R"; other types as they are.
QString typeLabel(const QString &openMsxType);

/// How a machine is shown in a list: manufacturer, model and type, marked when it has a disk drive.
QString machineLabel(const Hardware &machine);

/// The ROM file that openMSX's `Fatal error:` line names as missing; empty when it names none.
QString missingRomFile(const QString &fatalLine);

/// What the cache is valid for: the openMSX program (path, size, time) and the files in its share
/// folders' machines, extensions and systemroms folders (names, sizes, times).
QString cacheKey(const QString &program);

/// The cache file: `pinorun/openmsx-catalog` in `$XDG_CACHE_HOME`, else in `~/.cache`.
QString cacheFile();

/// Asks openMSX what it has, without blocking: `openmsx_info` for the list and the descriptions, then
/// `-testconfig` for every machine and for every extension with a disk drive, several at a time. A
/// cache made for the same key is taken instead, and a new one written at the end.
class Discovery : public QObject
{
    Q_OBJECT
public:
    /// The one discovery of the program.
    static Discovery &instance();

    explicit Discovery(QObject *parent = nullptr);
    ~Discovery() override;

    /// Starts asking `program`; returns at once. A discovery under way or done is left alone.
    void start(const QString &program);
    bool isStarted() const;
    bool isReady() const;
    /// True when the catalog came from the cache file.
    bool fromCache() const;
    /// What openMSX has; empty until ready.
    const Catalog &catalog() const;

signals:
    /// The catalog is complete (also when openMSX could not be asked: then it is empty).
    void ready();

private:
    struct State;
    void listed(int exitCode);
    void startTests();
    void startNextTest();
    void tested(int index, bool isMachine, int exitCode, const QByteArray &standardError);
    void finishDiscovery();

    std::unique_ptr<State> m_state;
};

/// Starts the program's discovery when openMSX is installed (see findProgram).
void startDiscovery();

/// Whether a machine the user named cannot start: the message to show before a launch (it names the
/// missing ROM file), or empty. Asks the discovery when it is ready, else openMSX itself (`-testconfig`,
/// a tenth of a second). C-BIOS machines and names openMSX does not know are left to openMSX.
QString unusableMachineMessage(const QString &program, const QString &machine);

} // namespace openmsx
