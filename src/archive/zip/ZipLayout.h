#pragma once

#include "ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace archive::zip {

/// Where a 32- or 64-bit field of a record lies: `at` bytes into it, 8 bytes wide when it is the ZIP64
/// extra field's copy of a 32-bit field that holds all ones.
struct FieldPlace
{
    size_t at = 0;
    bool wide = false;
};

/// One member as the central directory and its local header place it in the file.
struct LayoutMember
{
    size_t record = 0;     ///< the central record's place in Layout::tail
    size_t recordSize = 0; ///< its length, name, extra field and comment included
    uint16_t flags = 0;    ///< the local header's general purpose flags
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    FieldPlace sizeField;       ///< the uncompressed size in the central record
    FieldPlace compressedField; ///< the compressed size in the central record
    FieldPlace offsetField;     ///< the local header's offset in the central record
    uint64_t localStart = 0;    ///< the local header
    uint64_t dataStart = 0;     ///< past the local header's name and extra field
    uint64_t dataEnd = 0;       ///< dataStart + compressedSize
    uint64_t end = 0;           ///< past the data descriptor when there is one, else dataEnd
    bool wideDescriptor = false;
};

/// An archive's layout, read by our own parser: the end record (found also with bytes after it), the ZIP64
/// end record and locator when present, every central record and every local header. Each member's
/// local header and data lie inside the file, before the central directory.
struct Layout
{
    uint64_t fileSize = 0;
    uint64_t centralStart = 0; ///< the first central record
    uint64_t centralEnd = 0;   ///< past the last one
    bool zip64 = false;
    uint64_t zip64EndAt = 0;     ///< the ZIP64 end record (when zip64)
    uint64_t zip64LocatorAt = 0; ///< its locator (when zip64)
    uint64_t endAt = 0;          ///< the end record
    uint64_t afterEnd = 0;       ///< past the end record and its comment; bytes up to fileSize trail it
    std::vector<uint8_t> tail;   ///< the file's bytes from centralStart to afterEnd
    std::vector<LayoutMember> members;

    /// The central record of member i, as bytes of `tail`.
    const uint8_t *record(size_t i) const { return tail.data() + members[i].record; }
    /// True when the local headers, data and descriptors of two members share a byte.
    bool overlapping() const;
};

/// Reads the layout of the archive open at fd (size bytes long). Damaged when the records cannot be found or
/// do not fit together, MultiPart for a record of another disk.
Error readLayout(int fd, uint64_t size, Layout &layout);

uint16_t get16(const uint8_t *p);
uint32_t get32(const uint8_t *p);
uint64_t get64(const uint8_t *p);
void put16(uint8_t *p, uint16_t v);
void put32(uint8_t *p, uint32_t v);
void put64(uint8_t *p, uint64_t v);
/// A field's value, and a new value written into it, in a record's bytes.
uint64_t getField(const uint8_t *record, FieldPlace place);
void putField(uint8_t *record, FieldPlace place, uint64_t value);
/// The place of the extra field block `id` inside extra[0, size): its data's offset and size, or false.
bool findExtra(const uint8_t *extra, size_t size, uint16_t id, size_t &dataAt, size_t &dataSize);

inline constexpr uint32_t kAllOnes32 = 0xFFFFFFFFu;
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralRecordSize = 46;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr uint16_t kZip64Extra = 0x0001;
inline constexpr uint16_t kTimestampExtra = 0x5455;

} // namespace archive::zip
