#pragma once

#include "core/LaunchSettings.h"
#include "platform/FileDialog.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

/// Helpers shared by the tests of the settings dialogs.
namespace dialogtest {

/// Shows a window and waits until it is the active window (focus events need an active window).
[[nodiscard]] bool showActive(QWidget *window);

/// Clicks a button where its indicator or caption begins (a check box takes clicks on its
/// indicator and caption only).
void click(QWidget *button);

/// Gives `first` the focus as a Tab would, then presses Tab `steps` times; the object names of the
/// focused controls, `first` included.
QStringList tabChain(QWidget *first, int steps);

/// The captioned controls of a window (labels, buttons, check boxes, radio buttons) whose caption the
/// font draws wider than the control, or that reach outside their parent; "name: caption" each.
QStringList cutCaptions(const QWidget *window);

/// The controls of a window whose font is not of the program's font family; "name: family" each.
QStringList foreignFonts(const QWidget *window);

/// The frame of the tests of a dialog with file dialogs. The dialog is made while a fresh temporary
/// folder is the current directory (the dialog takes it as its file dialogs' first folder); its file
/// dialogs are answered from `m_answers`, a cancel when none is left, and each request is kept in
/// `m_requests`.
class FileDialogFixture
{
protected:
    /// Makes the temporary folder current, runs `makeDialog`, returns to the former current directory
    /// and starts answering the file dialogs. For a test's `init()`.
    void setUpDialog(const std::function<void()> &makeDialog);
    /// Stops answering the file dialogs, runs `deleteDialog` and removes the temporary folder. For a
    /// test's `cleanup()`.
    void tearDownDialog(const std::function<void()> &deleteDialog);

    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<platform::FileDialog::Request> m_requests;
    QList<std::optional<QString>> m_answers;
};

/// `FileDialogFixture` for a dialog made on a settings record of the default values.
template <class Dialog> class DialogFixture : public FileDialogFixture
{
protected:
    void setUpDialog()
    {
        FileDialogFixture::setUpDialog([this] {
            m_settings = LaunchSettings();
            m_form = std::make_unique<Dialog>(m_settings);
        });
    }
    void tearDownDialog()
    {
        FileDialogFixture::tearDownDialog([this] { m_form.reset(); });
    }

    LaunchSettings m_settings;
    std::unique_ptr<Dialog> m_form;
};

} // namespace dialogtest
