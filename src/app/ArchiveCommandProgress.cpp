#include "ArchiveCommandProgress.h"

#include "dialogs/FormWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace {

constexpr int showAfterMs = 500;
// How often a runner that waits without its event loop looks for calls its work waits for.
constexpr int serveEveryMs = 20;
// The bar's steps: fine enough for any archive, and within an int for any size.
constexpr int barSteps = 1000;

/// How far the work has come, written on its thread, read on this one.
struct Progress
{
    std::atomic<uint64_t> done{archive::unknownBytes};
    std::atomic<uint64_t> total{0};
    /// An update of the window is on its way; later reports ride along with it.
    std::atomic<bool> updatePosted{false};
};

/// The window stays until the work is done: its close box and Esc do nothing.
class ProgressWindow final : public QProgressDialog
{
public:
    explicit ProgressWindow(QWidget *owner)
        : QProgressDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
    }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

QString actionText(const archive::LongOperation &operation)
{
    const QString name = QFileInfo(operation.archivePath).fileName();
    return operation.kind == archive::LongOperation::Kind::WriteBack
               ? QStringLiteral("「%1」に書き戻しています…").arg(name)
               : QStringLiteral("「%1」から取り出しています…").arg(name);
}

void showProgress(QProgressDialog &window, const archive::LongOperation &operation, const Progress &progress)
{
    const uint64_t done = progress.done;
    uint64_t total = progress.total;
    QString amount;
    if (done == archive::unknownBytes) {
        // Only the size is known: a busy bar.
        window.setRange(0, 0);
        if (total > 0)
            amount = QStringLiteral("サイズ: %1").arg(byteSizeText(total));
    } else {
        // A new archive may come out a little larger than the old one was.
        total = std::max(total, done);
        window.setRange(0, barSteps);
        window.setValue(total > 0 ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * barSteps)
                                  : 0);
        amount =
            total > 0 ? QStringLiteral("%1 / %2").arg(byteSizeText(done), byteSizeText(total)) : byteSizeText(done);
    }
    const QString action = actionText(operation);
    window.setLabelText(amount.isEmpty() ? action : action + QLatin1Char('\n') + amount);
}

} // namespace

QString byteSizeText(uint64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

void runShowingProgress(QWidget *owner, const archive::LongOperation &operation, const archive::LongWork &work)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<const QApplication *>(app) || QThread::currentThread() != app->thread()) {
        work([](uint64_t, uint64_t) {});
        return;
    }

    Progress progress;
    progress.total = operation.totalBytes;
    ProgressWindow window(owner);
    window.setObjectName(QStringLiteral("archiveProgress"));
    window.setFont(formFont(12));
    window.setWindowTitle(QStringLiteral("Pinorun"));
    window.setCancelButton(nullptr);
    window.setAutoClose(false);
    window.setAutoReset(false);
    // About as wide as the main window it stands on.
    window.setMinimumWidth(280);
    // Shown by this function alone, never by the dialog's own timer nor by its guess from the values set (a
    // message box of the work's may run the event loop before the half second is over).
    window.setMinimumDuration(std::numeric_limits<int>::max());
    window.reset();
    window.hide();
    showProgress(window, operation, progress);

    // The window's updates: queued to it from the work's thread; those still on their way when it goes are
    // dropped with it.
    const archive::ProgressReport report = [&progress, &window, &operation](uint64_t done, uint64_t total) {
        progress.done = done;
        if (total > 0)
            progress.total = total;
        if (progress.updatePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            &window,
            [&progress, &window, &operation] {
                progress.updatePosted = false;
                showProgress(window, operation, progress);
            },
            Qt::QueuedConnection);
    };
    std::unique_ptr<QThread> worker(QThread::create([&work, &report] { work(report); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();

    // A short operation is waited for as any other call: nothing else runs meanwhile but what the work
    // itself waits for. A longer one shows the window and serves the events (but no user input) until it
    // is done.
    const QDeadlineTimer showAt(showAfterMs);
    bool finished = false;
    while (!finished && !showAt.hasExpired()) {
        finished = worker->wait(QDeadlineTimer(std::min<qint64>(serveEveryMs, showAt.remainingTime())));
        archive::serveApplicationThreadCalls();
    }
    if (!finished) {
        showProgress(window, operation, progress);
        window.show();
        if (!worker->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        window.hide();
    }
}

void showArchiveProgress(QWidget *owner)
{
    // The window that installed the runner last owns it.
    static int installed = 0;
    const int mine = ++installed;
    const QPointer<QWidget> window(owner);
    archive::setLongOperationRunner([window](const archive::LongOperation &operation, const archive::LongWork &work) {
        runShowingProgress(window, operation, work);
    });
    // Gone with its window: later operations run in place again.
    QObject::connect(owner, &QObject::destroyed, [mine] {
        if (installed == mine)
            archive::setLongOperationRunner({});
    });
}
