#include "Crc16.h"

#include <array>

namespace unlha32 {

namespace {

// Slicing by eight: kTables[k][b] is the CRC of byte b followed by k zero bytes, so that eight input bytes are
// folded in with eight independent look-ups instead of eight dependent ones.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        t[0][i] = static_cast<uint16_t>(c);
    }
    for (size_t k = 1; k < t.size(); ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = makeTables();

} // namespace

void Crc16::update(const uint8_t *data, size_t size)
{
    uint32_t c = m_value;
    for (; size >= 8; data += 8, size -= 8) {
        // The register's two bytes meet the first two input bytes; the other six enter as they are.
        const uint32_t lo = c ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8);
        c = kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8] ^ kTables[5][data[2]] ^ kTables[4][data[3]] ^
            kTables[3][data[4]] ^ kTables[2][data[5]] ^ kTables[1][data[6]] ^ kTables[0][data[7]];
    }
    for (size_t i = 0; i < size; ++i)
        c = kTables[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
    m_value = static_cast<uint16_t>(c);
}

uint16_t Crc16::of(const uint8_t *data, size_t size)
{
    Crc16 crc;
    crc.update(data, size);
    return crc.value();
}

} // namespace unlha32
