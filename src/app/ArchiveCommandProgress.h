#pragma once

#include <QString>

class QWidget;

/// Runs a command of the archive library (an extraction "e ..." or a write-back "f ...") on a thread of its
/// own. One that lasts longer than half a second shows a window naming the archive with a busy bar (the
/// library reports no progress of its own), and the windows keep being drawn and served until it is done;
/// user input waits. A library that cannot be loaded is reported as `archive::runCommand` reports it. Returns the
/// library's result.
int runArchiveCommandShowingProgress(QWidget *owner, const QString &command);
