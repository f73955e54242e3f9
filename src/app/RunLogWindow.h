#pragma once

#include <QString>

class QWidget;

/// Opens the user's run log in a plain read-only text window (`runlog_view`, made on first use and
/// reused, its text read anew each time); without a log a message box says that there is none yet.
/// Returns the window, or null when there was no log.
QWidget *showRunLog(QWidget *parent, const QString &path);
