#pragma once

#include "LzhMember.h"

namespace unlha32 {

/// Reads the headers of an LZH archive held in memory, levels 0 to 3, keeping names exactly as stored and
/// the byte offsets of every record. A self-extractor's leading bytes are skipped; the walk ends at a zero
/// byte, at the end of the data, or at bytes that do not form a header (the archive is then marked damaged).
class HeaderWalker
{
public:
    static ArchiveLayout walk(const uint8_t *data, size_t size);
    /// Parses the header at pos; false when the bytes there are not a complete, consistent header.
    static bool parseHeader(const uint8_t *data, size_t size, size_t pos, LzhMember &member);
    /// The stored name bytes with the archive's separators ('\\' outside double-byte characters, 0xFF) as '/'.
    static std::string normalizeSeparators(const std::string &stored);
    /// The header CRC (extended header 0x00) over a member's header bytes with that field taken as zero.
    static uint16_t headerCrc(const uint8_t *header, size_t headerSize, size_t crcFieldOffset);
};

} // namespace unlha32
