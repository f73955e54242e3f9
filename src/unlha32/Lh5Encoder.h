#pragma once

#include "BitWriter.h"
#include "LhFormat.h"

#include <cstdint>
#include <vector>

namespace unlha32 {

/// The -lh5- encoder (and, with other constants, -lh6- and -lh7-): binary-tree match finding, a parse chosen
/// by cost over each stretch of input with costs from the statistics of the stretch before (refined where they
/// moved, when more parses are allowed), and one set of three Huffman tables per block of one or more stretches.
class Lh5Encoder
{
public:
    explicit Lh5Encoder(const LhFormat &format = kLh5)
        : m_format(format)
    {
    }

    /// The coded form of the data. Decoding stops at the original size, which the header carries.
    std::vector<uint8_t> encode(const uint8_t *data, size_t size);

    /// Codes data[begin, end) as blocks of their own at the end of out. Matches reach back into the window
    /// before begin (which a decoder holds from the blocks before) and never past end.
    void encodeRange(const uint8_t *data, size_t size, size_t begin, size_t end, BitWriter &out);

    /// How hard to look: match finder steps per position and at most how many parses per stretch of input.
    void setEffort(int chainSteps, int refinements)
    {
        m_chainSteps = chainSteps;
        m_refinements = refinements;
    }

private:
    const LhFormat m_format;
    int m_chainSteps = 32;
    int m_refinements = 1;
};

} // namespace unlha32
