#pragma once

// Owning file descriptors and whole reads and writes that retry after interruptions. Header only and free of
// Qt, so that the LZH library includes it as the launcher does.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

/// Calls `call` again while it fails with EINTR; returns its last result.
template <typename Call> auto retryInterrupted(Call call) -> decltype(call())
{
    decltype(call()) result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

/// One open file descriptor, closed when the owner goes; -1 owns nothing.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    UniqueFd(UniqueFd &&other) noexcept
        : m_fd(other.release())
    {
    }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Closes what it owns and takes `fd` instead.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    /// Gives the descriptor up without closing it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

/// Reads exactly `size` bytes at `offset`; false on an error or the end of the file.
inline bool readFullAt(int fd, void *data, size_t size, uint64_t offset)
{
    auto *at = static_cast<uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = retryInterrupted([&] { return ::pread(fd, at, size, static_cast<off_t>(offset)); });
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

/// Writes all `size` bytes at `offset`; false on an error (a full disk, a file size limit).
inline bool writeFullAt(int fd, const void *data, size_t size, uint64_t offset)
{
    const auto *at = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = retryInterrupted([&] { return ::pwrite(fd, at, size, static_cast<off_t>(offset)); });
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

/// Writes all `size` bytes at the file's position; false on an error.
inline bool writeFull(int fd, const void *data, size_t size)
{
    const auto *at = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = retryInterrupted([&] { return ::write(fd, at, size); });
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// Opens an existing file for reading without waiting on it: a FIFO or a device would block an ordinary open,
/// so the open does not block, and anything but a regular file is refused at once (-1 with errno set, EINVAL
/// for the wrong kind). The descriptor returned reads as usual (blocking); `st` receives its status.
inline int openRegularFile(const char *path, struct stat &st, int flags = O_RDONLY)
{
    const int fd = retryInterrupted([&] { return ::open(path, flags | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return -1;
    st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0)
        ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
    return fd;
}

} // namespace platform
