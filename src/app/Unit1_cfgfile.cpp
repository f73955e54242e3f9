// Writing and reading a named configuration.
#include "Unit1.h"

#include "config/ConfigFile.h"
#include "dialogs/SettingsDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QListWidget>

void TForm1::savecfg(const QString &name)
{
    setWindowTitle(name);
    config::saveConfig(name, m_settings);
}

void TForm1::loadcfg()
{
    const QList<QListWidgetItem *> selected = cfgs->selectedItems();
    // Without a selection the title, the settings and the dialogs all stay as they are.
    if (selected.isEmpty())
        return;
    const QString name = selected.first()->text();
    setWindowTitle(name);

    // The callback passes the configuration's variant to loadedVariant, which moves the selection
    // and the variant-dependent state along with m_settings.
    const auto result = config::loadConfig(name, m_settings, [this](Variant variant) { loadedVariant(variant); });
    if (result == config::LoadResult::Missing) {
        namespace box = platform::MessageBox;
        box::show(this, QApplication::applicationDisplayName(), QStringLiteral("ファイルがありません。"),
                  box::Icon::Question, {box::Button::Yes});
        // Closing the main window ends the program once the command that asked for the load is done.
        close();
        requestEnd();
        return;
    }

    // The dialogs hold their own view of m_settings, so those that exist are refilled after a
    // load; an entry may be null.
    for (SettingsDialog *dialog : settingsDialogs()) {
        if (dialog)
            dialog->loadFromSettings();
    }
}

void TForm1::loadedVariant(Variant variant)
{
    selectVariant(variant);
    // Every variant other than AT takes the dosch path, so switchVariant then receives
    // Variant::Dos.
    if (variant == Variant::AT)
        atch();
    else
        dosch();
}
