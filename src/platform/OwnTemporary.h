#pragma once

// Names for the temporary files that the launcher and its LZH library write beside a user's file, and the
// removal of those whose writer is gone. Header only and free of Qt, so that both include it.
//
// A name ends in "-PID-START-RANDOM.tmp": the writing process's id, its start time (in clock ticks after the
// boot, as /proc gives it, so that a later process given the same id is not taken for the writer) and eight
// random characters. Before it comes a marker saying whose file it is: ".pinorun-zip" (the ZIP back end) or
// ".unlha32-PURPOSE" (the LZH library), after the name of the file it belongs to. Names of older versions,
// without the start time, are still recognised by their process id alone.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace platform::temporaries {

inline constexpr size_t kRandomChars = 8;
inline constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
inline constexpr const char *kZipMarker = ".pinorun-zip";
inline constexpr const char *kLzhMarker = ".unlha32-";

/// A process's start time in clock ticks after the boot; 0 when it cannot be read (the process is gone).
inline uint64_t startTimeOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *file = std::fopen(path, "re");
    if (!file)
        return 0;
    char line[1024];
    const size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[n] = '\0';
    // The command name in parentheses may hold anything; the fields after the last ')' are plain.
    const char *at = nullptr;
    for (const char *p = line; *p; ++p)
        if (*p == ')')
            at = p;
    if (!at)
        return 0;
    // After ')': state (field 3) ... starttime (field 22).
    int field = 2;
    for (const char *p = at + 1; *p; ++p) {
        if (*p == ' ' && p[1] != ' ' && p[1] != '\0' && ++field == 22) {
            uint64_t value = 0;
            for (const char *d = p + 1; *d >= '0' && *d <= '9'; ++d)
                value = value * 10 + static_cast<uint64_t>(*d - '0');
            return value;
        }
    }
    return 0;
}

/// "PID-START-" for this process (read anew each time: a forked child is another writer).
inline std::string ownerTag()
{
    const pid_t self = getpid();
    return std::to_string(self) + "-" + std::to_string(startTimeOf(self)) + "-";
}

/// A fresh file inside dirFd (O_EXCL, never through a link) named prefix + ownerTag() + random + ".tmp". A
/// write past the file size limit then fails instead of ending the process (SIGXFSZ is ignored from here on),
/// so that the writer can remove what it wrote. Returns the descriptor or -1; name receives the file's name.
inline int create(int dirFd, const std::string &prefix, int mode, std::string &name, int flags = O_WRONLY)
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + ownerTag();
        for (size_t i = 0; i < kRandomChars; ++i)
            name += kDigits[random() % 36];
        name += ".tmp";
        const int fd = openat(dirFd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

/// The writer of a name that create() made after `prefix` (prefix + "PID-START-RANDOM.tmp", or the older
/// prefix + "PID-RANDOM.tmp" with start 0): false when the name is not one of those.
inline bool parse(const std::string &name, const std::string &prefix, pid_t &pid, uint64_t &start)
{
    static const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::vector<std::string> parts(1);
    for (const char c : middle) {
        if (c == '-')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    const auto number = [](const std::string &text, size_t most, uint64_t &value) {
        if (text.empty() || text.size() > most)
            return false;
        value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return true;
    };
    uint64_t id = 0;
    start = 0;
    if (!number(parts[0], 10, id) || id == 0 || id > 0x7FFFFFFF ||
        (parts.size() == 3 && !number(parts[1], 20, start)) || parts.back().size() != kRandomChars)
        return false;
    for (const char c : parts.back())
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    pid = static_cast<pid_t>(id);
    return true;
}

/// True when the process that wrote a file is gone: no process has its id, or the one that has it started at
/// another time. A start time of 0 (an older name) is judged by the id alone.
inline bool writerGone(pid_t pid, uint64_t start)
{
    if (pid == getpid())
        return start != 0 && start != startTimeOf(pid);
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    if (start == 0)
        return false;
    const uint64_t now = startTimeOf(pid);
    return now != 0 && now != start;
}

/// The prefix (everything before "PID-") of a name of ours in any folder, with either marker; empty when the
/// name is none of ours.
inline std::string prefixOf(const std::string &name)
{
    for (const std::string &marker : {std::string(kZipMarker) + "-", std::string(kLzhMarker)}) {
        const size_t at = name.rfind(marker);
        if (at == std::string::npos)
            continue;
        size_t end = at + marker.size();
        if (marker == std::string(kLzhMarker)) {
            // ".unlha32-" + a purpose in lower-case letters + "-"
            while (end < name.size() && name[end] >= 'a' && name[end] <= 'z')
                ++end;
            if (end == at + marker.size() || end >= name.size() || name[end] != '-')
                continue;
            ++end;
        }
        return name.substr(0, end);
    }
    return std::string();
}

/// Removes the regular files inside dirFd that match `accept` (given each name), are named as create() names
/// its files, and whose writer is gone.
template <typename Accept> void removeStale(int dirFd, Accept accept)
{
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        pid_t pid = 0;
        uint64_t start = 0;
        const std::string prefix = accept(name);
        struct stat st = {};
        if (!prefix.empty() && parse(name, prefix, pid, start) && writerGone(pid, start) &&
            fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            stale.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : stale)
        unlinkat(dirFd, name.c_str(), 0);
}

/// Removes every stale temporary file of ours inside dirFd, of any archive or member.
inline void removeAllStale(int dirFd)
{
    removeStale(dirFd, [](const std::string &name) { return prefixOf(name); });
}

} // namespace platform::temporaries
