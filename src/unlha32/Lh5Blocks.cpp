#include "Lh5Blocks.h"

#include "Huffman.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace unlha32 {

namespace {

/// MSB-first reading with the bit position kept; past the end it reads zero bits, which overrun() tells. The
/// bits ahead are held in a register, refilled eight bytes at a time.
class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
        refill();
    }

    // The next n bits (1 <= n <= 32), not consumed.
    uint32_t peek(int n)
    {
        if (m_bits < n)
            refill();
        return static_cast<uint32_t>(m_buffer >> (64 - n));
    }
    // Consumes n bits (n <= 32) that a peek has made available.
    void skip(int n)
    {
        m_buffer <<= n;
        m_bits -= n;
    }
    uint32_t get(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    uint64_t position() const { return uint64_t(m_byte) * 8 - static_cast<uint64_t>(m_bits); }
    void seek(uint64_t bit)
    {
        m_byte = static_cast<size_t>(bit >> 3);
        m_buffer = 0;
        m_bits = 0;
        refill();
        skip(static_cast<int>(bit & 7));
    }
    bool overrun() const { return position() > uint64_t(m_size) * 8; }

private:
    // At least 56 bits ahead: the bytes of the data, and zero bytes past its end.
    void refill()
    {
        if (m_byte + 8 <= m_size) {
            uint64_t v;
            std::memcpy(&v, m_data + m_byte, 8);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap64(v);
            // Bits past the whole bytes taken are the data's own next bits, set again by the next refill.
            m_buffer |= v >> m_bits;
            m_byte += static_cast<size_t>((63 - m_bits) >> 3);
            m_bits |= 56;
            return;
        }
        while (m_bits <= 56) {
            const uint64_t byte = m_byte < m_size ? m_data[m_byte] : 0u;
            m_buffer |= byte << (56 - m_bits);
            m_bits += 8;
            ++m_byte;
        }
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_byte = 0;     ///< the next byte to take into the register
    uint64_t m_buffer = 0; ///< the bits ahead, first in the top bit
    int m_bits = 0;        ///< how many of them are the data's
};

/// A canonical code read through a table of its first tableBits bits, longer codes through a second table
/// for each table entry they share.
class Decoder
{
public:
    explicit Decoder(int tableBits)
        : m_tableBits(tableBits)
    {
    }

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
        // Entries: symbol << 8 | length for a code that ends within the first table's bits; for longer codes,
        // kLink | the second table's start, which is looked up with the 16 - tableBits bits after.
        const int rest = 16 - m_tableBits;
        m_table.assign(size_t(1) << m_tableBits, 0);
        for (size_t s = 0; s < lengths.size(); ++s) {
            const int l = lengths[s];
            if (l == 0)
                continue;
            if (l <= m_tableBits) {
                const uint32_t first = uint32_t(codes[s]) << (m_tableBits - l);
                const uint32_t n = uint32_t(1) << (m_tableBits - l);
                for (uint32_t i = 0; i < n; ++i)
                    m_table[first + i] = static_cast<uint32_t>(s << 8 | unsigned(l));
                continue;
            }
            const uint32_t full = uint32_t(codes[s]) << (16 - l);
            uint32_t &entry = m_table[full >> rest];
            if (entry == 0) {
                entry = kLink | static_cast<uint32_t>(m_table.size());
                m_table.resize(m_table.size() + (size_t(1) << rest), 0);
            }
            const size_t second = (m_table[full >> rest] & ~kLink) + (full & ((1u << rest) - 1));
            const uint32_t n = uint32_t(1) << (16 - l);
            for (uint32_t i = 0; i < n; ++i)
                m_table[second + i] = static_cast<uint32_t>(s << 8 | unsigned(l));
        }
        return true;
    }
    // Every code is this symbol, of no bits (the format's one-symbol form).
    void single(int symbol) { m_single = symbol; }

    // The next symbol, or -1 when the bits are no code.
    int read(BitReader &in) const
    {
        if (m_single >= 0)
            return m_single;
        const uint32_t bits = in.peek(16);
        uint32_t entry = m_table[bits >> (16 - m_tableBits)];
        if (entry & kLink)
            entry = m_table[(entry & ~kLink) + (bits & ((1u << (16 - m_tableBits)) - 1))];
        if (entry == 0)
            return -1;
        in.skip(static_cast<int>(entry & 0xFF));
        return static_cast<int>(entry >> 8);
    }

private:
    static constexpr uint32_t kLink = 0x80000000u;

    int m_tableBits;
    int m_single = -1;
    std::vector<uint32_t> m_table;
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

// A block's count of codes and its three tables.
bool readBlockHead(BitReader &in, const LhFormat &format, Decoder &pre, Decoder &code, Decoder &position,
                   uint32_t &count)
{
    count = in.get(16);
    return count != 0 && readLengths(in, pre, lh::kPreSymbols, lh::kPreCountBits, lh::kPreSkipAfter) &&
           readCodeTable(in, pre, code) &&
           readLengths(in, position, format.positionSymbols, format.positionCountBits, -1);
}

} // namespace

bool Lh5Blocks::codeStarts(const uint8_t *coded, size_t codedSize, const LhFormat &format, const CodedBlock &block,
                           std::vector<CodeStart> &starts)
{
    starts.clear();
    if (block.bitBegin > uint64_t(codedSize) * 8)
        return false;
    BitReader in(coded, codedSize);
    in.seek(block.bitBegin);
    Decoder pre(8);
    Decoder code(12);
    Decoder position(8);
    uint32_t count = 0;
    if (!readBlockHead(in, format, pre, code, position, count) || count != block.codes ||
        in.position() != block.bitCodes)
        return false;
    starts.reserve(size_t(count) + 1);
    size_t at = block.outBegin;
    for (uint32_t k = 0; k < count; ++k) {
        starts.push_back({in.position(), at});
        const int c = code.read(in);
        if (c < 0)
            return false;
        if (c < 256) {
            ++at;
            continue;
        }
        const int p = position.read(in);
        if (p < 0)
            return false;
        if (p > 1)
            in.get(p - 1);
        at += static_cast<size_t>(c) - 253;
    }
    starts.push_back({in.position(), at});
    return !in.overrun() && at == block.outEnd && in.position() == block.bitEnd;
}

namespace {

// A block's codes into out from at, which they advance, never past end. The reader is copied into a local of
// this function's own, which the compiler can keep in registers: as far as it knows, the output's bytes could
// otherwise be the reader's.
bool decodeCodes(BitReader &reader, const Decoder &code, const Decoder &position, uint32_t count, uint8_t *out,
                 size_t base, size_t &at, size_t end)
{
    BitReader in = reader;
    size_t here = at;
    for (uint32_t k = 0; k < count; ++k) {
        // A stream whose last block would hold more codes than the output needs is not one to take apart.
        if (here >= end)
            return false;
        const int c = code.read(in);
        if (c < 0)
            return false;
        if (c < 256) {
            out[here++ - base] = static_cast<uint8_t>(c);
            continue;
        }
        const size_t length = static_cast<size_t>(c) - 253;
        const int p = position.read(in);
        if (p < 0)
            return false;
        const size_t distance = (p <= 1 ? size_t(p) : (size_t(1) << (p - 1)) + in.get(p - 1)) + 1;
        if (length > end - here)
            return false;
        uint8_t *to = out + (here - base);
        // A match reaching before what out holds: only the start of the output has spaces before it.
        if (distance > here - base && base != 0)
            return false;
        if (distance >= 8 && distance <= here && end - here >= length + 8) {
            // Eight bytes at a time: none of them is read after it is written. Up to seven bytes past the
            // match are written and overwritten later; they lie before end.
            const uint8_t *from = to - distance;
            for (size_t j = 0; j < length; j += 8)
                std::memcpy(to + j, from + j, 8);
        } else if (distance <= here) {
            const uint8_t *from = to - distance;
            for (size_t j = 0; j < length; ++j)
                to[j] = from[j];
        } else {
            // Before the start the window holds spaces.
            for (size_t j = 0; j < length; ++j)
                to[j] = here + j >= distance ? out[here + j - distance - base] : uint8_t(' ');
        }
        here += length;
    }
    reader = in;
    at = here;
    return true;
}

// Decodes whole blocks from the reader's position into the output from at to end; out holds the output from
// base on (the window before at included). The
// blocks found are added to blocks when given. False unless the blocks end exactly at end.
bool decodeBlocks(BitReader &in, const LhFormat &format, uint8_t *out, size_t base, size_t at, size_t end,
                  std::vector<CodedBlock> *blocks)
{
    Decoder pre(8);
    Decoder code(12);
    Decoder position(8);
    while (at < end) {
        CodedBlock block;
        block.bitBegin = in.position();
        block.outBegin = at;
        uint32_t count = 0;
        if (!readBlockHead(in, format, pre, code, position, count))
            return false;
        block.bitCodes = in.position();
        block.codes = count;
        if (!decodeCodes(in, code, position, count, out, base, at, end))
            return false;
        if (in.overrun())
            return false;
        block.bitEnd = in.position();
        block.outEnd = at;
        if (blocks)
            blocks->push_back(block);
    }
    return !in.overrun();
}

} // namespace

bool Lh5Blocks::decode(const uint8_t *coded, size_t codedSize, const LhFormat &format, size_t size,
                       std::vector<uint8_t> &out, std::vector<CodedBlock> &blocks)
{
    out.assign(size, 0);
    blocks.clear();
    BitReader in(coded, codedSize);
    return decodeBlocks(in, format, out.data(), 0, 0, size, &blocks);
}

bool Lh5Blocks::decodeStretch(const uint8_t *coded, size_t codedSize, const LhFormat &format, uint64_t bitBegin,
                              uint8_t *out, size_t base, size_t outBegin, size_t outEnd, uint64_t &bitEnd)
{
    if (bitBegin > uint64_t(codedSize) * 8 || base > outBegin)
        return false;
    BitReader in(coded, codedSize);
    in.seek(bitBegin);
    if (!decodeBlocks(in, format, out, base, outBegin, outEnd, nullptr))
        return false;
    bitEnd = in.position();
    return true;
}

} // namespace unlha32
