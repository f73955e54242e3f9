/*
 * Patches a copy of a parsed member's header in place, so its length and the offsets recorded in
 * the LzhMember stay good. Fields are written first, then the base checksum of levels 0 and 1,
 * then the header CRC, because each later value covers the earlier ones. checksumsValid recomputes
 * the same two values the same way for a header as it stands.
 */
#include "HeaderRewriter.h"

#include "ByteOrder.h"
#include "HeaderWalker.h"

#include <cstring>
#include <ctime>

namespace unlha32 {

namespace {

constexpr uint8_t kExtHeaderCrc = 0x00;
constexpr uint8_t kExtWindowsTimes = 0x41;
constexpr uint8_t kExtSizes64 = 0x42;
constexpr uint8_t kExtUnixTime = 0x54;
// 100 ns intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpoch = 116444736000000000ull;

uint32_t unixToDosTime(int64_t t)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm) || tm.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1980-01-01
    // Seconds are halved to fit five bits, so 10:20:31 is stored as 10, 20, 15 and reads back as
    // 10:20:30.
    return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
           (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
           (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

uint8_t baseChecksum(const uint8_t *header)
{
    // The length byte leaves out itself and the checksum byte: a value of 40 means 42 bytes, of
    // which 2 to 41 are summed.
    const size_t baseSize = static_cast<size_t>(header[0]) + 2;
    unsigned sum = 0;
    for (size_t i = 2; i < baseSize; ++i)
        sum += header[i];
    return static_cast<uint8_t>(sum);
}

const ExtHeader *headerCrcExt(const LzhMember &member)
{
    // The size must hold the type byte, the two CRC bytes and the next-size field, so at least 5
    // or, with four-byte sizes, 7.
    for (const ExtHeader &ext : member.extHeaders)
        if (ext.type == kExtHeaderCrc && ext.size >= 3 + member.sizeFieldBytes)
            return &ext;
    return nullptr;
}

} // namespace

bool HeaderRewriter::rebuild(const uint8_t *header, const LzhMember &member, const NewContent &content,
                             std::vector<uint8_t> &out)
{
    out.assign(header, header + member.headerSize());
    uint8_t *h = out.data();
    std::memcpy(h + 2, content.method, 5);
    uint64_t packedField = content.dataSize;
    // With a base of 42 bytes in a header of 70, 1000 data bytes are stored as 1028; parseHeader
    // subtracts the same 28 again.
    if (member.level <= 1) // level 1's packed size counts its extended headers
        packedField += member.headerSize() - (static_cast<size_t>(h[0]) + 2);
    // By now out is already partly rewritten, so a caller must not use it after false.
    if (packedField > 0xFFFFFFFFu || content.originalSize > 0xFFFFFFFFu)
        return false;
    writeLe(h + 7, packedField, 4);
    writeLe(h + 11, content.originalSize, 4);
    writeLe(h + 15, member.level <= 1 ? unixToDosTime(content.time) : static_cast<uint64_t>(content.time), 4);
    if (member.hasCrc)
        writeLe(h + member.crcOffset, content.crc, 2);
    if (member.unixExtOffset != 0)
        writeLe(h + member.unixExtOffset + 2, static_cast<uint64_t>(content.time), 4);
    for (const ExtHeader &ext : member.extHeaders) {
        uint8_t *body = h + ext.offset + 1;
        const size_t bodySize = ext.size - 1 - member.sizeFieldBytes;
        if (ext.type == kExtUnixTime && bodySize >= 4)
            writeLe(body, static_cast<uint64_t>(content.time), 4);
        else if (ext.type == kExtWindowsTimes && bodySize >= 24)
            writeLe(body + 8, static_cast<uint64_t>(content.time) * 10000000ull + kFileTimeEpoch, 8);
        else if (ext.type == kExtSizes64 && bodySize >= 16) {
            writeLe(body, packedField, 8);
            writeLe(body + 8, content.originalSize, 8);
        }
    }
    if (member.level <= 1)
        h[1] = baseChecksum(h);
    // headerCrc counts the field itself as zero, so the old value in it does no harm.
    if (const ExtHeader *crcExt = headerCrcExt(member)) {
        const size_t field = crcExt->offset + 1;
        writeLe(h + field, HeaderWalker::headerCrc(h, out.size(), field), 2);
    }
    return true;
}

bool HeaderRewriter::checksumsValid(const uint8_t *header, const LzhMember &member)
{
    if (member.level <= 1 && header[1] != baseChecksum(header))
        return false;
    if (const ExtHeader *crcExt = headerCrcExt(member)) {
        const size_t field = crcExt->offset + 1;
        return readLe(header + field, 2) == HeaderWalker::headerCrc(header, member.headerSize(), field);
    }
    return true;
}

} // namespace unlha32
