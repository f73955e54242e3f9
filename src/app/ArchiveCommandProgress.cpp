#include "ArchiveCommandProgress.h"

#include "archive/ArchiveLibrary.h"
#include "platform/DynamicLibrary.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

constexpr int showAfterMs = 500;

/// The archive a command names: its first quoted argument.
QString archiveOf(const QString &command)
{
    const qsizetype open = command.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : command.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? QString() : command.mid(open + 1, close - open - 1);
}

} // namespace

int runArchiveCommandShowingProgress(QWidget *owner, const QString &command)
{
    // Without the library the command fails at once and says so, from this thread.
    platform::DynamicLibrary probe;
    if (!probe.load(QStringLiteral("UNLHA32.DLL")))
        return archive::runCommand(owner, command);

    std::atomic<int> result{-1};
    void *const handle = owner;
    std::unique_ptr<QThread> worker(
        QThread::create([&result, handle, command] { result = archive::runCommand(handle, command); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);

    QProgressDialog progress(owner);
    progress.setObjectName(QStringLiteral("archiveProgress"));
    progress.setWindowTitle(QStringLiteral("Pinorun"));
    const QString name = QFileInfo(archiveOf(command)).fileName();
    progress.setLabelText(command.startsWith(QLatin1Char('f'))
                              ? QStringLiteral("「%1」に書き戻しています…").arg(name)
                              : QStringLiteral("「%1」から取り出しています…").arg(name));
    progress.setCancelButton(nullptr);
    progress.setRange(0, 0); // a busy bar: the library tells no bytes done
    progress.setMinimumDuration(0);
    progress.reset();
    progress.hide();

    worker->start();
    // A short command is waited for as any other call: nothing else runs meanwhile. A longer one shows the
    // window and serves the events (but no user input) until it is done.
    if (!worker->wait(QDeadlineTimer(showAfterMs))) {
        progress.show();
        if (!worker->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        progress.hide();
    }
    return result;
}
