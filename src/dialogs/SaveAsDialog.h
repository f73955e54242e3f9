#pragma once

#include "FormWindow.h"

#include <functional>

class QLineEdit;
class QPushButton;

/// The save-as dialog `form7`: a configuration name and two buttons. It is shown without modality
/// while the main window is disabled; every way of leaving it hides it, and `closed()` then tells the
/// main window to enable itself again.
class SaveAsDialog : public FormWindow
{
    Q_OBJECT
public:
    /// What saving asks of the main window.
    struct Host
    {
        /// Writes the current settings under a name (the main window's `saveConfiguration`, which reports a
        /// failure itself); whether the file was written.
        std::function<bool(const QString &name)> saveConfiguration;
        /// Appends a name at the end of the configuration list.
        std::function<void(const QString &name)> addConfigName;
        /// Selects the saved name in the configuration list, so that overwriting acts on it.
        std::function<void(const QString &name)> selectConfigName;
    };

    SaveAsDialog();

    void setHost(Host host) { m_host = std::move(host); }

    /// Saves under the name typed in `nameField`: a new name joins the end of the list, an existing file
    /// is overwritten only after the user agrees, and the saved name is selected in the list. An empty
    /// name does nothing and keeps the dialog open; so does a save that could not write its file (the
    /// name joins no list, and stays in `nameField` to be mended).
    void saveUnderTypedName();

    QLineEdit *nameField = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;

public slots:
    void saveButtonClicked();
    void nameFieldReturnPressed();
    void cancelButtonClicked();

protected:
    /// The name takes the focus whenever the dialog opens, also after it was left with キャンセル.
    void showEvent(QShowEvent *event) override;

private:
    Host m_host;
};
