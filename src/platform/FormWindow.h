#pragma once

#include <QFont>
#include <QWidget>

namespace platform {

/// The program's font "ＭＳ Ｐゴシック" at a pixel height, with Japanese sans-serif fallbacks for
/// systems that lack it.
QFont formFont(int pixelHeight);

/// Moves a top-level window to the centre of its screen (works with or without a window manager).
void centreOnScreen(QWidget *window);

/// Keeps `window` above `owner` (its transient parent, which the window manager keeps it above and
/// raises it with), without making it a child of `owner`: disabling `owner` leaves `window` usable,
/// and `window` still opens where it places itself.
void keepAbove(QWidget *window, QWidget *owner);

/// Lets Enter press whichever push button of the window has the focus, as Space does. No button
/// becomes the window's default: Enter elsewhere is the focused control's own.
void pressOnEnter(QWidget *window);

/// A top-level window of the program: a fixed client size, the program's font, a single border with
/// system menu, close and minimize boxes (no maximize box), centred on the screen when first shown.
/// Enter presses the focused push button.
/// Closing only hides it; `closed()` tells the main window so it can enable itself again. While the
/// window is disabled it ignores a request to close.
class FormWindow : public QWidget
{
    Q_OBJECT
public:
    FormWindow(const QString &objectName, const QString &caption, int clientWidth, int clientHeight,
               QWidget *parent = nullptr);

    /// Whether the window centres itself on its screen when first shown (default: yes).
    void setCentredOnShow(bool centred) { m_centreOnShow = centred; }

signals:
    /// The window was closed (hidden) by the user or the program.
    void closed();

protected:
    /// Runs on every close, before `closed()` is emitted.
    virtual void FormClose() {}
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_centreOnShow = true; ///< centred at the next show, then cleared
};

} // namespace platform
