#include "FileIo.h"

#include "platform/FileDescriptor.h"
#include "platform/OwnTemporary.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha32 {

namespace {

constexpr size_t kCopyChunk = 1 << 20;
constexpr uint64_t kPage = 4096;
constexpr uint64_t kWritingPiece = 8 << 20;
constexpr size_t kMaxKernelCopy = 0x7FFFF000;
constexpr size_t kMaxBaseBytes = 160; // room for our suffix within a file name's 255 bytes

std::string prefixOf(const std::string &base, const std::string &purpose)
{
    return base.substr(0, kMaxBaseBytes) + platform::temporaries::kLzhMarker + purpose + "-";
}

} // namespace

bool FileIo::readAll(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize)
{
    out.clear();
    struct stat st
    {
    };
    const platform::UniqueFd fd(platform::openRegularFile(path.c_str(), st));
    if (!fd.valid())
        return false;
    bool ok = static_cast<uint64_t>(st.st_size) <= maxSize;
    if (ok)
        out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    while (ok) {
        const ssize_t n = platform::retryInterrupted([&] { return read(fd.get(), buffer, sizeof buffer); });
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
        ok = out.size() <= maxSize;
    }
    return ok;
}

bool FileIo::writeAll(int fd, const uint8_t *data, size_t size)
{
    return platform::writeFull(fd, data, size);
}

bool FileIo::copyRange(int inFd, uint64_t offset, uint64_t size, int outFd, uint64_t outOffset, bool startWriting,
                       const std::function<void(uint64_t copied)> &copied)
{
    const uint64_t start = outOffset;
    // The kernel's copy between files without shared extents moves page by page; where a page of the input
    // spans two of the output, it takes about twice as long as a read and a write through a buffer, and the
    // fsync after it longer too (measured on ext4: 100 MB in 60 + 60 ms against 35 + 47 ms). Shared extents
    // need the same place within a block anyway.
    bool kernelCopy = offset % kPage == outOffset % kPage;
    std::vector<uint8_t> buffer;
    uint64_t written = outOffset;
    while (size > 0) {
        ssize_t done = -1;
        if (kernelCopy) {
            // The whole range in one call where the kernel takes it (it copies at most kMaxKernelCopy at once),
            // or a piece at a time when the disk is to start on each.
            const uint64_t most = startWriting ? kWritingPiece : kMaxKernelCopy;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, most));
            auto in = static_cast<off_t>(offset);
            auto out = static_cast<off_t>(outOffset);
            done = copy_file_range(inFd, &in, outFd, &out, n, 0);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk));
            buffer.resize(std::max(buffer.size(), n));
            done = pread(inFd, buffer.data(), n, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR)
                continue;
            if (done > 0 && !platform::writeFullAt(outFd, buffer.data(), static_cast<size_t>(done), outOffset))
                return false;
        }
        if (done <= 0)
            return false;
        offset += static_cast<uint64_t>(done);
        outOffset += static_cast<uint64_t>(done);
        size -= static_cast<uint64_t>(done);
        if (startWriting && (outOffset - written >= kWritingPiece || size == 0)) {
            sync_file_range(outFd, static_cast<off_t>(written), static_cast<off_t>(outOffset - written),
                            SYNC_FILE_RANGE_WRITE);
            written = outOffset;
        }
        if (copied)
            copied(outOffset - start);
    }
    return true;
}

int FileIo::createTemporary(int dirFd, const std::string &base, const std::string &purpose, int mode, std::string &name)
{
    return platform::temporaries::create(dirFd, prefixOf(base, purpose), mode, name);
}

void FileIo::removeStaleTemporaries(int dirFd, const std::string &base, const std::string &purpose)
{
    const std::string prefix = prefixOf(base, purpose);
    platform::temporaries::removeStale(dirFd, [&](const std::string &name) {
        return name.compare(0, prefix.size(), prefix) == 0 ? prefix : std::string();
    });
}

} // namespace unlha32
