#pragma once

#include "ByteSource.h"
#include "LzhMember.h"

namespace unlha32 {

/// Reads the headers of an LZH archive, levels 0 to 3, keeping names exactly as stored and the byte offsets of
/// every record. Only the headers are read, one at a time; no header may exceed kMaxHeaderBytes. A
/// self-extractor's leading bytes (up to kMaxLeadingBytes) are skipped; the walk ends at a zero byte, at the
/// end of the file, or at bytes that do not form a header (the archive is then marked damaged).
class HeaderWalker
{
public:
    static constexpr size_t kMaxHeaderBytes = size_t(1) << 20;
    static constexpr uint64_t kMaxLeadingBytes = uint64_t(8) << 20;

    enum class Parse { Ok, Invalid, NeedMore };

    static ArchiveLayout walk(const ByteSource &source);
    /// Reads and parses the header at pos; false when the bytes there are not a complete, consistent header.
    /// When headerBytes is given it receives the header's bytes (extended headers included).
    static bool readHeader(const ByteSource &source, uint64_t pos, LzhMember &member,
                           std::vector<uint8_t> *headerBytes = nullptr);
    /// Parses a header from the `avail` bytes at h, which lie at pos in a file of fileSize bytes. NeedMore:
    /// the header is longer than avail; `needed` bytes (at most kMaxHeaderBytes) must be given to go on.
    /// When `work` is given, it grows with the effort spent (the extended headers walked, the bytes summed).
    static Parse parseHeader(const uint8_t *h, size_t avail, uint64_t pos, uint64_t fileSize, LzhMember &member,
                             size_t &needed, uint64_t *work = nullptr);
    /// The cheap checks of a base header at h (avail bytes at hand, `left` to the file's end): its method, the
    /// level 0/1 checksum, the level 2/3 header size against what is left. False: no header starts there.
    static bool plausibleBase(const uint8_t *h, size_t avail, uint64_t left);
    /// Looks through the first kMaxLeadingBytes for the first valid header (pos receives its place), reading
    /// each byte once and spending effort in proportion to the bytes looked through; false when there is none.
    static bool findFirstHeader(const ByteSource &source, uint64_t &pos, LzhMember &member);
    /// The stored name bytes with the archive's separators ('\\' outside double-byte characters, 0xFF) as '/'.
    static std::string normalizeSeparators(const std::string &stored);
    /// The header CRC (extended header 0x00) over a member's header bytes with that field taken as zero.
    static uint16_t headerCrc(const uint8_t *header, size_t headerSize, size_t crcFieldOffset);
};

} // namespace unlha32
