#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha32 {

/// An MSB-first bit stream; the last byte is padded with zero bits.
class BitWriter
{
public:
    /// Room for this many bytes, so that a long stream grows in few steps.
    void reserve(size_t bytes) { m_out.reserve(bytes); }

    void put(int bits, uint32_t value)
    {
        if (bits == 0)
            return;
        m_acc = (m_acc << bits) | (value & ((uint64_t(1) << bits) - 1));
        m_count += bits;
        if (m_count >= 32) {
            // Four bytes at a time; at most 31 bits stay behind, and a put adds at most 32.
            m_count -= 32;
            const uint32_t word = static_cast<uint32_t>(m_acc >> m_count);
            const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                      static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
            m_out.insert(m_out.end(), bytes, bytes + 4);
        }
    }
    /// The bits from..to of an MSB-first stream (bit 0 the top bit of its first byte), at this stream's end.
    void copyBits(const uint8_t *src, uint64_t from, uint64_t to)
    {
        while (to - from >= 32) {
            // The 32 bits at from lie in the five bytes from its byte on (the fifth only when from is not on a
            // byte boundary, and then it is still before to).
            const uint8_t *p = src + (from >> 3);
            const int shift = static_cast<int>(from & 7);
            uint64_t v = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
            if (shift != 0)
                v = (v << shift) | (p[4] >> (8 - shift));
            put(32, static_cast<uint32_t>(v));
            from += 32;
        }
        while (from < to) {
            put(1, (src[from >> 3] >> (7 - (from & 7))) & 1u);
            ++from;
        }
    }
    uint64_t bitCount() const { return uint64_t(m_out.size()) * 8 + static_cast<uint64_t>(m_count); }
    std::vector<uint8_t> finish()
    {
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<uint8_t>(m_acc >> m_count));
        }
        if (m_count > 0)
            m_out.push_back(static_cast<uint8_t>(m_acc << (8 - m_count)));
        m_count = 0;
        return std::move(m_out);
    }

private:
    std::vector<uint8_t> m_out;
    uint64_t m_acc = 0;
    int m_count = 0;
};

} // namespace unlha32
