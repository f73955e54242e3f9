#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

/// The families the windows are drawn with, in order of preference: "ＭＳ Ｐゴシック" (the font the layouts
/// were designed in), then Japanese sans-serif faces with similar metrics.
QStringList formFamilies();

/// The family the windows use: the first of `formFamilies` that the font database really has (never a
/// look-alike the platform substitutes for a missing name), or the one set by `setFormFamily`. Empty when
/// none is installed; the platform's own Japanese fallback is used then.
QString formFamily();

/// Draws every window made from now on with `family` instead of the chosen one (an empty family restores
/// the choice). For checking the layouts with several fonts.
void setFormFamily(const QString &family);

/// The program's font at a pixel height, in `formFamily`.
QFont formFont(int pixelHeight);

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
