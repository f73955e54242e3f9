// Start-up benchmark: the time from starting the launcher to its main window being mapped, and its peak
// memory until then, as ratios to a minimal Qt Widgets window with a Japanese label, on a private Xvfb display.
//
//   bench_startup PINORUN DEMO_DIR MINIMAL [RUNS]
//
// Each run starts one program, waits for the first top-level window mapped on the display (an X event,
// no polling), then ends the program and reads its peak resident size.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double seconds = 0;
    long maxRssKiB = 0;
};

pid_t startXvfb(const std::string &display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-noreset", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

xcb_connection_t *connectTo(const std::string &display)
{
    for (int i = 0; i < 100; ++i) {
        xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
        if (!xcb_connection_has_error(c))
            return c;
        xcb_disconnect(c);
        usleep(50 * 1000);
    }
    return nullptr;
}

/// Runs `program` in `dir` until its first window is mapped; nullopt-like negative seconds on failure.
Sample runOnce(xcb_connection_t *c, const std::string &display, const std::string &program, const std::string &dir)
{
    Sample sample;
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    bool mapped = false;
    bool ended = false;
    int status = 0;
    rusage usage{};
    const int fd = xcb_get_file_descriptor(c);
    while (!mapped && Clock::now() - start < std::chrono::seconds(20)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                mapped = true;
            free(event);
        }
        if (mapped)
            break;
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            ended = true;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 100);
    }
    sample.seconds = mapped ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    if (!ended) {
        kill(pid, SIGTERM);
        wait4(pid, &status, 0, &usage);
    }
    sample.maxRssKiB = usage.ru_maxrss;
    // Let the unmapping of the ended program's windows pass before the next run.
    usleep(100 * 1000);
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        free(event);
    return sample;
}

template <class T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PINORUN DEMO_DIR MINIMAL [RUNS]\n", argv[0]);
        return 2;
    }
    auto absolute = [](const char *path) {
        char *full = realpath(path, nullptr);
        std::string result = full ? full : path;
        free(full);
        return result;
    };
    const std::string pinorun = absolute(argv[1]);
    const std::string demo = absolute(argv[2]);
    const std::string minimal = absolute(argv[3]);
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 11;

    std::string display;
    for (int n = 150; n < 250 && display.empty(); ++n) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            display = ":" + std::to_string(n);
    }
    const pid_t xvfb = startXvfb(display);
    xcb_connection_t *c = connectTo(display);
    if (!c) {
        std::fprintf(stderr, "cannot start Xvfb on %s\n", display.c_str());
        kill(xvfb, SIGTERM);
        return 1;
    }
    // Every window mapped on the root (no window manager runs) reports here.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> ours, theirs, timeRatio, memRatio;
    std::vector<long> ourMem, theirMem;
    runOnce(c, display, minimal, demo); // warms the file cache for both
    runOnce(c, display, pinorun, demo);
    for (int i = 0; i < runs; ++i) {
        const Sample a = runOnce(c, display, pinorun, demo);
        const Sample b = runOnce(c, display, minimal, demo);
        if (a.seconds < 0 || b.seconds < 0) {
            std::fprintf(stderr, "a window did not appear\n");
            continue;
        }
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        ourMem.push_back(a.maxRssKiB);
        theirMem.push_back(b.maxRssKiB);
        timeRatio.push_back(a.seconds / b.seconds);
        memRatio.push_back(double(a.maxRssKiB) / double(b.maxRssKiB));
    }
    xcb_disconnect(c);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (ours.empty())
        return 1;
    std::printf("start to main window mapped, median of %zu runs:\n", ours.size());
    std::printf("  launcher %.3f s, minimal Qt window %.3f s, ratio %.2f (goal <= 1.25)\n", median(ours),
                median(theirs), median(timeRatio));
    std::printf("  peak memory: launcher %ld KiB, minimal %ld KiB, ratio %.2f (goal <= 1.2)\n", median(ourMem),
                median(theirMem), median(memRatio));
    return 0;
}
