// The emulator variant switch of the main window.
#include "Unit1.h"

#include "core/VariantTable.h"
#include "dialogs/other.h"
#include "dialogs/SettingsDialog.h"

void TForm1::dosch()
{
    switchVariant(Variant::Dos);
}

void TForm1::atch()
{
    switchVariant(Variant::AT);
}

void TForm1::switchVariant(Variant variant)
{
    // Media, view, other, sound, system.
    for (SettingsDialog *dialog : settingsDialogs()) {
        if (dialog)
            dialog->applyVariant(variant);
    }
    m_settings.painter = variants::painterFor(variant);
    if (Form4)
        Form4->loadFromSettings();
}
