/*
 * Asks for a configuration name and has the settings saved under it. The save button and Enter in
 * the name field meet in one routine, which settles overwriting first, then saves, then updates
 * the list of names and closes. Writing and list keeping are left to the callbacks in the host, so
 * setHost() has to supply them before a save can succeed.
 */
#include "SaveAsDialog.h"

#include "config/ConfigFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

SaveAsDialog::SaveAsDialog()
    : FormWindow(QStringLiteral("form7"), QStringLiteral("設定を名前を付けて保存する。"), 455, 42)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    nameField = new QLineEdit(this);
    nameField->setObjectName(QStringLiteral("cfgName"));
    nameField->setAccessibleName(QStringLiteral("cfgName"));
    nameField->setGeometry(8, 8, 281, 27);
    nameField->setFont(formFont(19));

    // Neither button is a default button: Enter in the name saves, and Esc does nothing. Enter on a
    // focused button presses it, as in every window of the program.
    saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setGeometry(296, 8, 65, 25);
    saveButton->setAutoDefault(false);
    saveButton->setDefault(false);

    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setGeometry(376, 8, 65, 25);
    cancelButton->setAutoDefault(false);
    cancelButton->setDefault(false);

    connect(saveButton, &QPushButton::clicked, this, &SaveAsDialog::saveButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &SaveAsDialog::cancelButtonClicked);
    connect(nameField, &QLineEdit::returnPressed, this, &SaveAsDialog::nameFieldReturnPressed);
}

void SaveAsDialog::showEvent(QShowEvent *event)
{
    // Qt remembers this as the window's focus widget until the window becomes active.
    nameField->setFocus(Qt::OtherFocusReason);
    FormWindow::showEvent(event);
}

void SaveAsDialog::saveButtonClicked()
{
    saveUnderTypedName();
}

void SaveAsDialog::nameFieldReturnPressed()
{
    saveUnderTypedName();
}

void SaveAsDialog::cancelButtonClicked()
{
    close();
}

void SaveAsDialog::saveUnderTypedName()
{
    const QString name = nameField->text();
    if (name.isEmpty())
        return;

    // The name is checked before a path is built from it. One that fails the check counts as not
    // existing and goes on to saveConfiguration without the overwrite question.
    const bool exists = config::isConfigFileName(name) && platform::fileExists(config::configPath(name));
    if (exists) {
        namespace box = platform::MessageBox;
        const box::Button answer = box::show(this, QApplication::applicationDisplayName(),
                                             QStringLiteral("同じファイルが存在します。上書きしますか。"),
                                             box::Icon::Question, {box::Button::Yes, box::Button::Cancel});
        // Declining ends the whole dialog, unlike a failed save, which keeps it open.
        if (answer != box::Button::Yes) {
            close();
            return;
        }
    }

    // A host without this callback is treated like a failed save.
    if (!m_host.saveConfiguration || !m_host.saveConfiguration(name)) {
        // Nothing was written: no name joins the list, and the user may mend the name.
        nameField->selectAll();
        nameField->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Relies on the check made before saving, as by now the file exists in either case.
    // Overwriting a listed name therefore adds no second entry.
    if (!exists && m_host.addConfigName)
        m_host.addConfigName(name);
    // Comes after the adding, so that a new name is already in the list when it is to be selected.
    if (m_host.selectConfigName)
        m_host.selectConfigName(name);
    close();
}
