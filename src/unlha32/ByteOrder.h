/*
 * Converts between byte arrays and integers in little-endian order; readLe folds from the highest
 * byte down, so 34 12 gives 0x1234, and takes at most four bytes.
 */
#pragma once

#include <cstdint>

namespace unlha32 {

// Little-endian fields of LZH headers.
inline uint32_t readLe(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint64_t readLe64(const uint8_t *p)
{
    return static_cast<uint64_t>(readLe(p, 4)) | (static_cast<uint64_t>(readLe(p + 4, 4)) << 32);
}

inline void writeLe(uint8_t *p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace unlha32
