#pragma once

#include <QString>
#include <QStringList>

namespace platform {

/// A program started from its path and a list of arguments (no command line to split, no shell), and
/// the wait for its end.
///
/// The program is started with the working directory current, the launcher's environment, and none of
/// the launcher's descriptors but standard input, output and error. Standard error can go into a file
/// instead, so that the program's messages can be read after the run without a pipe to drain meanwhile.
class ArgvProcess
{
public:
    ArgvProcess() = default;
    ~ArgvProcess();
    ArgvProcess(const ArgvProcess &) = delete;
    ArgvProcess &operator=(const ArgvProcess &) = delete;

    /// False when the program is not an executable file, the working directory cannot be entered, the
    /// error file cannot be created, or the exec fails; nothing is running then. An empty `stderrFile`
    /// leaves standard error as the launcher's; otherwise the file is created (or truncated) with mode
    /// 0600 and receives the program's standard error.
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
               const QString &stderrFile = QString());

    /// Waits until the process has ended, serving the caller's event loop meanwhile without spinning: the
    /// wait sleeps until the process ends or an event arrives. Returns at once when nothing runs.
    void waitForFinished();

    bool isRunning() const { return m_pid > 0; }
    qint64 processId() const { return m_pid; }

    /// How the last process ended: its exit code, or the signal that ended it (0 when it exited).
    int exitCode() const { return m_exitCode; }
    int exitSignal() const { return m_exitSignal; }

private:
    bool reap(bool block);

    qint64 m_pid = 0;
    int m_pidFd = -1;
    int m_exitCode = 0;
    int m_exitSignal = 0;
};

} // namespace platform
