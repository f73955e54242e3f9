// The emulator variant switch of the main window.
#include "Unit1.h"

#include "core/VariantTable.h"
#include "dialogs/Sys.h"
#include "dialogs/View.h"
#include "dialogs/media.h"
#include "dialogs/other.h"
#include "dialogs/sound.h"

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
    for (SettingsDialog *dialog : {static_cast<SettingsDialog *>(Form2), static_cast<SettingsDialog *>(Form3),
                                   static_cast<SettingsDialog *>(Form4), static_cast<SettingsDialog *>(Form5),
                                   static_cast<SettingsDialog *>(Form6)}) {
        if (dialog)
            dialog->applyVariant(variant);
    }
    m_settings.painter = variants::painterFor(variant);
    if (Form4)
        Form4->loadFromSettings();
}
