// The launch button's work: one launch session, run with the main window as its host.
#include "MainWindow.h"

#include "archive/ArchiveLibrary.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "launch/LaunchSession.h"
#include "launch/RunnerChoice.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "RecoveryQuestion.h"

#include <QListWidget>
#include <QMenuBar>
#include <QPointer>

#include <memory>

namespace {

/// The main window as a launch sees it: plain message boxes, the window's enabled state, the keyboard.
class WindowHost final : public launch::LaunchHost
{
public:
    explicit WindowHost(MainWindow &window)
        : m_window(window)
    {
    }

    void showMessage(const QString &text) override { platform::MessageBox::plain(text); }
    void showProblem(const QString &text) override
    {
        platform::MessageBox::plain(text, platform::MessageBox::Icon::Error);
    }
    void showWarning(const QString &text) override
    {
        platform::MessageBox::plain(text, platform::MessageBox::Icon::Warning);
    }
    void setMainWindowEnabled(bool enabled) override
    {
        m_window.setMediaOnly(false);
        m_window.setEnabled(enabled);
    }
    void runningMediaChanged() override { m_window.followRunningMedia(); }
    QString configurationName() const override { return m_configuration; }
    QString m_configuration;
    bool controlKeyHeld() const override { return platform::controlKeyHeld(); }
    void recoverPending(const std::vector<archive::Journal> &journals) override
    {
        recoverLeftOvers(&m_window, journals,
                         [this](const QString &command) { return archive::runCommand(&m_window, command); });
    }

private:
    MainWindow &m_window;
};

} // namespace

void MainWindow::launch()
{
    // The wait for the emulator serves the event loop; no second launch may begin inside it.
    if (m_launching)
        return;
    m_launching = true;
    // Disabling the window for the run takes the focus away; it comes back to the same control.
    const QPointer<QWidget> focused = focusWidget();

    WindowHost host(*this);
    // The configuration the settings came from, as far as the window knows: the one selected in the list.
    if (const QListWidgetItem *item = configList->currentItem(); item && item->isSelected())
        host.m_configuration = item->text();
    const Variant variant = selectedVariant();
    const std::unique_ptr<launch::EmulatorRunner> runner = launch::runnerFor(variant, m_startdir);
    launch::LaunchSession session(host, *runner, m_settings, variant, m_startdir, m_tempdir,
                                  [this](const QString &command) { return archive::runCommand(this, command); });
    m_session = &session;
    const bool staged = session.run();
    m_session = nullptr;

    m_launching = false;
    // An abandoned launch never disabled the window: the focus is where it was.
    if (!staged)
        return;
    // The focus comes back with the window: no control counts as entered by the user.
    if (focused && isEnabled() && !focused->hasFocus())
        focused->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::setMediaOnly(bool mediaOnly)
{
    if (mediaOnly)
        setEnabled(true);
    centralWidget()->setEnabled(!mediaOnly);
    for (QAction *action : menuBar()->actions())
        action->setEnabled(!mediaOnly || action == mediaMenuItem);
}

void MainWindow::followRunningMedia()
{
    const bool changeable = m_session && m_session->mediaChangeable();
    if (changeable == m_mediaDuringRun) {
        if (changeable && mediaDialog && mediaDialog->followsRun())
            mediaDialog->showRunningDrives();
        return;
    }
    m_mediaDuringRun = changeable;
    if (changeable) {
        if (!mediaDialog || !mediaDialog->isVisible())
            setMediaOnly(true);
        if (mediaDialog)
            mediaDialog->followRun(m_session);
        return;
    }
    // The emulator has ended: what is left of the launch runs with the window disabled whole. A member
    // chooser open for a drive has nothing left to choose for.
    if (memberChooser && memberChooser->isVisible())
        memberChooser->close();
    if (mediaDialog) {
        if (mediaDialog->isVisible())
            mediaDialog->close();
        mediaDialog->followRun(nullptr);
    }
    setMediaOnly(false);
    setEnabled(false);
}
