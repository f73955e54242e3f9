#pragma once

#include "archive/LongOperation.h"

#include <cstdint>

class QWidget;

/// Every extraction and write-back of the archive layer runs on a thread of its own while `owner` lives.
/// One that lasts longer than half a second shows the window `archiveProgress` above `owner`: the archive's
/// name, what is being done, and the bytes done out of the total where the work tells them (a busy bar where
/// it tells only the total). The windows keep being drawn and served until it is done; user input waits.
/// What the work shows meanwhile (the archive layer's messages) appears on this thread.
void showArchiveProgress(QWidget *owner);

/// Runs one long operation as showArchiveProgress has every one run; on another thread than the
/// application's, the work runs in place.
void runShowingProgress(QWidget *owner, const archive::LongOperation &operation, const archive::LongWork &work);

/// A size as the progress window shows it: "512 B", "1.5 KB", "12.3 MB", "1.2 GB".
QString byteSizeText(uint64_t bytes);
