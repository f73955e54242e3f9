/*
 * Serves exact-length reads at any offset, from a regular file or from bytes in memory. FileSource
 * fixes its size when adopt takes the descriptor, and readAt measures every request against that
 * size, so open or adopt must succeed first.
 */
#include "ByteSource.h"

#include "platform/FileDescriptor.h"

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
    // A FIFO or a device is refused without waiting on it.
    struct stat st
    {
    };
    const int fd = platform::openRegularFile(path.c_str(), st);
    return fd >= 0 && adopt(fd);
}

// The descriptor belongs to this object from the call on: it is closed here even when refused.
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
    // Subtracting after the offset check keeps a huge n from wrapping a sum.
    if (m_fd < 0 || offset > m_size || n > m_size - offset)
        return false;
    return platform::readFullAt(m_fd, buffer, n, offset);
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
