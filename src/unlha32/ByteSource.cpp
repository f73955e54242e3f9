#include "ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha32 {

FileSource::~FileSource()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FileSource::open(const std::string &path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused as not a regular file just after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 && adopt(fd);
}

bool FileSource::adopt(int fd)
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
    m_size = 0;
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        m_fd = -1;
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool FileSource::readAt(uint64_t offset, uint8_t *buffer, size_t n) const
{
    if (m_fd < 0 || offset > m_size || n > m_size - offset)
        return false;
    while (n > 0) {
        const ssize_t got = pread(m_fd, buffer, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool MemorySource::readAt(uint64_t offset, uint8_t *buffer, size_t n) const
{
    if (offset > m_bytes.size() || n > m_bytes.size() - offset)
        return false;
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + offset, n);
    return true;
}

} // namespace unlha32
