#pragma once

#include "ByteSource.h"
#include "LzhMember.h"

#include <functional>

namespace unlha32 {

/// Decodes one member's data, read from the archive in pieces, through liblhasa for the compressed methods,
/// and checks its CRC. The output goes to a sink in pieces; a sink that returns false stops the decoding. No
/// more than the member's stated original size is ever produced: data that would decode to more fails there.
class MemberDecoder
{
public:
    using Sink = std::function<bool(const uint8_t *data, size_t size)>;

    /// True when the whole original size was produced, the sink accepted it and the CRC matched.
    static bool decode(const ByteSource &archive, const LzhMember &member, const Sink &sink);
    /// True when the method is one this library can decode (liblhasa's methods and the stored ones).
    static bool canDecode(const std::string &method);
};

} // namespace unlha32
