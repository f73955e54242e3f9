#pragma once

// What the write-back benchmarks share: the write-back timed in a child process of the benchmark (its call's
// time and its peak memory, as the child tells them on a pipe), medians, the least-squares growth line, the
// machine's load average.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchtiming {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The three load averages, as /proc/loadavg gives them; "?" where it cannot be read.
inline std::string loadAverage()
{
    std::string line = "?";
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char buffer[128] = {};
        if (std::fgets(buffer, sizeof buffer, f)) {
            line = buffer;
            const size_t third = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
            line = line.substr(0, third);
        }
        std::fclose(f);
    }
    return line;
}

/// Runs this program (`self`) again with `arguments` and the write end of a pipe as its last argument, and reads
/// what the child tells on it (see tellParent): the write-back's time and the child's peak memory in KiB.
inline bool timeChild(const std::string &self, const std::vector<std::string> &arguments, double &ms, long &peakKib)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<std::string> words{self};
        words.insert(words.end(), arguments.begin(), arguments.end());
        words.push_back(std::to_string(fds[1]));
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[64] = {};
    ssize_t got = 0;
    for (ssize_t n; (n = read(fds[0], buffer + got, sizeof buffer - 1 - size_t(got))) > 0;) {
        got += n;
        if (std::memchr(buffer, '\n', size_t(got)))
            break;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    char *rest = nullptr;
    ms = std::strtod(buffer, &rest);
    peakKib = std::atol(rest);
    return got > 0 && std::strncmp(buffer, "fail", 4) != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// In the child: tells the parent on `fd` the write-back's time and the peak memory since the child's start, or
/// that it failed. The child's exit status.
inline int tellParent(int fd, bool ok, double ms)
{
    long kib = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kib = std::atol(line + 6);
        std::fclose(status);
    }
    const std::string report = ok ? std::to_string(ms) + " " + std::to_string(kib) + "\n" : std::string("fail\n");
    const bool told = write(fd, report.data(), report.size()) == ssize_t(report.size());
    return ok && told ? 0 : 1;
}

/// The least-squares line through (MB, ms) of the rows: the fixed part and the ms per MB.
template <typename Row> void fit(const std::vector<Row> &rows, double Row::*field, double &fixed, double &perMb)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Row &r : rows) {
        n += 1;
        sx += r.mb;
        sy += r.*field;
        sxx += r.mb * r.mb;
        sxy += r.mb * (r.*field);
    }
    const double d = n * sxx - sx * sx;
    perMb = d != 0 ? (n * sxy - sx * sy) / d : 0;
    fixed = n != 0 ? (sy - perMb * sx) / n : 0;
}

} // namespace benchtiming
