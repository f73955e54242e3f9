/*
 * Picks the folder the launcher works in and keeps the user's chosen folder in QSettings. choose
 * only ranks the candidates handed to it and creates nothing, so the caller gathers them first and
 * calls prepareFolder when the choice is the fallback.
 */
#include "StartFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace startfolder {

namespace {
const QString folderKey = QStringLiteral("folder");

/// ~/.config/pinorun/pinorun.conf (under `XDG_CONFIG_HOME` when set).
std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("pinorun"),
                                       QStringLiteral("pinorun"));
}
} // namespace

Choice choose(const Inputs &inputs)
{
    // A relative argument is resolved against inputs.current: "msx" with "/home/u" gives
    // "/home/u/msx", while an absolute one keeps its root. Whether the folder exists is not
    // checked here.
    if (!inputs.argument.isEmpty())
        return {QDir(inputs.current).absoluteFilePath(inputs.argument), false};
    if (!inputs.desktop)
        return {inputs.current, false};
    if (!inputs.remembered.isEmpty() && QFileInfo(inputs.remembered).isDir())
        return {inputs.remembered, false};
    return {inputs.fallback, true};
}

QString fallbackFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pinorun");
}

QString rememberedFolder()
{
    return userSettings()->value(folderKey).toString();
}

void rememberFolder(const QString &folder)
{
    const std::unique_ptr<QSettings> settings = userSettings();
    settings->setValue(folderKey, folder);
    settings->sync();
}

bool prepareFolder(const QString &folder)
{
    return QDir().mkpath(folder) && QDir().mkpath(folder + QStringLiteral("/cfgs"));
}

} // namespace startfolder
