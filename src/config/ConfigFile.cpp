#include "ConfigFile.h"

#include "ConfigList.h"
#include "core/SettingsTable.h"
#include "core/Sjis.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

namespace config {

namespace {

// The legacy lines 47 and 48 of openMSX's configurations, read by position until they are saved again
// as named entries.
constexpr int legacyMachineLine = lineCount + 1;
constexpr int legacyDiskInterfaceLine = lineCount + 2;

QByteArray lineBytes(const QString &text)
{
    return sjis::encode(text) + QByteArrayLiteral("\r\n");
}

/// The setting an entry line `NAME=value` after line 46 holds, with its value; nullptr for any other line.
const settings::Setting *entryOf(const QString &line, QString *value)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return nullptr;
    const settings::Setting *setting = settings::ofEntry(line.left(equals));
    if (setting)
        *value = line.mid(equals + 1);
    return setting;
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

    /// The next line; after the end, empty lines. `present` tells whether the data held the line.
    QByteArray next(bool *present = nullptr)
    {
        QByteArray line;
        bool any = false;
        while (!m_ended) {
            char c = 0;
            if (!m_device->getChar(&c) || c == '\x1a') {
                m_ended = true;
                break;
            }
            any = true;
            if (c == '\r') {
                char after = 0;
                if (m_device->peek(&after, 1) == 1 && after == '\n')
                    m_device->getChar(&after);
                break;
            }
            line.append(c);
        }
        if (present)
            *present = any;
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
    for (int line = 1; line <= lineCount; ++line)
        bytes += lineBytes(settings::ofLine(line)->writeLine(settings));
    // The settings after line 46 are named entries, written only when set, so a configuration without
    // them keeps its 46 lines; then the lines of the file that were no such entry, as they were.
    for (const settings::Setting &setting : settings::all()) {
        if (!setting.fileEntry)
            continue;
        const QString value = setting.writeLine(settings);
        if (!value.isEmpty())
            bytes += lineBytes(QLatin1String(setting.fileEntry) + QLatin1Char('=') + value);
    }
    for (const QByteArray &kept : settings.keptFileLines)
        bytes += kept + QByteArrayLiteral("\r\n");
    return bytes;
}

void readConfig(QIODevice *device, LaunchSettings &settings, const VariantSwitch &onVariant)
{
    LineSource source(device);
    for (int line = 1; line <= lineCount; ++line) {
        const settings::Setting *setting = settings::ofLine(line);
        setting->readLine(settings, sjis::decode(source.next()));
        if (line == 1 && onVariant)
            onVariant(settings.variant);
    }

    // An entry the file does not hold is not set.
    for (const settings::Setting &setting : settings::all()) {
        if (setting.fileEntry)
            setting.readLine(settings, QString());
    }
    QList<QByteArray> after;
    for (;;) {
        bool present = false;
        const QByteArray bytes = source.next(&present);
        if (!present)
            break;
        after << bytes;
    }
    // An openMSX configuration of the earlier form holds no entry: its machine and disk interface are
    // lines 47 and 48 as they are.
    bool anyEntry = false;
    for (const QByteArray &bytes : after) {
        QString value;
        anyEntry = anyEntry || entryOf(sjis::decode(bytes), &value);
    }
    const bool earlierForm = !anyEntry && settings.variant == Variant::OpenMsx;
    settings.keptFileLines.clear();
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QString text = sjis::decode(after.at(i));
        const int line = lineCount + 1 + static_cast<int>(i);
        QString value;
        if (const settings::Setting *setting = entryOf(text, &value))
            setting->readLine(settings, value);
        else if (earlierForm && line == legacyMachineLine)
            settings.openmsxMachine = text;
        else if (earlierForm && line == legacyDiskInterfaceLine)
            settings.openmsxDiskExtension = text;
        else
            settings.keptFileLines << after.at(i);
    }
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
    // A read-only configuration stays as it is, as when it was written in place.
    const QFileInfo existing(configPath(name));
    if (existing.exists() && !existing.isWritable())
        return false;
    // A new file beside the old one, renamed over it once it is whole: a failed save leaves the old
    // file as it was.
    QSaveFile file(configPath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = writeConfig(settings);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
