// Every test program runs in a world of its own (tests/support/world.sh): its own TMPDIR, HOME, XDG
// folders and openMSX home. CTest starts the programs through the script; a program started any other
// way (by hand, from a debugger) starts itself again through it before anything of the program runs,
// so no test ever sees the user's folders.
//
// At exit the program also waits for QtTest's watchdog thread to be gone before the leak check runs.
// QtTest joins that thread at the end of the run, but the thread may still be ending (on a busy machine
// for a good while) when the program exits; LeakSanitizer then finds the thread's QThreadData held only
// where it does not look and reports it, one time in a hundred under load:
//
//     Direct leak of 152 byte(s) in 1 object(s) allocated from:
//         #0 operator new(unsigned long)
//         #1 (libQt6Core.so.6+0x1f3481)    QThreadPrivate::QThreadPrivate(QThreadData *): new QThreadData
//        [#2 QThread::QThread(QObject *), #3 QTest's WatchDog::WatchDog(), from QTest::qExec]
//
// (Qt 6.4.2 of Debian 12, which has no debug symbols for Qt: frame #1 read from the disassembly, the
// frames in brackets from the one QThread these programs make; of 150 runs under load, the report came
// only from runs whose watchdog thread was still there at exit.) Waiting for the thread avoids the race
// instead of suppressing a stack that names no function.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef PINORUN_TEST_WORLD_SCRIPT
#error "PINORUN_TEST_WORLD_SCRIPT names tests/support/world.sh"
#endif

namespace {

// Whether a thread of this process bears the name QtTest gives its watchdog.
bool watchdogThreadAlive()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool alive = false;
    while (dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "QtTest Watchdog")
            alive = true;
    }
    closedir(tasks);
    return alive;
}

void waitForWatchdogThread()
{
    // Gone within milliseconds as a rule; the limit only keeps a stuck thread from holding the exit.
    for (int i = 0; i < 30000 && watchdogThreadAlive(); ++i)
        usleep(1000);
}

bool inside(const char *variable, const std::string &root)
{
    const char *value = std::getenv(variable);
    return value && std::strncmp(value, root.c_str(), root.size()) == 0 && value[root.size()] == '/';
}

// Runs before every other constructor of the program (and so before any Qt code) with the program's
// own arguments (glibc passes them to constructors).
__attribute__((constructor(101))) void enterTestWorld(int argc, char **argv, char **)
{
    const char *world = std::getenv("PINORUN_TEST_WORLD");
    if (!world || !*world) {
        static char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            std::fprintf(stderr, "cannot find the test program's own file: %s\n", std::strerror(errno));
            _exit(1);
        }
        self[length] = '\0';
        std::vector<char *> args;
        args.push_back(const_cast<char *>(PINORUN_TEST_WORLD_SCRIPT));
        args.push_back(self);
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot start the test in a world of its own through %s: %s\n", args[0],
                     std::strerror(errno));
        _exit(1);
    }
    std::atexit(waitForWatchdogThread);
    const std::string root(world);
    for (const char *variable : {"TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "OPENMSX_HOME"}) {
        if (!inside(variable, root)) {
            std::fprintf(stderr, "the test world %s does not hold %s (%s): refusing to run\n", world, variable,
                         std::getenv(variable) ? std::getenv(variable) : "unset");
            _exit(1);
        }
    }
}

} // namespace
