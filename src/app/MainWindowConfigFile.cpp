// Writing and reading a named configuration.
#include "MainWindow.h"

#include "config/ConfigFile.h"
#include "config/ConfigList.h"
#include "dialogs/SettingsDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QListWidget>

bool MainWindow::saveConfiguration(const QString &name)
{
    setWindowTitle(name);
    const config::SaveOutcome outcome = config::saveNamedConfig(name, m_settings);
    if (!outcome.written) {
        // Shown over the window the save was asked from (the save-as dialog, or this one).
        QWidget *active = QApplication::activeWindow();
        QWidget *owner = active && active->isEnabled() ? active : this;
        namespace box = platform::MessageBox;
        box::show(owner, QApplication::applicationDisplayName(),
                  QStringLiteral("設定「%1」を保存できませんでした。\n%2").arg(name, outcome.reason), box::Icon::Error,
                  {box::Button::Ok});
    }
    markConfigItems(name);
    return outcome.written;
}

void MainWindow::loadConfiguration()
{
    const QList<QListWidgetItem *> selected = configList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString name = selected.first()->text();
    setWindowTitle(name);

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

    for (SettingsDialog *dialog : settingsDialogs()) {
        if (dialog)
            dialog->loadFromSettings();
    }
}

void MainWindow::loadedVariant(Variant variant)
{
    selectVariant(variant);
    if (variant == Variant::AT)
        switchToFmsxAt();
    else if (variant == Variant::OpenMsx)
        switchToOpenMsx();
    else
        switchToFmsxDos();
}
