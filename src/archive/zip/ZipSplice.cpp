#include "ZipSplice.h"

#include "Deflate.h"
#include "DeflateReuse.h"
#include "FileBytes.h"

#include "platform/FileDescriptor.h"
#include "platform/OwnTemporary.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <system_error>
#include <unistd.h>

namespace archive::zip {

namespace {

using filebytes::copyRangeWriting;
using filebytes::readAt;
using filebytes::writeAt;

constexpr uint64_t kArchiveLimit = 0xFFFFFFFFull;
constexpr size_t kMaxBaseBytes = 160; // room for our suffix within a file name's 255 bytes
constexpr size_t kCompareBuffer = 256 * 1024;

// The MS-DOS date and time of a moment in local time, as ZIP records it (date in the high half).
uint32_t dosTime(int64_t when)
{
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm = {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1980-01-01 00:00
    return static_cast<uint32_t>((tm.tm_year - 80) << 25 | (tm.tm_mon + 1) << 21 | tm.tm_mday << 16 | tm.tm_hour << 11 |
                                 tm.tm_min << 5 | tm.tm_sec / 2);
}

// The fields that change in the local header (at 4) and the central record (at 6) alike: no data
// descriptor any more, the method's own option bits cleared when the method changes, the version needed
// for deflate, the time and the CRC.
void updateCommon(uint8_t *p, uint16_t method, uint32_t crc, uint32_t when)
{
    const uint16_t oldMethod = get16(p + 4);
    uint16_t flags = static_cast<uint16_t>(get16(p + 2) & ~0x0008);
    if (oldMethod != method)
        flags &= static_cast<uint16_t>(~0x0006);
    put16(p + 2, flags);
    if (method == 8 && (get16(p) & 0xFF) < 20)
        put16(p, static_cast<uint16_t>((get16(p) & 0xFF00) | 20));
    put16(p + 4, method);
    put16(p + 6, static_cast<uint16_t>(when));
    put16(p + 8, static_cast<uint16_t>(when >> 16));
    put32(p + 10, crc);
}

// The extended timestamp field's modification time, where the field gives one.
void updateTimestamp(uint8_t *extra, size_t size, int64_t time)
{
    size_t at = 0;
    size_t length = 0;
    if (findExtra(extra, size, kTimestampExtra, at, length) && length >= 5 && (extra[at] & 1))
        put32(extra + at + 1, static_cast<uint32_t>(time));
}

// Runs the work on a thread of its own, or when it is asked for where no thread can be started.
std::future<bool> startAsync(std::function<bool()> work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

// Compares `length` bytes of a at `from` with b at `to`.
bool sameBytes(int a, uint64_t from, int b, uint64_t to, uint64_t length, std::vector<uint8_t> &buffer)
{
    buffer.resize(2 * kCompareBuffer);
    uint8_t *x = buffer.data();
    uint8_t *y = x + kCompareBuffer;
    for (uint64_t done = 0; done < length;) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(kCompareBuffer, length - done));
        if (!readAt(a, x, n, from + done) || !readAt(b, y, n, to + done) || std::memcmp(x, y, n) != 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

Error ZipSplice::run()
{
    const Layout &l = *layout;
    const LayoutMember &m = l.members[index];

    std::vector<uint8_t> local(static_cast<size_t>(m.dataStart - m.localStart));
    if (!readAt(fd, local.data(), local.size(), m.localStart))
        return Error::CannotOpen;

    const size_t slash = path.rfind('/');
    const std::string base = path.substr(slash + 1).substr(0, kMaxBaseBytes);
    std::string tempName;
    platform::UniqueFd out(platform::temporaries::create(dirFd, "." + base + platform::temporaries::kZipMarker + "-",
                                                         0600, tempName, O_RDWR));
    if (!out.valid())
        return Error::WriteFailed;
    uint64_t written = 0;
    auto report = [&](WriteStage stage) {
        if (progress)
            progress(stage, written);
    };
    // The records before the member are copied on a thread of their own while the member is coded (the disk
    // starts on each copied piece at once); everything after waits for that copy.
    std::future<bool> prefix = startAsync([&] { return copyRangeWriting(fd, 0, out.get(), 0, m.localStart); });
    auto failed = [&](Error error) {
        if (prefix.valid())
            prefix.get();
        out.reset();
        unlinkat(dirFd, tempName.c_str(), 0);
        return error;
    };
    // The new archive takes the old one's owner and permissions; only the owner and root may give a file
    // away, so a refused owner change leaves the permissions alone.
    if (fchown(out.get(), status.st_uid, status.st_gid) != 0) {
    }
    if (fchmod(out.get(), status.st_mode & 07777) != 0)
        return failed(Error::WriteFailed);
    report(WriteStage::Writing);

    // The data first, the local header (of the same length) once its sizes are known.
    const uint64_t dataStart = m.localStart + local.size();
    uint64_t dataSize = 0;
    uint32_t crc = 0;
    bool madeFromOld = false;
    if (method == 0) {
        if (!filebytes::copyRange(sourceFd, 0, out.get(), dataStart, sourceSize))
            return failed(Error::WriteFailed);
        dataSize = sourceSize;
        crc = sourceCrc;
    } else if (std::vector<uint8_t> kept;
               !wholeOnly && m.method == 8 && m.size == sourceSize &&
               // Where the member is read back from the written file (verify), it is not inflated here too.
               deflateReusingFiles(fd, m.dataStart, m.compressedSize, sourceFd, sourceSize, kept, crc, reused,
                                   !verify)) {
        // The old stream's blocks that the change left as they were, and the stretches around the changes.
        if (dataStart + kept.size() >= kArchiveLimit || !writeAt(out.get(), kept.data(), kept.size(), dataStart))
            return failed(Error::WriteFailed);
        dataSize = kept.size();
        madeFromOld = true;
    } else {
        reused = {};
        bool sinkFailed = false;
        const bool deflated = deflateBestFromFile(
            sourceFd, sourceSize,
            [&](const uint8_t *bytes, size_t size) {
                sinkFailed = dataStart + dataSize + size >= kArchiveLimit ||
                             !writeAt(out.get(), bytes, size, dataStart + dataSize);
                dataSize += size;
                return !sinkFailed;
            },
            crc);
        if (!deflated)
            return failed(sinkFailed ? Error::WriteFailed : Error::SourceUnreadable);
    }
    // The file changed since it was measured: what went in is not what was compared.
    if (crc != sourceCrc)
        return failed(Error::SourceUnreadable);
    const uint64_t newEnd = dataStart + dataSize;
    const uint64_t newCentral = l.centralStart + newEnd - m.end;
    const uint64_t newSize = newCentral + l.tail.size() + (l.fileSize - l.afterEnd);
    if (newSize >= kArchiveLimit)
        return failed(Error::TooLarge);
    const auto delta = static_cast<int64_t>(newEnd) - static_cast<int64_t>(m.end);
    const uint32_t when = dosTime(time);

    uint8_t *h = local.data();
    updateCommon(h + 4, method, crc, when);
    uint8_t *localExtra = h + kLocalHeaderSize + get16(h + 26);
    size_t at = 0;
    size_t length = 0;
    if (findExtra(localExtra, get16(h + 28), kZip64Extra, at, length) && length >= 16) {
        put32(h + 18, kAllOnes32);
        put32(h + 22, kAllOnes32);
        put64(localExtra + at, sourceSize);
        put64(localExtra + at + 8, dataSize);
    } else {
        put32(h + 18, static_cast<uint32_t>(dataSize));
        put32(h + 22, static_cast<uint32_t>(sourceSize));
    }
    updateTimestamp(localExtra, get16(h + 28), time);
    if (!prefix.get())
        return failed(Error::WriteFailed);
    written = m.localStart;
    report(WriteStage::Writing);
    if (!writeAt(out.get(), local.data(), local.size(), m.localStart))
        return failed(Error::WriteFailed);
    written = newEnd;
    report(WriteStage::Writing);

    if (!copyRangeWriting(fd, m.end, out.get(), newEnd, l.centralStart - m.end))
        return failed(Error::WriteFailed);
    written = newCentral;
    report(WriteStage::Writing);

    // The central directory and the records after it, with the places that moved.
    std::vector<uint8_t> tail = l.tail;
    for (size_t i = 0; i < l.members.size(); ++i) {
        const LayoutMember &other = l.members[i];
        uint8_t *r = tail.data() + other.record;
        if (i == index) {
            updateCommon(r + 6, method, crc, when);
            putField(r, other.compressedField, dataSize);
            putField(r, other.sizeField, sourceSize);
            updateTimestamp(r + kCentralRecordSize + get16(r + 28), get16(r + 30), time);
        } else if (other.localStart > m.localStart) {
            putField(r, other.offsetField, other.localStart + static_cast<uint64_t>(delta));
        }
    }
    if (l.zip64) {
        uint8_t *record = tail.data() + (l.zip64EndAt - l.centralStart);
        put64(record + 48, newCentral);
        uint8_t *locator = tail.data() + (l.zip64LocatorAt - l.centralStart);
        put64(locator + 8, l.zip64EndAt + static_cast<uint64_t>(delta));
    }
    uint8_t *end = tail.data() + (l.endAt - l.centralStart);
    if (get32(end + 16) != kAllOnes32)
        put32(end + 16, static_cast<uint32_t>(newCentral));
    const uint64_t trailing = l.fileSize - l.afterEnd;
    if (!writeAt(out.get(), tail.data(), tail.size(), newCentral) ||
        !filebytes::copyRange(fd, l.afterEnd, out.get(), newCentral + tail.size(), trailing) ||
        ftruncate(out.get(), static_cast<off_t>(newSize)) != 0)
        return failed(Error::WriteFailed);
    written = newSize;
    report(WriteStage::Writing);
    // The file is synced on a thread of its own while it is read back: both see the same bytes, and the
    // rename waits for both.
    std::future<bool> synced = startAsync([&] { return fsync(out.get()) == 0; });

    // Read back: every byte but the member's the same as before, in a layout that places each other member
    // where it was moved to; then the member itself.
    // The member is read back on a thread of its own too, beside the compare.
    std::future<bool> memberRead = startAsync([&] { return !verify || verify(out.get()); });
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> back(tail.size());
    Layout now;
    bool ok = sameBytes(fd, 0, out.get(), 0, m.localStart, buffer) &&
              sameBytes(fd, m.end, out.get(), newEnd, l.centralStart - m.end, buffer) &&
              sameBytes(fd, l.afterEnd, out.get(), newCentral + tail.size(), trailing, buffer) &&
              readAt(out.get(), back.data(), back.size(), newCentral) && back == tail &&
              readLayout(out.get(), newSize, now) == Error::Ok && now.members.size() == l.members.size() &&
              !now.overlapping();
    for (size_t i = 0; ok && i < l.members.size(); ++i) {
        const LayoutMember &a = l.members[i];
        const LayoutMember &b = now.members[i];
        const uint64_t shift = i == index || a.localStart < m.localStart ? 0 : static_cast<uint64_t>(delta);
        ok = i == index ? (b.localStart == m.localStart && b.end == newEnd && b.crc == crc)
                        : (b.localStart == a.localStart + shift && b.end == a.end + shift);
    }
    const bool memberReadBack = memberRead.get();
    ok = ok && memberReadBack;
    if (!synced.get())
        return failed(Error::WriteFailed);
    report(WriteStage::Synced);
    if (!memberReadBack && madeFromOld) {
        // Data made from the old blocks that does not read back: the member is deflated whole instead.
        failed(Error::VerifyFailed);
        wholeOnly = true;
        reused = {};
        return run();
    }
    if (!ok)
        return failed(Error::VerifyFailed);
    report(WriteStage::Verified);
    out.reset();
    if (renameat(dirFd, tempName.c_str(), AT_FDCWD, path.c_str()) != 0)
        return failed(Error::WriteFailed);
    fsync(dirFd);
    report(WriteStage::Replaced);
    return Error::Ok;
}

} // namespace archive::zip
