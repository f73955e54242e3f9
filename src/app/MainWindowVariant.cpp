// The emulator variant switch of the main window.
#include "MainWindow.h"

#include "core/VariantTable.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SettingsDialog.h"

void MainWindow::switchToFmsxDos()
{
    switchVariant(Variant::Dos);
}

void MainWindow::switchToFmsxAt()
{
    switchVariant(Variant::AT);
}

void MainWindow::switchToOpenMsx()
{
    switchVariant(Variant::OpenMsx);
}

// The three menu switches all end here. Entries of `settingsDialogs()` can be null, hence the test
// inside the loop.
void MainWindow::switchVariant(Variant variant)
{
    m_switchedTo = variant;
    // Media, view, other, sound, system.
    for (SettingsDialog *dialog : settingsDialogs()) {
        if (dialog)
            dialog->applyVariant(variant);
    }
    // Set before `otherDialog` reloads from the settings, so that the reload comes after the new
    // value.
    m_settings.painterRom = variants::painterFor(variant);
    if (otherDialog)
        otherDialog->loadFromSettings();
}
