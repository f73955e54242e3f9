#include "FileBytes.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace archive::zip::filebytes {

namespace {
constexpr uint64_t kPage = 4096;
} // namespace

bool readAt(int fd, uint8_t *data, size_t size, uint64_t offset)
{
    return platform::readFullAt(fd, data, size, offset);
}

bool writeAt(int fd, const uint8_t *data, size_t size, uint64_t offset)
{
    return platform::writeFullAt(fd, data, size, offset);
}

bool copyRange(int from, uint64_t in, int to, uint64_t out, uint64_t length)
{
    auto src = static_cast<loff_t>(in), dst = static_cast<loff_t>(out);
    const auto end = static_cast<loff_t>(in + length);
    // The kernel's copy between files without shared extents moves page by page; where a page of the input
    // spans two of the output it takes about twice as long as a read and a write through a buffer, and the
    // fsync after it longer too. Shared extents need the same place within a block anyway.
    const bool aligned = in % kPage == out % kPage;
    while (aligned && src < end) {
        const ssize_t n = copy_file_range(from, &src, to, &dst, static_cast<size_t>(end - src), 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return false;
        break;
    }
    if (src == end)
        return true;
    std::vector<uint8_t> buffer(1 << 20);
    while (src < end) {
        const auto want = static_cast<size_t>(std::min<loff_t>(static_cast<loff_t>(buffer.size()), end - src));
        if (!readAt(from, buffer.data(), want, static_cast<uint64_t>(src)) ||
            !writeAt(to, buffer.data(), want, static_cast<uint64_t>(dst)))
            return false;
        src += static_cast<loff_t>(want);
        dst += static_cast<loff_t>(want);
    }
    return true;
}

bool copyRangeWriting(int from, uint64_t in, int to, uint64_t out, uint64_t length)
{
    constexpr uint64_t kPiece = 8 << 20;
    for (uint64_t done = 0; done < length;) {
        const uint64_t piece = std::min(kPiece, length - done);
        if (!copyRange(from, in + done, to, out + done, piece))
            return false;
        sync_file_range(to, static_cast<off_t>(out + done), static_cast<off_t>(piece), SYNC_FILE_RANGE_WRITE);
        done += piece;
    }
    return true;
}

void closeInBackground(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd);
    }
}

} // namespace archive::zip::filebytes
