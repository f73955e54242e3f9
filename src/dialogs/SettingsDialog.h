#pragma once

#include "core/TLaunchSettings.h"
#include "platform/FormWindow.h"

/// The common shape of the five settings dialogs (media, view, other, sound, system): a fixed window
/// holding a part of the one settings record. A change made in the dialog goes into the record at
/// once; `loadFromSettings` shows the record's values without running any handler a user's change
/// would run. Closing the dialog hides it and emits `closed()`, on which the main window enables itself.
class SettingsDialog : public platform::FormWindow
{
    Q_OBJECT
public:
    SettingsDialog(TLaunchSettings &settings, const QString &objectName, const QString &caption, int clientWidth,
                   int clientHeight);

    TLaunchSettings &settings() { return m_settings; }

    /// Shows the values of the record in the controls, with their signals blocked.
    virtual void loadFromSettings() {}

    /// Enables, disables and relabels this dialog's controls for an emulator, as the variant table
    /// says. Values are left alone (the main window sets `painter` itself).
    void applyVariant(Variant variant);

protected:
    TLaunchSettings &m_settings;
};
