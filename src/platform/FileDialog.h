#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

/// The launcher's open and save file dialogs, with a seam for tests: a handler installed by a test
/// answers instead of the dialog (a file name, or no value for a cancel).
namespace FileDialog {

/// `Folder` chooses an existing folder (no filter).
enum class Kind { Open, Save, Folder };

struct Request
{
    Kind kind = Kind::Open;
    QString title;
    QString initialFolder;
    QString fileName; ///< the name proposed in the dialog
    QString filter;   ///< in the "caption|pattern|caption|pattern" form
    int filterIndex = 0;
};

/// Shows the dialog; the chosen file's full path, or no value when the user cancelled.
std::optional<QString> run(QWidget *parent, const Request &request);

/// Converts "Disk(*.DSK)|*.DSK|All(*.*)|*.*" into Qt's ";;"-separated name filters: each caption,
/// then its patterns in either letter case ("*.*" as "*") in a last group of parentheses, which the
/// dialog does not show.
QString toQtFilter(const QString &filter);

using Handler = std::function<std::optional<QString>(const Request &)>;
void setHandler(Handler handler);

/// Answers, in place of a dialog, every request made while no handler is installed (a test program's
/// guard that fails the test opening a dialog it did not expect). Unaffected by `setHandler`.
void setFallbackHandler(Handler handler);

} // namespace FileDialog
} // namespace platform
