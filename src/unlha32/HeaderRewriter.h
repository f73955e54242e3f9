#pragma once

#include "LzhMember.h"

#include <vector>

namespace unlha32 {

/// The new content's description for a member's rebuilt header.
struct NewContent
{
    const char *method; ///< "-lh5-" or "-lh0-"
    uint64_t dataSize;  ///< compressed bytes
    uint64_t originalSize;
    uint16_t crc;
    int64_t time; ///< modification time, seconds since 1970 UTC
};

/// Rebuilds a member's header at its own level for new content: method, sizes, time, data CRC and the header
/// checksum (levels 0, 1) or header CRC are rewritten; every other byte, extended headers included, is kept.
class HeaderRewriter
{
public:
    /// False when the content cannot be described at the member's level (sizes beyond 32 bits).
    static bool rebuild(const uint8_t *header, const LzhMember &member, const NewContent &content,
                        std::vector<uint8_t> &out);
    /// True when a header's checksum (levels 0, 1) and header CRC (when it has one) are right.
    static bool checksumsValid(const uint8_t *header, const LzhMember &member);
};

} // namespace unlha32
