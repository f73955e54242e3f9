/*
 * Finds the members of an LZH archive from their headers, without decoding any data. walk starts
 * at the first byte or, failing that, where findFirstHeader finds a header, then records a member
 * and jumps to its recordEnd until a zero byte, the file's end or damage stops it. parseHeader
 * decodes headers for both routes from the bytes it is handed; when they are too few it reports
 * how many it needs, and readHeader fetches them and parses anew. Levels 0 to 3 differ in layout
 * but fill the same LzhMember.
 */
#include "HeaderWalker.h"

#include "ByteOrder.h"
#include "Crc16.h"
#include "Sjis.h"

#include <algorithm>
#include <cstring>

#include <ctime>

namespace unlha32 {

namespace {

constexpr size_t kLevel2BaseSize = 26;
constexpr size_t kLevel3BaseSize = 32;

bool isMethodChar(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool looksLikeMethod(const uint8_t *p)
{
    return p[0] == '-' && p[4] == '-' && (p[1] == 'l' || p[1] == 'p') && isMethodChar(p[2]) && isMethodChar(p[3]);
}

int64_t dosTimeToUnix(uint32_t dos)
{
    std::tm tm{};
    tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    // A negative value has mktime work out from the local zone whether summer time applied, as the
    // DOS fields hold local time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

using Parse = HeaderWalker::Parse;

// Walks the chain of extended headers that starts at `first` (relative to the header) with the given first
// size. Every header must end at or before `limit`; one that ends past the `avail` bytes at hand asks for more.
// Fills the member's fields from the types it knows.
Parse readExtHeaders(const uint8_t *h, size_t avail, size_t limit, size_t first, uint64_t firstSize, size_t sizeBytes,
                     LzhMember &m, std::string &fileName, std::string &dirName, size_t &total, size_t &needed,
                     uint64_t *work)
{
    // Each size counts the type byte, the body and the size of the next header, which fills its
    // last sizeBytes. With two-byte sizes, a header of size 5 has a type byte, a two-byte body and
    // a next size; a next size of 0 ends the chain.
    size_t p = first;
    uint64_t s = firstSize;
    total = 0;
    m.extHeaders.clear();
    while (s != 0) {
        // The lower bound makes sure that p advances and that bodySize cannot wrap; comparing s
        // with limit - p avoids an overflowing sum for a 32-bit size.
        if (s < 1 + sizeBytes || p > limit || s > limit - p || m.extHeaders.size() > 4096)
            return Parse::Invalid;
        const size_t size = static_cast<size_t>(s);
        if (work)
            ++*work;
        if (p + size > avail) {
            needed = p + size;
            return Parse::NeedMore;
        }
        const uint8_t type = h[p];
        const uint8_t *body = h + p + 1;
        const size_t bodySize = size - 1 - sizeBytes;
        m.extHeaders.push_back({type, p, size});
        switch (type) {
        case 0x01:
            fileName.assign(reinterpret_cast<const char *>(body), bodySize);
            fileName = fileName.substr(0, fileName.find('\0'));
            break;
        case 0x02:
            dirName.assign(reinterpret_cast<const char *>(body), bodySize);
            break;
        case 0x40:
            if (bodySize >= 1)
                m.attribute = body[0];
            break;
        case 0x42:
            // Below level 2 the base header's packed size must stand, since parseHeader still
            // subtracts the extended headers from it.
            if (bodySize >= 16 && m.level >= 2) {
                m.dataSize = readLe64(body);
                m.originalSize = readLe64(body + 8);
            }
            break;
        case 0x50:
            if (bodySize >= 2) {
                // The top four bits hold the Unix file type: 0xA1FF masks to 0xA000, a link, and
                // 0x41ED to 0x4000, a folder. A flag once set stays set.
                const uint32_t mode = readLe(body, 2) & 0xF000;
                m.isSymlink = m.isSymlink || mode == 0xA000;
                m.isDirectory = m.isDirectory || mode == 0x4000;
            }
            break;
        case 0x54:
            if (bodySize >= 4)
                m.time = readLe(body, 4);
            break;
        default:
            break;
        }
        total += size;
        s = readLe(h + p + size - sizeBytes, static_cast<int>(sizeBytes));
        p += size;
    }
    return Parse::Ok;
}

std::string joinName(const std::string &dir, const std::string &file)
{
    // Joining a, 0xFF, b with c.txt gives a/b/c.txt; an empty file name leaves the trailing slash
    // by which parseHeader knows a folder.
    std::string name = HeaderWalker::normalizeSeparators(dir);
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += HeaderWalker::normalizeSeparators(file);
    return name;
}

} // namespace

std::string HeaderWalker::normalizeSeparators(const std::string &stored)
{
    std::string out = stored;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<uint8_t>(out[i]);
        // The second byte of a Shift-JIS character may equal a backslash, as in 0x83 0x5C;
        // replacing it would break the character, so pairs are skipped whole.
        if (isSjisLead(c) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == 0xFF)
            out[i] = '/';
    }
    return out;
}

uint16_t HeaderWalker::headerCrc(const uint8_t *header, size_t headerSize, size_t crcFieldOffset)
{
    // The CRC is defined over the whole header with its own field as zero, so it is fed in three
    // runs. The field's two bytes must lie inside headerSize, or the last length wraps.
    Crc16 crc;
    const uint8_t zero[2] = {0, 0};
    crc.update(header, crcFieldOffset);
    crc.update(zero, 2);
    crc.update(header + crcFieldOffset + 2, headerSize - crcFieldOffset - 2);
    return crc.value();
}

HeaderWalker::Parse HeaderWalker::parseHeader(const uint8_t *h, size_t avail, uint64_t pos, uint64_t fileSize,
                                              LzhMember &m, size_t &needed, uint64_t *work)
{
    // Fields from an earlier try are cleared, so a call after NeedMore starts from nothing.
    m = LzhMember{};
    if (pos >= fileSize)
        return Parse::Invalid;
    const uint64_t fileAvail = fileSize - pos;
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(fileAvail, kMaxHeaderBytes));
    avail = std::min(avail, limit);
    // The header needs n bytes: go on, ask for them, or give up when the file or the limit cannot hold them.
    const auto require = [&](size_t n) {
        // With 4096 bytes at hand, a header of 5000 gives NeedMore and needed = 5000 if the limit
        // allows it, and Invalid if not, so a caller is not sent for bytes the file lacks.
        if (n <= avail)
            return Parse::Ok;
        if (n > limit)
            return Parse::Invalid;
        needed = n;
        return Parse::NeedMore;
    };
    if (const Parse r = require(22); r != Parse::Ok)
        return r;
    if (!looksLikeMethod(h + 2))
        return Parse::Invalid;
    m.offset = pos;
    m.method.assign(reinterpret_cast<const char *>(h + 2), 5);
    m.dataSize = readLe(h + 7, 4);
    m.originalSize = readLe(h + 11, 4);
    const uint32_t rawTime = readLe(h + 15, 4);
    m.level = h[20];

    std::string fileName;
    std::string dirName;
    size_t extTotal = 0;
    size_t headerSize = 0;
    switch (m.level) {
    case 0:
    case 1: {
        headerSize = static_cast<size_t>(h[0]) + 2;
        if (headerSize < 22)
            return Parse::Invalid;
        if (const Parse r = require(headerSize); r != Parse::Ok)
            return r;
        unsigned sum = 0;
        for (size_t i = 2; i < headerSize; ++i)
            sum += h[i];
        if (work)
            *work += headerSize / 32;
        if ((sum & 0xFF) != h[1])
            return Parse::Invalid;
        const size_t nameLength = h[21];
        if (22 + nameLength > headerSize)
            return Parse::Invalid;
        fileName.assign(reinterpret_cast<const char *>(h + 22), nameLength);
        m.attribute = h[19];
        m.time = dosTimeToUnix(rawTime);
        // The data CRC follows the name: with 8 name bytes it lies at 30, and a base header of
        // fewer than 32 bytes has none.
        m.crcOffset = 22 + nameLength;
        m.hasCrc = m.crcOffset + 2 <= headerSize;
        if (m.hasCrc)
            m.crc = static_cast<uint16_t>(readLe(h + m.crcOffset, 2));
        // Amiga archivers keep a comment after a zero byte in the name.
        fileName = fileName.substr(0, fileName.find('\0'));
        // Some Amiga archivers write level 1's layout (OS id, extended headers) under the level byte 0.
        const bool levelOneLayout = m.level == 0 && m.hasCrc && m.crcOffset + 5 == headerSize &&
                                    h[m.crcOffset + 2] != 'U' && readLe(h + headerSize - 2, 2) != 0;
        // A plain level 0 header ends with its base. An optional part after the CRC that starts
        // with 'U' carries a Unix time, which replaces the DOS one; its offset is kept so that
        // HeaderRewriter can update the same field.
        if (m.level == 0 && !levelOneLayout) {
            const size_t ext = m.crcOffset + 2;
            if (m.hasCrc && ext + 6 <= headerSize && h[ext] == 'U') {
                m.unixExtOffset = ext;
                m.time = readLe(h + ext + 2, 4);
            }
            break;
        }
        if (m.crcOffset + 5 > headerSize)
            return Parse::Invalid;
        m.osId = h[m.crcOffset + 2];
        const Parse r = readExtHeaders(h, avail, limit, headerSize, readLe(h + headerSize - 2, 2), 2, m, fileName,
                                       dirName, extTotal, needed, work);
        if (r != Parse::Ok)
            return r;
        // The packed size of this layout includes the extended headers: 1028 with 28 bytes of them
        // leaves 1000 bytes of data. A total above the packed size would wrap the subtraction.
        if (extTotal > m.dataSize)
            return Parse::Invalid;
        m.dataSize -= extTotal;
        headerSize += extTotal;
        break;
    }
    case 2: {
        if (const Parse r = require(kLevel2BaseSize); r != Parse::Ok)
            return r;
        m.osId = h[23];
        headerSize = readLe(h, 2);
        // OS-9/68k archivers store a header size two bytes short.
        if (m.osId == 'K')
            headerSize += 2;
        if (headerSize < kLevel2BaseSize)
            return Parse::Invalid;
        if (const Parse r = require(headerSize); r != Parse::Ok)
            return r;
        m.hasCrc = true;
        m.crcOffset = 21;
        m.crc = static_cast<uint16_t>(readLe(h + 21, 2));
        m.time = rawTime;
        // The level 2 size covers the extended headers too, so the chain is bounded by headerSize,
        // and the data starts there even when the chain ends earlier.
        const Parse r = readExtHeaders(h, avail, headerSize, kLevel2BaseSize, readLe(h + 24, 2), 2, m, fileName,
                                       dirName, extTotal, needed, work);
        if (r != Parse::Ok)
            return r;
        break;
    }
    case 3: {
        if (const Parse r = require(kLevel3BaseSize); r != Parse::Ok)
            return r;
        if (readLe(h, 2) != 4)
            return Parse::Invalid;
        m.osId = h[23];
        headerSize = readLe(h + 24, 4);
        if (headerSize < kLevel3BaseSize)
            return Parse::Invalid;
        if (const Parse r = require(headerSize); r != Parse::Ok)
            return r;
        m.sizeFieldBytes = 4;
        m.hasCrc = true;
        m.crcOffset = 21;
        m.crc = static_cast<uint16_t>(readLe(h + 21, 2));
        m.time = rawTime;
        const Parse r = readExtHeaders(h, avail, headerSize, kLevel3BaseSize, readLe(h + 28, 4), 4, m, fileName,
                                       dirName, extTotal, needed, work);
        if (r != Parse::Ok)
            return r;
        break;
    }
    default:
        return Parse::Invalid;
    }
    m.dataOffset = pos + headerSize;

    m.name = joinName(dirName, fileName);
    // An entry with an empty file name names a folder.
    m.isDirectory = m.isDirectory || m.name.empty() || m.name.back() == '/';
    // Overrides what the name suggested: an entry of this method is a link, marked by a '|' in the
    // file name or by its mode, and otherwise a folder.
    if (m.method == "-lhd-") {
        m.isSymlink = m.isSymlink || fileName.find('|') != std::string::npos;
        m.isDirectory = !m.isSymlink;
    }
    // The header was found to lie within the file, so the subtraction cannot wrap. Data cut short
    // is kept up to the file's end and flagged, and the member still parses as Ok.
    if (m.dataSize > fileSize - m.dataOffset) {
        m.truncated = true;
        m.dataSize = fileSize - m.dataOffset;
    }
    return Parse::Ok;
}

bool HeaderWalker::readHeader(const ByteSource &source, uint64_t pos, LzhMember &member,
                              std::vector<uint8_t> *headerBytes)
{
    const uint64_t size = source.size();
    if (pos >= size)
        return false;
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(size - pos, kMaxHeaderBytes));
    std::vector<uint8_t> buffer(std::min<size_t>(limit, 4096));
    if (!source.readAt(pos, buffer.data(), buffer.size()))
        return false;
    for (;;) {
        size_t needed = 0;
        const Parse r = parseHeader(buffer.data(), buffer.size(), pos, size, member, needed);
        if (r == Parse::Invalid)
            return false;
        if (r == Parse::Ok) {
            if (headerBytes) {
                buffer.resize(member.headerSize());
                *headerBytes = std::move(buffer);
            }
            return true;
        }
        // Grow at least twofold, so a long chain of extended headers is read in few steps.
        const size_t had = buffer.size();
        // Without progress the loop would parse the same bytes forever.
        if (needed <= had)
            return false;
        // From 4096 bytes, a need of 5000 reads up to 8192. needed never exceeds limit, so the cap
        // cannot cut below it.
        buffer.resize(std::min(limit, std::max(needed, had * 2)));
        if (!source.readAt(pos + had, buffer.data() + had, buffer.size() - had))
            return false;
    }
}

bool HeaderWalker::plausibleBase(const uint8_t *h, size_t avail, uint64_t left)
{
    // Judges a place without building a member or following extended headers; a true result is
    // only a candidate that parseHeader must still confirm.
    if (avail < 22 || left < 22 || !looksLikeMethod(h + 2))
        return false;
    switch (h[20]) {
    case 0:
    case 1: {
        const size_t headerSize = static_cast<size_t>(h[0]) + 2;
        if (headerSize < 22 || headerSize > avail || headerSize > left)
            return false;
        unsigned sum = 0;
        for (size_t i = 2; i < headerSize; ++i)
            sum += h[i];
        return (sum & 0xFF) == h[1];
    }
    case 2:
        return avail >= kLevel2BaseSize && readLe(h, 2) >= kLevel2BaseSize && readLe(h, 2) <= left;
    case 3:
        return avail >= kLevel3BaseSize && readLe(h, 2) == 4 && readLe(h + 24, 4) >= kLevel3BaseSize &&
               readLe(h + 24, 4) <= left;
    default:
        return false;
    }
}

bool HeaderWalker::findFirstHeader(const ByteSource &source, uint64_t &pos, LzhMember &member)
{
    // A self-extractor or other leading bytes: the archive starts at the first valid header. The bytes are
    // read once, through a window that holds the longest header after every place looked at, and each
    // place is judged on the bytes at hand: the base header's cheap checks (the method, the level 0/1
    // checksum, the level 2/3 size against what is left) come first, and the work spent on places that
    // pass them but are no header is bounded too, so that a crafted file costs what a file of zeros does.
    const uint64_t size = source.size();
    const uint64_t scanEnd = std::min(size, kMaxLeadingBytes);
    constexpr size_t kStep = size_t(1) << 20;
    std::vector<uint8_t> window;
    window.reserve(kStep + kMaxHeaderBytes);
    uint64_t windowStart = 0;
    // Effort parseHeader spends on false headers: one unit per extended header and one per 32
    // bytes summed. The allowance grows with the distance covered: at offset 1048576 it is 262144
    // + 65536 = 327680.
    uint64_t work = 0;
    for (uint64_t base = 0; base + 22 <= scanEnd; base += kStep) {
        // Keep the bytes from base on, and read up to kStep + kMaxHeaderBytes past it.
        const size_t keep = static_cast<size_t>(std::min<uint64_t>(window.size(), windowStart + window.size() - base));
        // The tail of the last window, up to kMaxHeaderBytes long, moves to the front as the start
        // of the new one; the two regions may overlap, hence memmove.
        if (keep > 0)
            std::memmove(window.data(), window.data() + (base - windowStart), keep);
        window.resize(keep);
        windowStart = base;
        const uint64_t want = std::min<uint64_t>(size - base, kStep + kMaxHeaderBytes);
        if (want > keep) {
            window.resize(static_cast<size_t>(want));
            if (!source.readAt(base + keep, window.data() + keep, static_cast<size_t>(want - keep)))
                return false;
        }
        const size_t stop = static_cast<size_t>(std::min<uint64_t>(kStep, scanEnd - base));
        // Offset 0 is left out because walk has already tried it with readHeader. Stopping at
        // kStep leaves kMaxHeaderBytes, or the file's rest, from each place on, so parseHeader
        // never answers NeedMore here.
        for (size_t i = base == 0 ? 1 : 0; i < stop && base + i + 22 <= scanEnd; ++i) {
            if (window[i + 2] != '-' || window[i + 6] != '-' ||
                !plausibleBase(window.data() + i, window.size() - i, size - (base + i)))
                continue;
            size_t needed = 0;
            if (parseHeader(window.data() + i, window.size() - i, base + i, size, member, needed, &work) == Parse::Ok) {
                pos = base + i;
                return true;
            }
            // False headers so dense that they cost more than the bytes looked through: no archive.
            if (work > (base + i) / 4 + 65536)
                return false;
        }
    }
    return false;
}

ArchiveLayout HeaderWalker::walk(const ByteSource &source)
{
    ArchiveLayout layout;
    LzhMember member;
    const uint64_t size = source.size();
    uint64_t pos = 0;
    // The member read here only proves the start; the loop reads it again from pos, which stays 0
    // when the first byte begins a header.
    if (!readHeader(source, 0, member)) {
        if (!findFirstHeader(source, pos, member))
            return layout;
    }
    layout.valid = true;
    for (;;) {
        uint8_t first = 0;
        // A zero byte where a header would begin ends the archive, and so does the file's end,
        // without counting as damage.
        if (pos >= size || !source.readAt(pos, &first, 1) || first == 0) {
            layout.end = std::min(pos, size);
            break;
        }
        // Members already found are kept and valid stays true; end marks where the unreadable
        // header begins.
        if (!readHeader(source, pos, member)) {
            layout.damaged = true;
            layout.end = pos;
            break;
        }
        layout.members.push_back(member);
        if (member.truncated) {
            layout.damaged = true;
            layout.end = size;
            break;
        }
        pos = member.recordEnd();
    }
    return layout;
}

} // namespace unlha32
