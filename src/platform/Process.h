#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

/// One started program (an emulator) and the wait for its end.
///
/// The command line's first word names the program; it is looked for in the working directory as
/// given and then with ".EXE" appended (so "GO32" finds "GO32.EXE"). The other words are its
/// arguments. The program is started directly, without a shell, with the working directory current and
/// with none of the launcher's descriptors but standard input, output and error, the launch's lock
/// (setSharedDescriptor) and the descriptors given to inheritDescriptor.
class Process
{
public:
    Process() = default;
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    /// False when the program cannot be found or executed; nothing is running then.
    bool start(const QString &commandLine, const QString &workingDirectory);

    /// Starts the program file `program` (a path, not looked up) with `arguments` as its arguments, in the
    /// same way as a command line's program. False when it cannot be executed; nothing is running then.
    /// A `standardErrorFile` receives the program's standard error instead of the launcher's (created or
    /// emptied, mode 0600), so its messages can be read after the run without a pipe to drain meanwhile.
    bool startProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                      const QString &standardErrorFile = QString());

    /// Waits until the process has ended. The caller's event loop keeps being served meanwhile
    /// (windows repaint, timers fire), but nothing spins: the wait sleeps until either the process
    /// ends or an event arrives. Returns at once when nothing was started. Releases the process.
    void waitForFinished();

    bool isRunning() const { return m_pid > 0; }
    qint64 processId() const { return m_pid; }

    /// How the last process ended: its exit code, or the signal that ended it (0 when it exited).
    int exitCode() const { return m_exitCode; }
    int exitSignal() const { return m_exitSignal; }

    /// The program file that a command line's first word resolves to in a directory, or empty.
    static QString resolveProgram(const QString &word, const QString &workingDirectory);
    static QStringList splitCommandLine(const QString &commandLine);

    /// The one descriptor every program started from now on keeps, under its own number (-1: none). The
    /// launch's journal lock goes this way, so that the lock is held while the emulator runs, even after
    /// the launcher is gone.
    static void setSharedDescriptor(int fd);
    static int sharedDescriptor();

    /// A descriptor the next program started by this object keeps, under its own number.
    void inheritDescriptor(int fd) { m_inherited.push_back(fd); }

private:
    bool startWithArgv0(const QString &program, const QString &argv0, const QStringList &arguments,
                        const QString &workingDirectory, const QString &standardErrorFile = QString());
    bool reap(bool block);

    std::vector<int> m_inherited;
    qint64 m_pid = 0;
    int m_pidFd = -1;
    int m_exitCode = 0;
    int m_exitSignal = 0;
};

} // namespace platform
