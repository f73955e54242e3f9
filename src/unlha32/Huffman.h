#pragma once

#include <cstdint>
#include <vector>

namespace unlha32 {

/// Length-limited canonical Huffman codes as the -lh5- family uses them.
class Huffman
{
public:
    /// Code lengths for the frequencies, none longer than maxLength. With fewer than two used symbols every
    /// length is 0 (the format's one-symbol form).
    static std::vector<uint8_t> lengths(const std::vector<uint32_t> &frequencies, int maxLength);
    /// Canonical codes: shorter codes first, equal lengths in symbol order.
    static std::vector<uint16_t> codes(const std::vector<uint8_t> &lengths);
};

} // namespace unlha32
