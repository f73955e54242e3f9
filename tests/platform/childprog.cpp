// A small program the process tests start: it records how it was started in "child.log" in its
// current directory (its arguments, the directory, and the descriptors it inherited above standard
// error), then sleeps for the milliseconds given as its first argument.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    FILE *log = std::fopen("child.log", "w");
    if (!log)
        return 2;
    char cwd[4096] = {0};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    std::fprintf(log, "cwd=%s\n", cwd);
    for (int i = 1; i < argc; ++i)
        std::fprintf(log, "arg=%s\n", argv[i]);
    int extra = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        const int logFd = fileno(log);
        while (dirent *e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd > 2 && fd != own && fd != logFd)
                ++extra;
        }
        closedir(d);
    }
    std::fprintf(log, "inherited=%d\n", extra);
    std::fclose(log);
    if (argc > 1) {
        const long ms = std::atol(argv[1]);
        timespec ts{ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
    }
    return 0;
}
