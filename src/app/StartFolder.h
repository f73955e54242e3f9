#pragma once

#include <QString>

/// Where the launcher finds its emulators, `cfgs/` and the history files: the folder it makes current
/// before the main window captures `startdir`.
namespace startfolder {

/// What decides the folder.
struct Inputs
{
    QString argument;     ///< `--folder DIR`; empty when not given
    bool desktop = false; ///< started from the desktop entry (`--desktop`)
    QString remembered;   ///< the folder chosen in the window last time; empty when none
    QString current;      ///< the current folder at start
    QString fallback;     ///< the user's own folder, `~/.local/share/pinorun`
};

/// The folder to use, and whether it is the user's own folder (made with `cfgs/` on first use).
struct Choice
{
    QString folder;
    bool isFallback = false;
};

/// `--folder` wins; started from a terminal, the current folder; from the desktop entry the remembered
/// folder while it still exists, else the user's own folder.
Choice choose(const Inputs &inputs);

/// `~/.local/share/pinorun` (under `XDG_DATA_HOME` when set).
QString fallbackFolder();

/// The folder chosen in the window last time, from the user's settings under `~/.config`; empty when none.
QString rememberedFolder();
/// Remembers a folder chosen in the window for the next start from the desktop entry.
void rememberFolder(const QString &folder);

/// Makes `folder` with its `cfgs/` when missing; false when it could not be made.
bool prepareFolder(const QString &folder);

} // namespace startfolder
