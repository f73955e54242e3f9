#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace unlha32 {

/// One extended header inside a member's header: its type and its place, relative to the member's record.
struct ExtHeader
{
    uint8_t type = 0;
    size_t offset = 0; ///< the type byte
    size_t size = 0;   ///< type, data and the size field of the next one
};

/// One member of an LZH archive as its header describes it. Offsets relative to the record are marked so;
/// the others count from the start of the archive file.
struct LzhMember
{
    uint64_t offset = 0;     ///< first byte of the record (its header)
    uint64_t dataOffset = 0; ///< first byte of the compressed data
    uint64_t dataSize = 0;   ///< bytes of compressed data, extended headers excluded
    uint64_t originalSize = 0;
    std::string method; ///< five characters, "-lh5-"
    int level = 0;
    uint8_t osId = 0;
    bool hasCrc = false;
    uint16_t crc = 0;
    size_t crcOffset = 0;      ///< relative to the record
    size_t unixExtOffset = 0;  ///< relative; level 0's 'U' extension, 0 when absent
    size_t sizeFieldBytes = 2; ///< width of the extended headers' size fields (4 at level 3)
    uint8_t attribute = 0x20;
    int64_t time = 0; ///< seconds since 1970 UTC
    std::string name; ///< folder part, '/', file name; the stored bytes
    bool isDirectory = false;
    bool isSymlink = false;
    bool truncated = false; ///< the data runs past the end of the file
    std::vector<ExtHeader> extHeaders;

    size_t headerSize() const { return static_cast<size_t>(dataOffset - offset); }
    uint64_t recordEnd() const { return dataOffset + dataSize; }
    bool isFile() const { return !isDirectory && !isSymlink; }
};

/// What the header walker found in an archive file.
struct ArchiveLayout
{
    bool valid = false;   ///< an LZH header was found
    bool damaged = false; ///< the walk stopped at bytes that are neither a header nor the end mark
    std::vector<LzhMember> members;
    uint64_t end = 0; ///< the first byte after the last record (the end mark, if any, starts there)
};

} // namespace unlha32
