#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

/// The launcher's message boxes. Every box goes through here, so that a test can answer it in
/// advance instead of waiting on a modal window.
namespace MessageBox {

enum class Icon { None, Question, Error, Information, Warning };
enum class Button { Ok, Yes, No, Cancel };

struct Shown
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
    QList<Button> buttons;
    QStringList labels; ///< the buttons' captions, in the order of `buttons`, for a box that names its own
};

/// Shows a modal box and returns the button pressed (Escape or the close box count as Cancel when
/// there is one, else as the only button).
Button show(QWidget *parent, const QString &caption, const QString &text, Icon icon, const QList<Button> &buttons);

/// A box whose buttons bear captions of its own (`labels`, one for each of `buttons`, shown in that
/// order, the first the default). Escape or the close box count as Cancel when there is one, else as the
/// first button.
Button show(QWidget *parent, const QString &caption, const QString &text, Icon icon, const QList<Button> &buttons,
            const QStringList &labels);

/// A plain box: the application's title as caption, no icon, one OK button.
void plain(const QString &text);
/// The same with the icon of the message's kind (an error, a warning).
void plain(const QString &text, Icon icon);

/// Test seam: while a handler is installed no window is shown; the handler gets each box and
/// returns the button to press.
using Handler = std::function<Button(const Shown &)>;
void setHandler(Handler handler);

/// Test seam: answers, in place of a window, every box shown while no handler is installed (a test
/// program's guard that fails the test showing a box it did not expect). Unaffected by `setHandler`.
void setFallbackHandler(Handler handler);

} // namespace MessageBox
} // namespace platform
