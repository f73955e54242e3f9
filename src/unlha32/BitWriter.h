#pragma once

#include <cstdint>
#include <vector>

namespace unlha32 {

/// An MSB-first bit stream; the last byte is padded with zero bits.
class BitWriter
{
public:
    void put(int bits, uint32_t value)
    {
        if (bits == 0)
            return;
        m_acc = (m_acc << bits) | (value & ((uint64_t(1) << bits) - 1));
        m_count += bits;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<uint8_t>(m_acc >> m_count));
        }
    }
    uint64_t bitCount() const { return uint64_t(m_out.size()) * 8 + static_cast<uint64_t>(m_count); }
    std::vector<uint8_t> finish()
    {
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
