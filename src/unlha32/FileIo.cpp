#include "FileIo.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha32 {

namespace {

constexpr size_t kCopyChunk = 1 << 20;
constexpr size_t kMaxKernelCopy = 0x7FFFF000;
constexpr size_t kRandomChars = 8;
constexpr size_t kMaxBaseBytes = 160; // room for our suffix within a file name's 255 bytes
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string prefixOf(const std::string &base, const std::string &purpose)
{
    return base.substr(0, kMaxBaseBytes) + ".unlha32-" + purpose + "-";
}

// The process id in a name made by createTemporary for this prefix, or 0 when the name is not one of those.
pid_t ownerOf(const std::string &name, const std::string &prefix)
{
    static const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + 1 + kRandomChars + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || middle.size() - dash - 1 != kRandomChars)
        return 0;
    long long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return 0;
        pid = pid * 10 + (middle[i] - '0');
    }
    for (size_t i = dash + 1; i < middle.size(); ++i)
        if (!std::count(kDigits, kDigits + 36, middle[i]))
            return 0;
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

bool processIsGone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

bool FileIo::readAll(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxSize;
    if (ok) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        out.reserve(static_cast<size_t>(st.st_size));
    }
    uint8_t buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
        ok = out.size() <= maxSize;
    }
    close(fd);
    return ok;
}

bool FileIo::writeAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileIo::copyRange(int inFd, uint64_t offset, uint64_t size, int outFd)
{
    bool kernelCopy = true;
    std::vector<uint8_t> buffer;
    while (size > 0) {
        ssize_t done = -1;
        if (kernelCopy) {
            // The whole range in one call where the kernel takes it (it copies at most kMaxKernelCopy at once),
            // which also lets file systems with shared extents share them.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kMaxKernelCopy));
            auto in = static_cast<off_t>(offset);
            done = copy_file_range(inFd, &in, outFd, nullptr, n, 0);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk));
            buffer.resize(kCopyChunk);
            done = pread(inFd, buffer.data(), n, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR)
                continue;
            if (done > 0 && !writeAll(outFd, buffer.data(), static_cast<size_t>(done)))
                return false;
        }
        if (done <= 0)
            return false;
        offset += static_cast<uint64_t>(done);
        size -= static_cast<uint64_t>(done);
    }
    return true;
}

int FileIo::createTemporary(int dirFd, const std::string &base, const std::string &purpose, int mode, std::string &name)
{
    std::random_device device;
    std::mt19937 random(device());
    const std::string prefix = prefixOf(base, purpose) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (size_t i = 0; i < kRandomChars; ++i)
            name += kDigits[random() % 36];
        name += ".tmp";
        const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void FileIo::removeStaleTemporaries(int dirFd, const std::string &base, const std::string &purpose)
{
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    const std::string prefix = prefixOf(base, purpose);
    std::vector<std::string> stale;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = ownerOf(name, prefix);
        struct stat st
        {
        };
        if (pid != 0 && pid != getpid() && processIsGone(pid) &&
            fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            stale.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : stale)
        unlinkat(dirFd, name.c_str(), 0);
}

} // namespace unlha32
