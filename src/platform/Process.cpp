/*
 * Runs a program by fork and exec and waits for it while Qt events are still served. start() and
 * startProgram() both lead to startWithArgv0(), which learns through a pipe whether the exec
 * worked; waitForFinished() then sleeps on a process descriptor or a timer until reap() has
 * collected the status. A positive m_pid stands for a child not yet collected and bars another
 * start on the same object. The shared descriptor is one value for the whole process, while
 * inherited ones belong to an object and are used up by its next fork.
 */
#include "Process.h"

#include "FileDescriptor.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // Fails on kernels without this call; the -1 then makes waitForFinished() poll with a timer.
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

// In the child, between fork and exec: mark every descriptor above standard error close-on-exec.
void closeInheritedDescriptors()
{
#ifdef SYS_close_range
    constexpr unsigned int closeRangeCloexec = 4; // CLOSE_RANGE_CLOEXEC
    // The descriptors are marked, not closed, because the error pipe among them must still carry
    // errno if the exec fails.
    if (syscall(SYS_close_range, 3U, ~0U, closeRangeCloexec) == 0)
        return;
#endif
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536)
        maxFd = 65536;
    for (int fd = 3; fd < maxFd; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int &shared()
{
    static int fd = -1;
    return fd;
}

} // namespace

void Process::setSharedDescriptor(int fd)
{
    shared() = fd;
}

int Process::sharedDescriptor()
{
    return shared();
}

Process::~Process()
{
    // Only the descriptor is released: a child still running is neither signalled nor waited for.
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

QStringList Process::splitCommandLine(const QString &commandLine)
{
    // There is no quoting: each space separates, and a run of spaces counts as one.
    return commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString Process::resolveProgram(const QString &word, const QString &workingDirectory)
{
    const QDir dir(workingDirectory);
    for (const QString &candidate : {word, word + QStringLiteral(".EXE")}) {
        const QFileInfo info(dir.filePath(candidate));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

bool Process::start(const QString &commandLine, const QString &workingDirectory)
{
    if (m_pid > 0)
        return false;
    const QStringList words = splitCommandLine(commandLine);
    if (words.isEmpty())
        return false;
    const QString program = resolveProgram(words.first(), workingDirectory);
    if (program.isEmpty())
        return false;
    // The program sees the word as typed in argv[0], not the resolved path.
    return startWithArgv0(program, words.first(), words.mid(1), workingDirectory);
}

bool Process::startProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                           const QString &standardErrorFile)
{
    if (program.isEmpty())
        return false;
    return startWithArgv0(program, program, arguments, workingDirectory, standardErrorFile);
}

bool Process::startWithArgv0(const QString &program, const QString &argv0, const QStringList &arguments,
                             const QString &workingDirectory, const QString &standardErrorFile)
{
    if (m_pid > 0)
        return false;

    // Everything the child needs is prepared before the fork: after it only async-signal-safe calls.
    const QByteArray programBytes = QFile::encodeName(program);
    const QByteArray dirBytes = QFile::encodeName(workingDirectory);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(arguments.size() + 1);
    argBytes.push_back(argv0.toLocal8Bit());
    for (const QString &a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    // These pointers reach into argBytes, which must stay alive and unchanged until the child has
    // called execv().
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int errorFd = -1;
    if (!standardErrorFile.isEmpty()) {
        errorFd =
            ::open(QFile::encodeName(standardErrorFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errorFd < 0)
            return false;
    }
    // Close-on-exec makes the pipe tell success from failure: a successful exec closes the write
    // end and the parent reads 0 bytes, while a failure sends errno.
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        if (errorFd >= 0)
            ::close(errorFd);
        return false;
    }

    // The list is emptied before the fork, so a later start does not pass these descriptors on,
    // even if this one fails.
    std::vector<int> kept = m_inherited;
    m_inherited.clear();
    if (shared() >= 0)
        kept.push_back(shared());

    const pid_t pid = fork();
    if (pid < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        if (errorFd >= 0)
            ::close(errorFd);
        return false;
    }
    if (pid == 0) {
        int err = 0;
        // Done in the child, so the launcher's own current directory stays as it is.
        if (chdir(dirBytes.constData()) != 0) {
            err = errno;
        } else if (errorFd >= 0 && dup2(errorFd, STDERR_FILENO) < 0) {
            err = errno;
        } else {
            // The order matters: marking comes first, then the flag is cleared on the kept
            // descriptors. The other way round they would be closed at the exec too.
            closeInheritedDescriptors();
            for (const int fd : kept)
                fcntl(fd, F_SETFD, 0);
            struct sigaction dfl
            {
            };
            dfl.sa_handler = SIG_DFL;
            // Ignored signals stay ignored across an exec, so without this the program would
            // inherit the launcher's choices. The calls for SIGKILL and SIGSTOP fail without
            // effect.
            for (int sig = 1; sig < NSIG; ++sig)
                sigaction(sig, &dfl, nullptr);
            // The mask of blocked signals survives an exec as well.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(programBytes.constData(), argv.data());
            err = errno;
        }
        ssize_t ignored = write(errorPipe[1], &err, sizeof err);
        (void)ignored;
        // _exit() skips exit handlers and stdio buffers copied from the parent, which exit() would
        // run and flush a second time.
        _exit(127);
    }

    if (errorFd >= 0)
        ::close(errorFd);
    ::close(errorPipe[1]);
    int childError = 0;
    // Waits until the child has executed or failed. End of file can arrive only because the parent
    // has closed its own copy of the write end.
    const ssize_t n = platform::retryInterrupted([&] { return read(errorPipe[0], &childError, sizeof childError); });
    ::close(errorPipe[0]);
    // Set before the result is examined, since reap() does nothing without a process id.
    m_pid = pid;
    m_exitCode = 0;
    m_exitSignal = 0;
    if (n > 0) {
        // The exec failed: the child has exited already.
        reap(true);
        return false;
    }
    // The id cannot have passed to another process, even if the child has ended: it stays taken
    // until waitpid() collects it.
    m_pidFd = openPidFd(pid);
    return true;
}

bool Process::reap(bool block)
{
    if (m_pid <= 0)
        return true;
    int status = 0;
    const pid_t r =
        platform::retryInterrupted([&] { return waitpid(static_cast<pid_t>(m_pid), &status, block ? 0 : WNOHANG); });
    // Happens only without blocking: the child is still running and everything is kept for the
    // next call.
    if (r == 0)
        return false;
    if (r > 0) {
        // An exit with 3 gives code 3 and signal 0; an end by signal 9 gives code 0 and signal 9.
        // A code of 0 therefore means success only when the signal is 0 too.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        m_exitSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Reached also when waitpid() fails, so the object is free for another start; both results
    // then keep the zeros set at the start.
    m_pid = 0;
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
    return true;
}

void Process::waitForFinished()
{
    if (m_pid <= 0 || reap(false))
        return;

    QEventLoop loop;
    QSocketNotifier *notifier = nullptr;
    QTimer *timer = nullptr;
    if (m_pidFd >= 0) {
        // The descriptor becomes readable when the process ends.
        notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, &loop);
        QObject::connect(notifier, &QSocketNotifier::activated, &loop, [this, &loop] {
            if (reap(false))
                loop.quit();
        });
    } else {
        // No process descriptor on this kernel: look at the process a few times a second.
        timer = new QTimer(&loop);
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, &loop, [this, &loop] {
            if (reap(false))
                loop.quit();
        });
        timer->start();
    }
    if (m_pid > 0)
        loop.exec();
    // Does nothing when a callback has collected the child. If the loop was ended by something
    // else, such as the application quitting, this blocks until the child is gone.
    reap(true);
}

} // namespace platform
