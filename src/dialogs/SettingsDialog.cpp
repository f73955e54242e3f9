#include "SettingsDialog.h"

#include "core/VariantTable.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

SettingsDialog::SettingsDialog(TLaunchSettings &settings, const QString &objectName, const QString &caption,
                               int clientWidth, int clientHeight)
    : platform::FormWindow(objectName, caption, clientWidth, clientHeight)
    , m_settings(settings)
{
}

void SettingsDialog::applyVariant(Variant variant)
{
    for (const variants::ControlState &state : variants::controlsFor(objectName(), variant)) {
        const QList<QWidget *> controls = findChildren<QWidget *>(state.control);
        for (QWidget *control : controls) {
            if (state.enabled)
                control->setEnabled(*state.enabled);
            if (!state.caption)
                continue;
            if (auto *button = qobject_cast<QAbstractButton *>(control))
                button->setText(*state.caption);
            else if (auto *label = qobject_cast<QLabel *>(control))
                label->setText(*state.caption);
            else if (auto *box = qobject_cast<QGroupBox *>(control))
                box->setTitle(*state.caption);
        }
    }
}
