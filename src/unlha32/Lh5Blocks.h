#pragma once

#include "LhFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha32 {

/// Where one block of a coded -lh5- family stream lies: its bits in the coded data, its bytes in the output.
struct CodedBlock
{
    uint64_t bitBegin = 0;
    uint64_t bitEnd = 0;
    size_t outBegin = 0;
    size_t outEnd = 0;
};

/// A decoder of the -lh5- family that also tells where each block begins and ends, so that a writer can take
/// blocks over whose output has not changed. Independent of the one the library reads members with.
class Lh5Blocks
{
public:
    /// Decodes the coded data to exactly size bytes. False on anything a sound stream does not hold: a table
    /// that is no prefix code, a code with no symbol, a match reaching past the end, a block that would run
    /// past the end, data that ends early.
    static bool decode(const uint8_t *coded, size_t codedSize, const LhFormat &format, size_t size,
                       std::vector<uint8_t> &out, std::vector<CodedBlock> &blocks);
};

} // namespace unlha32
