#include "HeaderWalker.h"

#include "ByteOrder.h"
#include "Crc16.h"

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

bool isSjisLead(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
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
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

// Walks the chain of extended headers that starts at `first` (absolute) with the given first size.
// Every header must lie before `limit`. Fills the member's fields from the types it knows.
bool readExtHeaders(const uint8_t *data, size_t limit, size_t recordStart, size_t first, uint64_t firstSize,
                    size_t sizeBytes, LzhMember &m, std::string &fileName, std::string &dirName, size_t &total)
{
    size_t p = first;
    uint64_t s = firstSize;
    total = 0;
    while (s != 0) {
        if (s < 1 + sizeBytes || p > limit || s > limit - p || m.extHeaders.size() > 4096)
            return false;
        const size_t size = static_cast<size_t>(s);
        const uint8_t type = data[p];
        const uint8_t *body = data + p + 1;
        const size_t bodySize = size - 1 - sizeBytes;
        m.extHeaders.push_back({type, p - recordStart, size});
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
            if (bodySize >= 16 && m.level >= 2) {
                m.dataSize = readLe64(body);
                m.originalSize = readLe64(body + 8);
            }
            break;
        case 0x50:
            if (bodySize >= 2) {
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
        s = readLe(data + p + size - sizeBytes, static_cast<int>(sizeBytes));
        p += size;
    }
    return true;
}

std::string joinName(const std::string &dir, const std::string &file)
{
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
    Crc16 crc;
    const uint8_t zero[2] = {0, 0};
    crc.update(header, crcFieldOffset);
    crc.update(zero, 2);
    crc.update(header + crcFieldOffset + 2, headerSize - crcFieldOffset - 2);
    return crc.value();
}

bool HeaderWalker::parseHeader(const uint8_t *data, size_t size, size_t pos, LzhMember &m)
{
    m = LzhMember{};
    if (pos >= size || size - pos < 22)
        return false;
    const uint8_t *h = data + pos;
    const size_t avail = size - pos;
    if (!looksLikeMethod(h + 2))
        return false;
    m.offset = pos;
    m.method.assign(reinterpret_cast<const char *>(h + 2), 5);
    m.dataSize = readLe(h + 7, 4);
    m.originalSize = readLe(h + 11, 4);
    const uint32_t rawTime = readLe(h + 15, 4);
    m.level = h[20];

    std::string fileName;
    std::string dirName;
    size_t extTotal = 0;
    switch (m.level) {
    case 0:
    case 1: {
        const size_t headerSize = static_cast<size_t>(h[0]) + 2;
        if (headerSize > avail || headerSize < 22)
            return false;
        unsigned sum = 0;
        for (size_t i = 2; i < headerSize; ++i)
            sum += h[i];
        if ((sum & 0xFF) != h[1])
            return false;
        const size_t nameLength = h[21];
        if (22 + nameLength > headerSize)
            return false;
        fileName.assign(reinterpret_cast<const char *>(h + 22), nameLength);
        m.attribute = h[19];
        m.time = dosTimeToUnix(rawTime);
        m.crcOffset = 22 + nameLength;
        m.hasCrc = m.crcOffset + 2 <= headerSize;
        if (m.hasCrc)
            m.crc = static_cast<uint16_t>(readLe(h + m.crcOffset, 2));
        // Amiga archivers keep a comment after a zero byte in the name.
        fileName = fileName.substr(0, fileName.find('\0'));
        // Some Amiga archivers write level 1's layout (OS id, extended headers) under the level byte 0.
        const bool levelOneLayout = m.level == 0 && m.hasCrc && m.crcOffset + 5 == headerSize &&
                                    h[m.crcOffset + 2] != 'U' && readLe(h + headerSize - 2, 2) != 0;
        if (m.level == 0 && !levelOneLayout) {
            const size_t ext = m.crcOffset + 2;
            if (m.hasCrc && ext + 6 <= headerSize && h[ext] == 'U') {
                m.unixExtOffset = ext;
                m.time = readLe(h + ext + 2, 4);
            }
            m.dataOffset = pos + headerSize;
            break;
        }
        if (m.crcOffset + 5 > headerSize)
            return false;
        m.osId = h[m.crcOffset + 2];
        if (!readExtHeaders(data, size, pos, pos + headerSize, readLe(h + headerSize - 2, 2), 2, m, fileName, dirName,
                            extTotal))
            return false;
        if (extTotal > m.dataSize)
            return false;
        m.dataSize -= extTotal;
        m.dataOffset = pos + headerSize + extTotal;
        break;
    }
    case 2: {
        if (avail < kLevel2BaseSize)
            return false;
        m.osId = h[23];
        size_t headerSize = readLe(h, 2);
        // OS-9/68k archivers store a header size two bytes short.
        if (m.osId == 'K')
            headerSize += 2;
        if (headerSize < kLevel2BaseSize || headerSize > avail)
            return false;
        m.hasCrc = true;
        m.crcOffset = 21;
        m.crc = static_cast<uint16_t>(readLe(h + 21, 2));
        m.time = rawTime;
        if (!readExtHeaders(data, pos + headerSize, pos, pos + kLevel2BaseSize, readLe(h + 24, 2), 2, m, fileName,
                            dirName, extTotal))
            return false;
        m.dataOffset = pos + headerSize;
        break;
    }
    case 3: {
        if (avail < kLevel3BaseSize || readLe(h, 2) != 4)
            return false;
        m.osId = h[23];
        const size_t headerSize = readLe(h + 24, 4);
        if (headerSize < kLevel3BaseSize || headerSize > avail)
            return false;
        m.sizeFieldBytes = 4;
        m.hasCrc = true;
        m.crcOffset = 21;
        m.crc = static_cast<uint16_t>(readLe(h + 21, 2));
        m.time = rawTime;
        if (!readExtHeaders(data, pos + headerSize, pos, pos + kLevel3BaseSize, readLe(h + 28, 4), 4, m, fileName,
                            dirName, extTotal))
            return false;
        m.dataOffset = pos + headerSize;
        break;
    }
    default:
        return false;
    }

    m.name = joinName(dirName, fileName);
    // An entry with an empty file name names a folder.
    m.isDirectory = m.isDirectory || m.name.empty() || m.name.back() == '/';
    if (m.method == "-lhd-") {
        m.isSymlink = m.isSymlink || fileName.find('|') != std::string::npos;
        m.isDirectory = !m.isSymlink;
    }
    if (m.dataSize > size - m.dataOffset) {
        m.truncated = true;
        m.dataSize = size - m.dataOffset;
    }
    return true;
}

ArchiveLayout HeaderWalker::walk(const uint8_t *data, size_t size)
{
    ArchiveLayout layout;
    LzhMember member;
    size_t pos = 0;
    if (!parseHeader(data, size, 0, member)) {
        // A self-extractor or other leading bytes: the archive starts at the first valid header.
        bool found = false;
        for (pos = 1; pos + 22 <= size; ++pos) {
            if (data[pos + 2] == '-' && data[pos + 6] == '-' && parseHeader(data, size, pos, member)) {
                found = true;
                break;
            }
        }
        if (!found)
            return layout;
    }
    layout.valid = true;
    for (;;) {
        if (pos >= size || data[pos] == 0) {
            layout.end = pos < size ? pos : size;
            break;
        }
        if (!parseHeader(data, size, pos, member)) {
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
