#include "ZipLayout.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cstring>

namespace archive::zip {

namespace {

constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kZip64LocatorSize = 20;
// Bytes after the end record that are looked through for it: padding of old tools (^Z, zeros) is short.
constexpr uint64_t kMostTrailing = 64 * 1024;

bool is(const uint8_t *p, const char *signature)
{
    return std::memcmp(p, signature, 4) == 0;
}

// The end record's fields, and where the central directory lies according to it and a ZIP64 end record.
struct End
{
    uint64_t at = 0;
    uint64_t count = 0;
    uint64_t centralSize = 0;
    uint64_t centralStart = 0;
    bool zip64 = false;
    uint64_t zip64At = 0;
    uint64_t locatorAt = 0;
};

// Reads the end record at `at` (and a ZIP64 end record it leads to); false when they do not describe a
// central directory that ends where the next record begins.
Error readEnd(int fd, uint64_t size, const uint8_t *e, uint64_t at, End &end)
{
    end = End{};
    end.at = at;
    uint64_t centralEnd = at;
    uint8_t locator[kZip64LocatorSize];
    if (at >= kZip64LocatorSize && platform::readFullAt(fd, locator, sizeof locator, at - kZip64LocatorSize) &&
        is(locator, "PK\x06\x07")) {
        uint8_t record[kZip64EndSize];
        const uint64_t recordAt = get64(locator + 8);
        if (get32(locator + 4) != 0 || get32(locator + 16) > 1)
            return Error::MultiPart;
        if (recordAt + kZip64EndSize > at - kZip64LocatorSize ||
            !platform::readFullAt(fd, record, sizeof record, recordAt) || !is(record, "PK\x06\x06"))
            return Error::Damaged;
        if (get32(record + 16) != 0 || get32(record + 20) != 0 || get64(record + 24) != get64(record + 32))
            return Error::MultiPart;
        end.zip64 = true;
        end.zip64At = recordAt;
        end.locatorAt = at - kZip64LocatorSize;
        end.count = get64(record + 32);
        end.centralSize = get64(record + 40);
        end.centralStart = get64(record + 48);
        centralEnd = recordAt;
    } else {
        if (get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != get16(e + 10))
            return Error::MultiPart;
        end.count = get16(e + 10);
        end.centralSize = get32(e + 12);
        end.centralStart = get32(e + 16);
    }
    if (end.centralStart > centralEnd || end.centralSize != centralEnd - end.centralStart || centralEnd > size)
        return Error::Damaged;
    return Error::Ok;
}

// Finds the end record: the one nearest the file's end whose central directory fits in front of it. Bytes
// may follow it (a comment of the stated length, then anything).
Error findEnd(int fd, uint64_t size, End &end, uint64_t &afterEnd)
{
    const uint64_t span = std::min<uint64_t>(size, kEndRecordSize + 0xFFFF + kMostTrailing);
    if (span < kEndRecordSize)
        return Error::Damaged;
    std::vector<uint8_t> tail(span);
    if (!platform::readFullAt(fd, tail.data(), span, size - span))
        return Error::CannotOpen;
    Error first = Error::Damaged;
    bool any = false;
    // A record that ends exactly at the file's end comes first; else the last one that reads.
    for (const bool exact : {true, false}) {
        for (uint64_t at = span - kEndRecordSize + 1; at-- > 0;) {
            const uint8_t *e = tail.data() + at;
            if (!is(e, "PK\x05\x06"))
                continue;
            const uint64_t stop = at + kEndRecordSize + get16(e + 20);
            if (stop > span || (exact && stop != span))
                continue;
            const Error result = readEnd(fd, size, e, size - span + at, end);
            if (result == Error::Ok) {
                afterEnd = size - span + stop;
                return Error::Ok;
            }
            if (!any)
                first = result;
            any = true;
        }
    }
    return first;
}

// Reads the ZIP64 extra field of a central record: the fields whose 32-bit value is all ones, in order.
bool placeZip64(const uint8_t *record, size_t extraAt, size_t extraSize, LayoutMember &m)
{
    FieldPlace *places[3] = {&m.sizeField, &m.compressedField, &m.offsetField};
    const size_t narrow[3] = {24, 20, 42};
    size_t dataAt = 0;
    size_t dataSize = 0;
    const bool found = findExtra(record + extraAt, extraSize, kZip64Extra, dataAt, dataSize);
    size_t next = extraAt + dataAt;
    for (int i = 0; i < 3; ++i) {
        *places[i] = FieldPlace{narrow[i], false};
        if (get32(record + narrow[i]) != kAllOnes32)
            continue;
        if (!found || next + 8 > extraAt + dataAt + dataSize)
            return false;
        *places[i] = FieldPlace{next, true};
        next += 8;
    }
    return true;
}

} // namespace

uint16_t get16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t get64(const uint8_t *p)
{
    return static_cast<uint64_t>(get32(p)) | static_cast<uint64_t>(get32(p + 4)) << 32;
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

void put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t getField(const uint8_t *record, FieldPlace place)
{
    return place.wide ? get64(record + place.at) : get32(record + place.at);
}

void putField(uint8_t *record, FieldPlace place, uint64_t value)
{
    if (place.wide)
        put64(record + place.at, value);
    else
        put32(record + place.at, static_cast<uint32_t>(value));
}

bool findExtra(const uint8_t *extra, size_t size, uint16_t id, size_t &dataAt, size_t &dataSize)
{
    for (size_t at = 0; at + 4 <= size;) {
        const size_t length = get16(extra + at + 2);
        if (at + 4 + length > size)
            return false;
        if (get16(extra + at) == id) {
            dataAt = at + 4;
            dataSize = length;
            return true;
        }
        at += 4 + length;
    }
    return false;
}

bool Layout::overlapping() const
{
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(members.size());
    for (const LayoutMember &m : members)
        spans.emplace_back(m.localStart, m.end);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return true;
    return false;
}

Error readLayout(int fd, uint64_t size, Layout &l)
{
    l = Layout{};
    l.fileSize = size;
    End end;
    if (const Error e = findEnd(fd, size, end, l.afterEnd); e != Error::Ok)
        return e;
    l.centralStart = end.centralStart;
    l.centralEnd = end.centralStart + end.centralSize;
    l.zip64 = end.zip64;
    l.zip64EndAt = end.zip64At;
    l.zip64LocatorAt = end.locatorAt;
    l.endAt = end.at;
    // Every central record takes 46 bytes at least: a count the directory cannot hold is not believed.
    if (end.count > end.centralSize / kCentralRecordSize)
        return Error::Damaged;
    l.tail.resize(static_cast<size_t>(l.afterEnd - l.centralStart));
    if (!platform::readFullAt(fd, l.tail.data(), l.tail.size(), l.centralStart))
        return Error::CannotOpen;

    const size_t centralSize = static_cast<size_t>(end.centralSize);
    l.members.reserve(static_cast<size_t>(end.count));
    for (size_t at = 0; at < centralSize;) {
        const uint8_t *r = l.tail.data() + at;
        if (at + kCentralRecordSize > centralSize || !is(r, "PK\x01\x02"))
            return Error::Damaged;
        const size_t nameSize = get16(r + 28);
        const size_t extraSize = get16(r + 30);
        LayoutMember m;
        m.record = at;
        m.recordSize = kCentralRecordSize + nameSize + extraSize + get16(r + 32);
        if (at + m.recordSize > centralSize || !placeZip64(r, kCentralRecordSize + nameSize, extraSize, m))
            return Error::Damaged;
        if (get16(r + 34) != 0 && !(get16(r + 34) == 0xFFFF && end.zip64))
            return Error::MultiPart;
        m.method = get16(r + 10);
        m.crc = get32(r + 16);
        m.size = getField(r, m.sizeField);
        m.compressedSize = getField(r, m.compressedField);
        m.localStart = getField(r, m.offsetField);
        l.members.push_back(m);
        at += m.recordSize;
    }
    if (l.members.size() != end.count)
        return Error::Damaged;

    for (LayoutMember &m : l.members) {
        uint8_t head[kLocalHeaderSize];
        if (m.localStart + kLocalHeaderSize > l.centralStart ||
            !platform::readFullAt(fd, head, sizeof head, m.localStart) || !is(head, "PK\x03\x04"))
            return Error::Damaged;
        m.flags = get16(head + 6);
        m.dataStart = m.localStart + kLocalHeaderSize + get16(head + 26) + get16(head + 28);
        if (m.compressedSize > l.centralStart || m.dataStart > l.centralStart - m.compressedSize)
            return Error::Damaged;
        m.dataEnd = m.dataStart + m.compressedSize;
        m.end = m.dataEnd;
        if (!(m.flags & 0x0008))
            continue;
        // A data descriptor: CRC and sizes after the data, with or without its signature, the sizes 8 bytes
        // wide in ZIP64 archives. The form whose values agree with the central record is the one there.
        uint8_t d[24] = {};
        const uint64_t room = std::min<uint64_t>(sizeof d, l.centralStart - m.dataEnd);
        if (!platform::readFullAt(fd, d, static_cast<size_t>(room), m.dataEnd))
            return Error::CannotOpen;
        const size_t skip = is(d, "PK\x07\x08") && get32(d + 4) == m.crc ? 4 : 0;
        if (get32(d + skip) != m.crc)
            continue; // not a descriptor this reads; the bytes stay where they are
        const uint8_t *sizes = d + skip + 4;
        if (skip + 12 <= room && get32(sizes) == m.compressedSize && get32(sizes + 4) == m.size)
            m.end = m.dataEnd + skip + 12;
        else if (skip + 20 <= room && get64(sizes) == m.compressedSize && get64(sizes + 8) == m.size) {
            m.end = m.dataEnd + skip + 20;
            m.wideDescriptor = true;
        }
    }
    return Error::Ok;
}

} // namespace archive::zip
