#pragma once

#include "LhFormat.h"

#include <cstdint>
#include <vector>

namespace unlha32 {

/// The -lh5- encoder (and, with other constants, -lh6- and -lh7-): hash-chain match finding, a parse chosen
/// by cost over each block with costs from the block's own statistics (refined a few times), and one set of
/// three Huffman tables per block.
class Lh5Encoder
{
public:
    explicit Lh5Encoder(const LhFormat &format = kLh5) : m_format(format) {}

    /// The coded form of the data. Decoding stops at the original size, which the header carries.
    std::vector<uint8_t> encode(const uint8_t *data, size_t size);

    /// How hard to look: hash chain steps per position and parse refinements per block.
    void setEffort(int chainSteps, int refinements)
    {
        m_chainSteps = chainSteps;
        m_refinements = refinements;
    }

private:
    const LhFormat m_format;
    int m_chainSteps = 256;
    int m_refinements = 2;
};

} // namespace unlha32
