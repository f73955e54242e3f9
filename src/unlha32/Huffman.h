#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha32 {

/// Length-limited canonical Huffman codes as the -lh5- family uses them.
class Huffman
{
public:
    /// The most symbols a table has (the -lh5- family's have at most 510).
    static constexpr size_t kMaxSymbols = 512;

    /// Code lengths for the frequencies of count symbols (at most kMaxSymbols), none longer than maxLength.
    /// With fewer than two used symbols every length is 0 (the format's one-symbol form). No allocation but the
    /// result's: tables are built several times per stretch of input.
    static std::vector<uint8_t> lengths(const uint32_t *frequencies, size_t count, int maxLength);
    /// Canonical codes: shorter codes first, equal lengths in symbol order.
    static std::vector<uint16_t> codes(const std::vector<uint8_t> &lengths);
};

} // namespace unlha32
