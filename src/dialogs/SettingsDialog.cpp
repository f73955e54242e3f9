#include "SettingsDialog.h"

SettingsDialog::SettingsDialog(TLaunchSettings &settings, const QString &objectName, const QString &caption,
                               int clientWidth, int clientHeight)
    : platform::FormWindow(objectName, caption, clientWidth, clientHeight)
    , m_settings(settings)
{
}

void SettingsDialog::applyVariant(Variant variant)
{
    Q_UNUSED(variant);
}
