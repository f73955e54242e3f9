#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace unlha32 {

/// An MSB-first bit stream; the last byte is padded with zero bits.
class BitWriter
{
public:
    /// Room for this many bytes, so that a long stream grows in few steps.
    void reserve(size_t bytes)
    {
        if (m_out.size() < bytes + kSlack)
            m_out.resize(bytes + kSlack);
    }

    void put(int bits, uint32_t value) { putWide(bits, value & ((uint64_t(1) << bits) - 1)); }

    /// Up to 49 bits at once, of a value with no bits above them. Every put stores eight bytes at the end and
    /// keeps the whole ones: no test on how many bits are waiting, which depends on the data.
    void putWide(int bits, uint64_t value)
    {
        Run run(*this);
        run.put(bits, value);
    }

    /// Puts in a row with the stream's state in locals: the byte stores, as far as the compiler knows, could
    /// change the writer's own fields, which it would then load again for every put.
    class Run
    {
    public:
        explicit Run(BitWriter &writer)
            : m_writer(writer)
            , m_at(writer.m_out.data() + writer.m_size)
            , m_end(writer.m_out.data() + writer.m_out.size())
            , m_acc(writer.m_acc)
            , m_count(writer.m_count)
        {
        }
        ~Run() { leave(); }
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

        void put(int bits, uint64_t value)
        {
            if (static_cast<size_t>(m_end - m_at) < kSlack) {
                leave();
                m_writer.grow();
                m_at = m_writer.m_out.data() + m_writer.m_size;
                m_end = m_writer.m_out.data() + m_writer.m_out.size();
            }
            m_acc = (m_acc << bits) | value;
            const int count = m_count + bits;
            // The waiting bits at the top (two shifts, as there may be none); bits above them fall off.
            const uint64_t top = (m_acc << (63 - count)) << 1;
            uint8_t bytes[8];
            for (int b = 0; b < 8; ++b)
                bytes[b] = static_cast<uint8_t>(top >> (56 - 8 * b));
            std::memcpy(m_at, bytes, 8);
            m_at += count >> 3;
            m_count = count & 7;
        }

    private:
        void leave()
        {
            m_writer.m_size = static_cast<size_t>(m_at - m_writer.m_out.data());
            m_writer.m_acc = m_acc;
            m_writer.m_count = m_count;
        }

        BitWriter &m_writer;
        uint8_t *m_at;
        uint8_t *m_end;
        uint64_t m_acc;
        int m_count;
    };

    /// The bits from..to of an MSB-first stream (bit 0 the top bit of its first byte), at this stream's end.
    void copyBits(const uint8_t *src, uint64_t from, uint64_t to)
    {
        if (from >= to)
            return;
        // Up to the source's next byte boundary.
        if ((from & 7) != 0) {
            const int skip = static_cast<int>(from & 7);
            const int n = static_cast<int>(std::min<uint64_t>(8 - skip, to - from));
            put(n, static_cast<uint32_t>(src[from >> 3] >> (8 - skip - n)));
            from += static_cast<uint64_t>(n);
        }
        // Whole bytes: copied as they are onto a byte boundary, else shifted by the bits waiting, eight at a time.
        const size_t bytes = static_cast<size_t>((to - from) >> 3);
        if (bytes > 0) {
            if (m_out.size() < m_size + bytes + kSlack)
                m_out.resize(std::max(2 * m_out.size(), m_size + bytes + kSlack));
            const uint8_t *in = src + (from >> 3);
            uint8_t *at = m_out.data() + m_size;
            if (m_count == 0) {
                std::memcpy(at, in, bytes);
            } else {
                const int shift = m_count;
                const uint8_t low = static_cast<uint8_t>((1u << shift) - 1);
                uint64_t carry = m_acc & low;
                size_t i = 0;
                for (; i + 8 <= bytes; i += 8) {
                    uint64_t v;
                    std::memcpy(&v, in + i, 8);
                    if constexpr (std::endian::native == std::endian::little)
                        v = __builtin_bswap64(v);
                    uint64_t word = carry << (64 - shift) | v >> shift;
                    if constexpr (std::endian::native == std::endian::little)
                        word = __builtin_bswap64(word);
                    std::memcpy(at + i, &word, 8);
                    carry = v & low;
                }
                for (; i < bytes; ++i) {
                    at[i] = static_cast<uint8_t>(carry << (8 - shift) | in[i] >> shift);
                    carry = in[i] & low;
                }
                m_acc = carry;
            }
            m_size += bytes;
            from += uint64_t(bytes) * 8;
        }
        // The last bits, fewer than eight.
        if (from < to) {
            const int n = static_cast<int>(to - from);
            put(n, static_cast<uint32_t>(src[from >> 3] >> (8 - n)));
        }
    }
    uint64_t bitCount() const { return uint64_t(m_size) * 8 + static_cast<uint64_t>(m_count); }
    std::vector<uint8_t> finish()
    {
        if (m_count > 0) {
            if (m_out.size() == m_size)
                grow();
            m_out[m_size++] = static_cast<uint8_t>(m_acc << (8 - m_count));
        }
        m_count = 0;
        m_out.resize(m_size);
        m_size = 0;
        return std::move(m_out);
    }

private:
    // Bytes kept free past the end for put's eight-byte store.
    static constexpr size_t kSlack = 8;

    void grow() { m_out.resize(std::max<size_t>(2 * m_out.size(), m_size + 4096)); }

    std::vector<uint8_t> m_out; ///< the stream's bytes, then room
    size_t m_size = 0;          ///< bytes of the stream in m_out
    uint64_t m_acc = 0;         ///< the waiting bits in the low m_count (fewer than 8)
    int m_count = 0;
};

} // namespace unlha32
