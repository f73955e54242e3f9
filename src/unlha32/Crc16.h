#pragma once

#include <cstddef>
#include <cstdint>

namespace unlha32 {

/// CRC-16/ARC as LZH archives use it: reflected polynomial 0xA001, initial value 0, no final XOR.
class Crc16
{
public:
    void update(const uint8_t *data, size_t size);
    uint16_t value() const { return m_value; }

    static uint16_t of(const uint8_t *data, size_t size);

private:
    uint16_t m_value = 0;
};

} // namespace unlha32
