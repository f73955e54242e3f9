#include "Crc16.h"

#include <array>

namespace unlha32 {

namespace {
constexpr std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        table[i] = static_cast<uint16_t>(c);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kTable = makeTable();
} // namespace

void Crc16::update(const uint8_t *data, size_t size)
{
    unsigned c = m_value;
    for (size_t i = 0; i < size; ++i)
        c = kTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    m_value = static_cast<uint16_t>(c);
}

uint16_t Crc16::of(const uint8_t *data, size_t size)
{
    Crc16 crc;
    crc.update(data, size);
    return crc.value();
}

} // namespace unlha32
