#include "ZipSplice.h"

#include "Deflate.h"
#include "DeflateReuse.h"
#include "FileBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace archive::zip {

namespace {

using filebytes::copyRangeWriting;
using filebytes::readAt;
using filebytes::writeAt;

constexpr uint64_t kEndRecord = 22;
constexpr uint64_t kCentralRecord = 46;
constexpr uint64_t kLocalHeader = 30;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

uint16_t u16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// True when an extra field block holds a ZIP64 field (whose sizes this does not rewrite).
bool hasZip64(const uint8_t *extra, size_t size)
{
    for (size_t at = 0; at + 4 <= size;) {
        if (u16(extra + at) == 0x0001)
            return true;
        at += 4 + u16(extra + at + 2);
    }
    return false;
}

// Waits for a thread of the splice, whichever way the splice ends.
struct JoinOnExit
{
    std::thread &thread;
    ~JoinOnExit()
    {
        if (thread.joinable())
            thread.join();
    }
};

// The places of one archive that a splice needs, read from the file.
struct Layout
{
    uint64_t centralStart = 0;
    std::vector<uint8_t> central; ///< the central directory, then the end record with its comment
    std::vector<size_t> records;  ///< each entry's place in `central`
    size_t endAt = 0;             ///< the end record's place in `central`
    uint64_t memberStart = 0;     ///< the changed member's local header
    uint64_t memberEnd = 0;       ///< past its data and data descriptor
    std::vector<uint8_t> localHeader;
};

bool readLayout(int fd, uint64_t size, uint64_t index, Layout &l)
{
    const uint64_t span = std::min<uint64_t>(size, kEndRecord + 0xFFFF);
    std::vector<uint8_t> tail(span);
    if (span < kEndRecord || !readAt(fd, tail.data(), span, size - span))
        return false;
    uint64_t end = span;
    for (uint64_t at = span - kEndRecord + 1; at-- > 0;)
        if (std::memcmp(tail.data() + at, "PK\x05\x06", 4) == 0 && at + kEndRecord + u16(&tail[at + 20]) == span) {
            end = at;
            break;
        }
    if (end == span)
        return false;
    const uint8_t *e = tail.data() + end;
    const uint64_t endPos = size - span + end;
    const uint16_t count = u16(e + 10);
    const uint32_t centralSize = u32(e + 12);
    l.centralStart = u32(e + 16);
    // One disk, no ZIP64 records, the central directory right before the end record.
    if (u16(e + 4) != 0 || u16(e + 6) != 0 || u16(e + 8) != count || count == 0xFFFF || centralSize == kAllOnes ||
        l.centralStart == kAllOnes || l.centralStart + centralSize != endPos || index >= count ||
        (endPos >= 20 && end >= 20 && std::memcmp(e - 20, "PK\x06\x07", 4) == 0))
        return false;
    l.central.resize(static_cast<size_t>(size - l.centralStart));
    if (!readAt(fd, l.central.data(), l.central.size(), l.centralStart))
        return false;
    l.endAt = centralSize;
    for (size_t at = 0; at < centralSize;) {
        const uint8_t *r = l.central.data() + at;
        if (at + kCentralRecord > centralSize || std::memcmp(r, "PK\x01\x02", 4) != 0)
            return false;
        const size_t length = kCentralRecord + u16(r + 28) + u16(r + 30) + u16(r + 32);
        if (at + length > centralSize || u32(r + 20) == kAllOnes || u32(r + 24) == kAllOnes ||
            u32(r + 42) == kAllOnes || u16(r + 34) != 0)
            return false;
        l.records.push_back(at);
        at += length;
    }
    if (l.records.size() != count)
        return false;

    const uint8_t *mine = l.central.data() + l.records[index];
    if (hasZip64(mine + kCentralRecord + u16(mine + 28), u16(mine + 30)))
        return false;
    l.memberStart = u32(mine + 42);
    uint8_t head[kLocalHeader];
    if (!readAt(fd, head, sizeof head, l.memberStart) || std::memcmp(head, "PK\x03\x04", 4) != 0)
        return false;
    const size_t variable = static_cast<size_t>(u16(head + 26)) + u16(head + 28);
    l.localHeader.assign(head, head + kLocalHeader);
    l.localHeader.resize(kLocalHeader + variable);
    if (!readAt(fd, l.localHeader.data() + kLocalHeader, variable, l.memberStart + kLocalHeader) ||
        hasZip64(l.localHeader.data() + kLocalHeader + u16(head + 26), u16(head + 28)))
        return false;
    l.memberEnd = l.memberStart + kLocalHeader + variable + u32(mine + 20);
    if (u16(head + 6) & 0x0008) { // a data descriptor follows, with or without its signature
        uint8_t d[16];
        if (l.memberEnd + 12 > l.centralStart || !readAt(fd, d, 12, l.memberEnd))
            return false;
        const bool signature = std::memcmp(d, "PK\x07\x08", 4) == 0 && l.memberEnd + 16 <= l.centralStart &&
                               readAt(fd, d, 16, l.memberEnd) && u32(d + 4) == u32(mine + 16);
        if (!signature && u32(d) != u32(mine + 16))
            return false;
        l.memberEnd += signature ? 16 : 12;
    }
    if (l.memberEnd > l.centralStart)
        return false;
    // No other member may begin inside the one replaced.
    for (const size_t at : l.records) {
        const uint32_t offset = u32(l.central.data() + at + 42);
        if (at != l.records[index] && offset >= l.memberStart && offset < l.memberEnd)
            return false;
    }
    return true;
}

} // namespace

std::optional<Error> ZipSplice::run()
{
    Layout l;
    if (!readLayout(fd, static_cast<uint64_t>(status.st_size), index, l))
        return std::nullopt;

    // The member's new data is made while the part before it is copied.
    std::vector<uint8_t> deflated;
    bool deflatedOk = true;
    std::thread deflater;
    if (method != 0) {
        // A deflated member keeps the old stream's blocks that the change left as they were.
        const uint8_t *mine = l.central.data() + l.records[index];
        const uint64_t oldAt = l.memberStart + l.localHeader.size();
        const uint32_t oldSize = u32(mine + 20);
        const bool wasDeflated = u16(mine + 10) == 8 && oldAt + oldSize <= l.memberEnd;
        deflater = std::thread([&, oldAt, oldSize, wasDeflated] {
            std::vector<uint8_t> old(wasDeflated ? oldSize : 0);
            deflatedOk = (wasDeflated && readAt(fd, old.data(), old.size(), oldAt) &&
                          deflateReusing(old, *data, deflated, reused)) ||
                         deflateBest(*data, deflated);
        });
    }
    const JoinOnExit deflaterJoiner{deflater};

    const size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        return Error::WriteFailed;
    uint64_t written = 0;
    auto report = [&](WriteStage stage) {
        if (progress)
            progress(stage, written);
    };
    auto failed = [&](Error error) {
        if (out >= 0)
            ::close(out);
        unlink(temp.c_str());
        return error;
    };
    // The new archive takes the old one's owner and permissions; only the owner and root may give a file
    // away, so a refused owner change leaves the permissions alone.
    if (fchown(out, status.st_uid, status.st_gid) != 0) {
    }
    if (fchmod(out, status.st_mode & 07777) != 0)
        return failed(Error::WriteFailed);
    report(WriteStage::Writing);

    // The disk starts on each copied piece at once, while the rest is made; fsync below waits for it all.
    if (!copyRangeWriting(fd, 0, out, 0, l.memberStart))
        return failed(Error::WriteFailed);
    written = l.memberStart;
    report(WriteStage::Writing);

    if (deflater.joinable())
        deflater.join();
    if (!deflatedOk)
        return failed(Error::WriteFailed);
    const std::vector<uint8_t> &body = method != 0 ? deflated : *data;
    uLong crc = crc32(0, nullptr, 0);
    for (size_t done = 0; done < data->size();) {
        const auto piece = static_cast<uInt>(std::min<size_t>(data->size() - done, 1u << 30));
        crc = crc32(crc, data->data() + done, piece);
        done += piece;
    }
    const uint64_t newEnd = l.memberStart + l.localHeader.size() + body.size();
    const uint64_t newCentral = l.centralStart + newEnd - l.memberEnd;
    if (newCentral + l.central.size() >= kAllOnes)
        return failed(Error::WriteFailed);
    const auto delta = static_cast<int64_t>(newEnd) - static_cast<int64_t>(l.memberEnd);

    // The same fields change in the local header (at 4) and in the central record (at 6): no data descriptor
    // any more, the method's own option bits cleared when the method changes, the version needed for deflate.
    auto update = [&](uint8_t *p) {
        const uint16_t oldMethod = u16(p + 4);
        uint16_t flags = static_cast<uint16_t>(u16(p + 2) & ~0x0008);
        if (oldMethod != method)
            flags &= static_cast<uint16_t>(~0x0006);
        put16(p + 2, flags);
        if (method == 8 && (u16(p) & 0xFF) < 20)
            put16(p, static_cast<uint16_t>((u16(p) & 0xFF00) | 20));
        put16(p + 4, method);
        put32(p + 10, static_cast<uint32_t>(crc));
        put32(p + 14, static_cast<uint32_t>(body.size()));
        put32(p + 18, static_cast<uint32_t>(data->size()));
    };
    update(l.localHeader.data() + 4);
    if (!writeAt(out, l.localHeader.data(), l.localHeader.size(), l.memberStart) ||
        !writeAt(out, body.data(), body.size(), l.memberStart + l.localHeader.size()))
        return failed(Error::WriteFailed);
    written = newEnd;
    report(WriteStage::Writing);

    if (!copyRangeWriting(fd, l.memberEnd, out, newEnd, l.centralStart - l.memberEnd))
        return failed(Error::WriteFailed);
    written = newCentral;
    report(WriteStage::Writing);

    for (size_t i = 0; i < l.records.size(); ++i) {
        uint8_t *r = l.central.data() + l.records[i];
        if (i == index)
            update(r + 6);
        else if (u32(r + 42) > l.memberStart)
            put32(r + 42, static_cast<uint32_t>(u32(r + 42) + delta));
    }
    put32(l.central.data() + l.endAt + 16, static_cast<uint32_t>(newCentral));
    if (!writeAt(out, l.central.data(), l.central.size(), newCentral))
        return failed(Error::WriteFailed);
    written = newCentral + l.central.size();
    report(WriteStage::Writing);

    // The new archive is read back (from memory) while the disk takes it; both must succeed before the
    // rename. A verifier that cannot get a thread of its own runs after the flush.
    bool verified = !verify;
    std::thread verifier;
    if (verify) {
        try {
            verifier = std::thread([&] { verified = verify(temp); });
        } catch (const std::system_error &) {
        }
    }
    const JoinOnExit verifierJoiner{verifier};
    const bool synced = fsync(out) == 0;
    const int closing = out;
    out = -1;
    if (::close(closing) != 0 || !synced)
        return failed(Error::WriteFailed);
    report(WriteStage::Synced);
    if (verifier.joinable())
        verifier.join();
    else if (verify)
        verified = verify(temp);
    if (!verified)
        return failed(Error::VerifyFailed);
    report(WriteStage::Verified);
    if (rename(temp.c_str(), path.c_str()) != 0)
        return failed(Error::WriteFailed);
    fsync(dirFd);
    report(WriteStage::Replaced);
    return Error::Ok;
}

} // namespace archive::zip
