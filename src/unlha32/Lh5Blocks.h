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
    uint64_t bitCodes = 0; ///< where its codes begin, after the count and the tables
    uint64_t bitEnd = 0;
    size_t outBegin = 0;
    size_t outEnd = 0;
    uint32_t codes = 0; ///< how many codes it holds
};

/// Where one code of a block begins: in the coded bits and in the output.
struct CodeStart
{
    uint64_t bit = 0;
    size_t out = 0;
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

    /// Decodes the blocks that begin at bitBegin into the output from outBegin to outEnd; out holds the output
    /// from base on (base <= outBegin), the window before outBegin filled in. bitEnd receives where the blocks
    /// end. False unless they end exactly at outEnd, on a match reaching before base (but for base 0, where
    /// spaces precede the output), and on anything decode() refuses.
    static bool decodeStretch(const uint8_t *coded, size_t codedSize, const LhFormat &format, uint64_t bitBegin,
                              uint8_t *out, size_t base, size_t outBegin, size_t outEnd, uint64_t &bitEnd);

    /// Where each code of a block that decode() found begins, and after them the block's end: block.codes + 1
    /// entries. False when the block does not read as it did.
    static bool codeStarts(const uint8_t *coded, size_t codedSize, const LhFormat &format, const CodedBlock &block,
                           std::vector<CodeStart> &starts);
};

} // namespace unlha32
