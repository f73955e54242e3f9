#pragma once

#include <QString>

class QWidget;

namespace platform {

/// Opens the help file at its contents: a help window of the program's own that shows the help text
/// kept in the program's resources under ":/help/<file name>.html" (for "Pinorun.hlp":
/// ":/help/Pinorun.html"). The window is created on first use and reused.
QWidget *showHelpContents(const QString &helpFile);

} // namespace platform
