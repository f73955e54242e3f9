#pragma once

#include <QString>

#include <cstdint>
#include <functional>

/// Extractions and write-backs that may take a while. This layer has no windows: the window layers install a
/// runner that carries such work out on a thread of its own and shows how far it has come; without one the
/// work runs in place. The work itself touches no window; what it must show goes through onApplicationThread.
namespace archive {

/// What a long operation does to its archive.
struct LongOperation
{
    enum class Kind {
        Extraction,
        WriteBack,
    };
    QString archivePath;
    Kind kind = Kind::Extraction;
    /// The bytes the whole operation comes to; 0 while unknown. The work may tell it later.
    uint64_t totalBytes = 0;
};

/// Bytes done that the work does not know (it tells only the total).
inline constexpr uint64_t unknownBytes = UINT64_MAX;

/// How far the work has come: the bytes done (or unknownBytes) and the total (0: still unknown). Called on the
/// working thread, as often as the work likes.
using ProgressReport = std::function<void(uint64_t done, uint64_t total)>;
using LongWork = std::function<void(const ProgressReport &report)>;
/// Runs the work to its end before it returns, passing it a report of its own.
using LongOperationRunner = std::function<void(const LongOperation &operation, const LongWork &work)>;

/// Installs the runner of every long operation; an empty one runs the work in place.
void setLongOperationRunner(LongOperationRunner runner);

/// Runs `work` with the installed runner, or in place with a report that goes nowhere.
void runLongOperation(const LongOperation &operation, const LongWork &work);

/// Test seam: called on the working thread with each report, after the runner got it. A test holds the work
/// there to make it last as long as it needs.
void setProgressObserver(ProgressReport observer);

/// Runs `call` on the application's thread and returns when it is done: for work on another thread that must
/// show something. On the application's thread (or without an application) it is called at once. The
/// application's thread serves the call in its event loop or in serveApplicationThreadCalls.
void onApplicationThread(const std::function<void()> &call);

/// Serves the calls other threads wait for in onApplicationThread; for a runner that waits for its work
/// without an event loop.
void serveApplicationThreadCalls();

} // namespace archive
