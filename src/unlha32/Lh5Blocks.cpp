#include "Lh5Blocks.h"

#include "Huffman.h"

#include <algorithm>

namespace unlha32 {

namespace {

/// MSB-first reading with the bit position kept; past the end it reads zero bits, which finish() tells.
class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    // The next n bits (n <= 16), not consumed.
    uint32_t peek(int n) const
    {
        const size_t byte = static_cast<size_t>(m_pos >> 3);
        uint32_t v = 0;
        if (byte + 3 <= m_size) {
            v = uint32_t(m_data[byte]) << 16 | uint32_t(m_data[byte + 1]) << 8 | m_data[byte + 2];
        } else {
            for (size_t k = 0; k < 3; ++k)
                v = v << 8 | (byte + k < m_size ? m_data[byte + k] : 0u);
        }
        v = (v << (m_pos & 7)) & 0xFFFFFF;
        return v >> (24 - n);
    }
    void skip(int n) { m_pos += static_cast<uint64_t>(n); }
    uint32_t get(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    uint64_t position() const { return m_pos; }
    bool overrun() const { return m_pos > uint64_t(m_size) * 8; }

private:
    const uint8_t *m_data;
    size_t m_size;
    uint64_t m_pos = 0;
};

/// A canonical code read through a table of its first kTableBits bits, longer codes one bit at a time.
class Decoder
{
public:
    static constexpr int kTableBits = 10;

    // False when the lengths are no prefix code.
    bool build(const std::vector<uint8_t> &lengths)
    {
        m_single = -1;
        uint32_t count[17] = {};
        for (const uint8_t l : lengths) {
            if (l > 16)
                return false;
            ++count[l];
        }
        uint64_t kraft = 0;
        for (int l = 1; l <= 16; ++l)
            kraft += uint64_t(count[l]) << (16 - l);
        if (kraft > (uint64_t(1) << 16))
            return false;
        const std::vector<uint16_t> codes = Huffman::codes(lengths);
        m_lengths = lengths;
        m_codes = codes;
        m_table.assign(size_t(1) << kTableBits, 0);
        for (size_t s = 0; s < lengths.size(); ++s) {
            const int l = lengths[s];
            if (l == 0 || l > kTableBits)
                continue;
            const uint32_t first = uint32_t(codes[s]) << (kTableBits - l);
            const uint32_t n = uint32_t(1) << (kTableBits - l);
            for (uint32_t i = 0; i < n; ++i)
                m_table[first + i] = static_cast<uint32_t>(s << 8 | unsigned(l));
        }
        // Codes longer than the table, by length and then code.
        m_long.clear();
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] > kTableBits)
                m_long.push_back(static_cast<uint32_t>(s));
        std::sort(m_long.begin(), m_long.end(), [&](uint32_t a, uint32_t b) {
            return lengths[a] != lengths[b] ? lengths[a] < lengths[b] : codes[a] < codes[b];
        });
        return true;
    }
    // Every code is this symbol, of no bits (the format's one-symbol form).
    void single(int symbol) { m_single = symbol; }

    // The next symbol, or -1 when the bits are no code.
    int read(BitReader &in) const
    {
        if (m_single >= 0)
            return m_single;
        const uint32_t entry = m_table[in.peek(kTableBits)];
        if (entry != 0) {
            in.skip(static_cast<int>(entry & 0xFF));
            return static_cast<int>(entry >> 8);
        }
        const uint32_t bits = in.peek(16);
        for (const uint32_t s : m_long) {
            const int l = m_lengths[s];
            if ((bits >> (16 - l)) == m_codes[s]) {
                in.skip(l);
                return static_cast<int>(s);
            }
        }
        return -1;
    }

private:
    int m_single = -1;
    std::vector<uint8_t> m_lengths;
    std::vector<uint16_t> m_codes;
    std::vector<uint32_t> m_table; ///< symbol << 8 | length; 0 where no short code begins
    std::vector<uint32_t> m_long;
};

// The pre-table and position-table form: a count, then 3-bit lengths, 7 and above continued in unary, and for
// the pre-table a 2-bit count of zeros after the third. A count of 0 gives one symbol in the same width.
bool readLengths(BitReader &in, Decoder &decoder, int symbols, int countBits, int skipAfter)
{
    const uint32_t n = in.get(countBits);
    if (n == 0) {
        const uint32_t symbol = in.get(countBits);
        if (symbol >= uint32_t(symbols))
            return false;
        decoder.single(static_cast<int>(symbol));
        return true;
    }
    if (n > uint32_t(symbols))
        return false;
    std::vector<uint8_t> lengths(static_cast<size_t>(symbols), 0);
    size_t i = 0;
    while (i < n) {
        uint32_t c = in.peek(3);
        if (c == 7) {
            uint32_t bits = in.peek(16);
            for (uint32_t mask = 1u << 12; (bits & mask) != 0; mask >>= 1) {
                if (++c > 16)
                    return false;
            }
            in.skip(static_cast<int>(c) - 3);
        } else {
            in.skip(3);
        }
        lengths[i++] = static_cast<uint8_t>(c);
        if (static_cast<int>(i) == skipAfter) {
            const uint32_t zeros = in.get(2);
            if (i + zeros > size_t(symbols))
                return false;
            i += zeros;
        }
    }
    return decoder.build(lengths);
}

bool readCodeTable(BitReader &in, const Decoder &pre, Decoder &decoder)
{
    const uint32_t n = in.get(lh::kCodeCountBits);
    if (n == 0) {
        const uint32_t symbol = in.get(lh::kCodeCountBits);
        if (symbol >= uint32_t(lh::kCodeSymbols))
            return false;
        decoder.single(static_cast<int>(symbol));
        return true;
    }
    if (n > uint32_t(lh::kCodeSymbols))
        return false;
    std::vector<uint8_t> lengths(lh::kCodeSymbols, 0);
    size_t i = 0;
    while (i < n) {
        const int c = pre.read(in);
        if (c < 0)
            return false;
        if (c > 2) {
            lengths[i++] = static_cast<uint8_t>(c - 2);
            continue;
        }
        const uint32_t zeros = c == 0 ? 1 : c == 1 ? in.get(4) + 3 : in.get(lh::kCodeCountBits) + 20;
        if (i + zeros > n)
            return false;
        i += zeros;
    }
    return decoder.build(lengths);
}

} // namespace

bool Lh5Blocks::decode(const uint8_t *coded, size_t codedSize, const LhFormat &format, size_t size,
                       std::vector<uint8_t> &out, std::vector<CodedBlock> &blocks)
{
    out.assign(size, 0);
    blocks.clear();
    BitReader in(coded, codedSize);
    Decoder pre;
    Decoder code;
    Decoder position;
    size_t at = 0;
    while (at < size) {
        CodedBlock block;
        block.bitBegin = in.position();
        block.outBegin = at;
        const uint32_t count = in.get(16);
        if (count == 0 || !readLengths(in, pre, lh::kPreSymbols, lh::kPreCountBits, lh::kPreSkipAfter) ||
            !readCodeTable(in, pre, code) ||
            !readLengths(in, position, format.positionSymbols, format.positionCountBits, -1))
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            // A stream whose last block would hold more codes than the output needs is not one to take apart.
            if (at >= size)
                return false;
            const int c = code.read(in);
            if (c < 0)
                return false;
            if (c < 256) {
                out[at++] = static_cast<uint8_t>(c);
                continue;
            }
            const size_t length = static_cast<size_t>(c) - 253;
            const int p = position.read(in);
            if (p < 0)
                return false;
            const size_t distance = (p <= 1 ? size_t(p) : (size_t(1) << (p - 1)) + in.get(p - 1)) + 1;
            if (length > size - at)
                return false;
            // Before the start the window holds spaces.
            for (size_t j = 0; j < length; ++j, ++at)
                out[at] = at >= distance ? out[at - distance] : uint8_t(' ');
        }
        if (in.overrun())
            return false;
        block.bitEnd = in.position();
        block.outEnd = at;
        blocks.push_back(block);
    }
    return !in.overrun();
}

} // namespace unlha32
