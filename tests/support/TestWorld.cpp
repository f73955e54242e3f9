// Every test program runs in a world of its own (tests/support/world.sh): its own TMPDIR, HOME, XDG
// folders and openMSX home. CTest starts the programs through the script; a program started any other
// way (by hand, from a debugger) starts itself again through it before anything of the program runs,
// so no test ever sees the user's folders.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef PINORUN_TEST_WORLD_SCRIPT
#error "PINORUN_TEST_WORLD_SCRIPT names tests/support/world.sh"
#endif

namespace {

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
