#include "SettingsDialog.h"

#include "core/VariantTable.h"
#include "FormLayout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

SettingsDialog::SettingsDialog(LaunchSettings &settings, const QString &objectName, const QString &caption,
                               int clientWidth, int clientHeight)
    : FormWindow(objectName, caption, clientWidth, clientHeight)
    , m_settings(settings)
{
}

void SettingsDialog::applyVariant(Variant variant)
{
    m_variant = variant;
    // The controls openMSX's rules set come back first; the table then says what the emulator uses.
    for (const openmsx::ControlRef &ref : openmsx::ruledControls()) {
        if (objectName() != QLatin1String(ref.form))
            continue;
        for (QWidget *control : findChildren<QWidget *>(QLatin1String(ref.control))) {
            control->setEnabled(true);
            control->setToolTip(QString());
        }
    }
    for (const variants::ControlState &state : variants::controlsFor(objectName(), variant)) {
        const QList<QWidget *> controls = findChildren<QWidget *>(state.control);
        for (QWidget *control : controls) {
            if (state.enabled)
                control->setEnabled(*state.enabled);
            if (state.toolTip)
                control->setToolTip(*state.toolTip);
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
    applyOpenMsxRules();
}

void SettingsDialog::applyOpenMsxRules()
{
    if (m_variant != Variant::OpenMsx)
        return;
    for (const openmsx::ControlRule &rule : openmsx::rulesFor(m_settings)) {
        if (objectName() != QLatin1String(rule.form))
            continue;
        for (QWidget *control : findChildren<QWidget *>(QLatin1String(rule.control))) {
            control->setEnabled(rule.enabled);
            control->setToolTip(rule.toolTip);
        }
    }
}

void SettingsDialog::setUpControls()
{
    formlayout::applyFrameStyle(this);
    buildControls();
    formlayout::applyDialogFont(this, font());
    for (QComboBox *box : findChildren<QComboBox *>()) {
        // The drop-down list is a window of its own.
        box->view()->setFont(font());
        formlayout::applyDialogFont(box->view(), font());
    }
    bindControls();
    loadFromSettings();
    formlayout::keepRadioTabStops(this);
    formlayout::fitCaptions(this);
    arrangeFittedControls();
}

void SettingsDialog::setTabStops(const QList<QWidget *> &order)
{
    m_tabStops = order;
    formlayout::chainTabOrder(order);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Settings of other dialogs may have changed since the variant switch.
    applyOpenMsxRules();
    formlayout::fitCaptions(this);
    arrangeFittedControls();
    if (!focusWidget())
        formlayout::focusFirstStop(m_tabStops);
    FormWindow::showEvent(event);
}
