#include "DeflateReuse.h"

#include "Deflate.h"
#include "FileBytes.h"
#include "platform/Threads.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace archive::zip {

namespace {

constexpr size_t kWindow = 32768;
// Stretches to deflate afresh are cut into pieces of this size, deflated side by side: a save's stretch of a
// few blocks is then done in the time of one piece (each extra piece costs a block header, about 0.03 %).
constexpr size_t kFreshPiece = 32 * 1024;

struct Block
{
    uint64_t bitBegin = 0;
    uint64_t bitEnd = 0;
    size_t outBegin = 0;
    size_t outEnd = 0;
    bool stored = false;
    bool final = false;
};

/// An LSB-first bit stream, as deflate packs its bits.
class LsbWriter
{
public:
    explicit LsbWriter(std::vector<uint8_t> &out)
        : m_out(out)
    {
    }
    void put(int bits, uint32_t value)
    {
        m_acc |= uint64_t(value & ((uint64_t(1) << bits) - 1)) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_out.push_back(static_cast<uint8_t>(m_acc));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    // The bits from..to of an LSB-first stream.
    void copyBits(const uint8_t *src, uint64_t from, uint64_t to)
    {
        while (from < to && (from & 7) != 0) {
            put(1, (src[from >> 3] >> (from & 7)) & 1u);
            ++from;
        }
        if (m_count == 0) {
            const uint64_t bytes = (to - from) >> 3;
            m_out.insert(m_out.end(), src + (from >> 3), src + (from >> 3) + bytes);
            from += bytes * 8;
        } else {
            for (; to - from >= 8; from += 8)
                put(8, src[from >> 3]);
        }
        for (; from < to; ++from)
            put(1, (src[from >> 3] >> (from & 7)) & 1u);
    }
    void alignToByte()
    {
        if (m_count > 0)
            put(8 - m_count, 0);
    }
    int pendingBits() const { return m_count; }

private:
    std::vector<uint8_t> &m_out;
    uint64_t m_acc = 0;
    int m_count = 0;
};

uint32_t bitsAt(const std::vector<uint8_t> &src, uint64_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++at)
        if ((at >> 3) < src.size())
            v |= uint32_t((src[at >> 3] >> (at & 7)) & 1u) << i;
    return v;
}

// The n bits (n <= 32) at `at` of an LSB-first stream, zero bits past its end.
uint32_t peekBits(const std::vector<uint8_t> &src, uint64_t at, int n)
{
    const size_t byte = static_cast<size_t>(at >> 3);
    uint64_t v = 0;
    if (byte + 8 <= src.size()) {
        std::memcpy(&v, src.data() + byte, 8);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
    } else {
        for (size_t k = 8; k-- > 0;)
            v = v << 8 | (byte + k < src.size() ? src[byte + k] : 0u);
    }
    return static_cast<uint32_t>((v >> (at & 7)) & ((uint64_t(1) << n) - 1));
}

/// A deflate Huffman code read through one table of its longest length (15 bits), indexed by the next bits
/// as they come (a code's first bit is the lowest).
class HuffmanTable
{
public:
    bool build(const uint8_t *lengths, size_t symbols)
    {
        uint32_t count[16] = {};
        for (size_t s = 0; s < symbols; ++s)
            ++count[lengths[s]];
        count[0] = 0;
        uint32_t next[16] = {};
        uint32_t code = 0;
        for (int bits = 1; bits <= 15; ++bits) {
            code = (code + count[bits - 1]) << 1;
            next[bits] = code;
        }
        m_table.assign(size_t(1) << 15, 0);
        for (size_t s = 0; s < symbols; ++s) {
            const int l = lengths[s];
            if (l == 0)
                continue;
            const uint32_t c = next[l]++;
            if (c >= (1u << l))
                return false; // more codes of this length than there is room for
            uint32_t reversed = 0;
            for (int i = 0; i < l; ++i)
                reversed |= ((c >> i) & 1u) << (l - 1 - i);
            for (uint32_t i = reversed; i < (1u << 15); i += 1u << l)
                m_table[i] = static_cast<uint16_t>(s << 4 | unsigned(l));
        }
        return true;
    }
    // The next symbol, or -1 where the bits are no code.
    int read(const std::vector<uint8_t> &src, uint64_t &at) const
    {
        const uint16_t entry = m_table[peekBits(src, at, 15)];
        if (entry == 0)
            return -1;
        at += entry & 15u;
        return entry >> 4;
    }

private:
    std::vector<uint16_t> m_table;
};

/// Where one symbol of a block begins: in the old stream's bits and in its output.
struct SymbolStart
{
    uint64_t bit = 0;
    size_t out = 0;
};

/// A Huffman-coded block read symbol by symbol: where its symbols begin (after them the end-of-block code's
/// start). False for a stored block and anything that does not end where the block ends.
bool symbolStarts(const std::vector<uint8_t> &src, const Block &block, uint64_t &symbolsBit,
                  std::vector<SymbolStart> &starts)
{
    static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    starts.clear();
    if (block.stored)
        return false;
    uint64_t at = block.bitBegin + 1;
    const uint32_t type = peekBits(src, at, 2);
    at += 2;
    uint8_t lengths[320] = {};
    size_t literals = 288;
    size_t distances = 30;
    if (type == 1) {
        for (size_t s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (size_t s = 0; s < 30; ++s)
            lengths[288 + s] = 5;
    } else if (type == 2) {
        literals = peekBits(src, at, 5) + 257;
        distances = peekBits(src, at + 5, 5) + 1;
        const size_t lengthCodes = peekBits(src, at + 10, 4) + 4;
        at += 14;
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint8_t codeLengths[19] = {};
        for (size_t i = 0; i < lengthCodes; ++i, at += 3)
            codeLengths[kOrder[i]] = static_cast<uint8_t>(peekBits(src, at, 3));
        HuffmanTable table;
        if (literals > 286 || distances > 30 || !table.build(codeLengths, 19))
            return false;
        uint8_t all[320] = {};
        for (size_t i = 0; i < literals + distances;) {
            const int c = table.read(src, at);
            if (c < 0)
                return false;
            if (c < 16) {
                all[i++] = static_cast<uint8_t>(c);
                continue;
            }
            size_t repeat = 0;
            uint8_t value = 0;
            if (c == 16) {
                if (i == 0)
                    return false;
                value = all[i - 1];
                repeat = 3 + peekBits(src, at, 2);
                at += 2;
            } else if (c == 17) {
                repeat = 3 + peekBits(src, at, 3);
                at += 3;
            } else {
                repeat = 11 + peekBits(src, at, 7);
                at += 7;
            }
            if (i + repeat > literals + distances)
                return false;
            for (size_t k = 0; k < repeat; ++k)
                all[i++] = value;
        }
        std::memcpy(lengths, all, literals);
        std::memcpy(lengths + 288, all + literals, distances);
    } else {
        return false;
    }
    HuffmanTable literal;
    HuffmanTable distance;
    if (!literal.build(lengths, literals) || !distance.build(lengths + 288, distances))
        return false;
    symbolsBit = at;
    size_t out = block.outBegin;
    for (;;) {
        if (at > block.bitEnd || out > block.outEnd)
            return false;
        starts.push_back({at, out});
        const int c = literal.read(src, at);
        if (c < 0 || c > 285)
            return false;
        if (c < 256) {
            ++out;
            continue;
        }
        if (c == 256)
            break;
        const int l = c - 257;
        out += kLengthBase[l] + peekBits(src, at, kLengthExtra[l]);
        at += kLengthExtra[l];
        const int d = distance.read(src, at);
        if (d < 0 || d > 29)
            return false;
        at += kDistanceExtra[d];
    }
    return at == block.bitEnd && out == block.outEnd;
}

// The old stream inflated, with where each of its blocks begins and ends. False unless it ends exactly at the
// given size.
bool inflateBlocks(const std::vector<uint8_t> &in, size_t size, std::vector<uint8_t> &was, std::vector<Block> &blocks)
{
    was.assign(size + 1, 0);
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = was.data();
    z.avail_out = static_cast<uInt>(was.size());
    uint64_t begin = 0;
    size_t outBegin = 0;
    bool ok = false;
    for (;;) {
        const int code = inflate(&z, Z_BLOCK);
        if (code != Z_OK && code != Z_STREAM_END)
            break;
        const uint64_t at = uint64_t(z.total_in) * 8 - uint64_t(z.data_type & 7);
        // The end of the final block is a boundary of its own; what follows it up to the stream's end is padding.
        const bool ended = !blocks.empty() && blocks.back().final;
        const bool boundary = !ended && (code == Z_STREAM_END || (z.data_type & 128) != 0);
        if (boundary && at > begin) {
            Block b;
            b.bitBegin = begin;
            b.bitEnd = at;
            b.outBegin = outBegin;
            b.outEnd = z.total_out;
            b.stored = ((bitsAt(in, begin, 3) >> 1) & 3) == 0;
            b.final = (bitsAt(in, begin, 1) & 1) != 0;
            blocks.push_back(b);
            begin = at;
            outBegin = z.total_out;
        }
        if (code == Z_STREAM_END) {
            ok = z.total_out == size && !blocks.empty() && blocks.back().final;
            break;
        }
        if (z.avail_out == 0)
            break; // more than the size
    }
    inflateEnd(&z);
    was.resize(size);
    return ok;
}

// Deflates data[begin, end) at level 9 with the window before it, from a byte boundary; a sync flush ends it on
// one, or, when it ends the stream, the final block.
bool deflateStretch(const std::vector<uint8_t> &data, size_t begin, size_t end, bool last, std::vector<uint8_t> &out)
{
    z_stream z = {};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const size_t window = std::min(begin, kWindow);
    bool ok = window == 0 || deflateSetDictionary(&z, data.data() + begin - window, static_cast<uInt>(window)) == Z_OK;
    z.next_in = const_cast<Bytef *>(data.data() + begin);
    z.avail_in = static_cast<uInt>(end - begin);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    uint8_t buffer[65536];
    while (ok) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int code = deflate(&z, flush);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (code == Z_STREAM_END || (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    deflateEnd(&z);
    return ok;
}

// One part of the new stream: an old block taken over, or a stretch deflated afresh.
struct Part
{
    size_t block = 0; ///< the old block, for a part taken over
    bool fresh = false;
    // A part of an old block taken over, as a block of its own: its symbols from the old bit `from` (after
    // its tables, which end at `tables`) to `to`, then the old block's end-of-block code from `endCode`; the
    // first part of a block is never the final one.
    bool partial = false;
    bool head = false;
    uint64_t tables = 0;
    uint64_t from = 0;
    uint64_t to = 0;
    uint64_t endCode = 0;
    size_t begin = 0;
    size_t end = 0;
    bool last = false;
    std::vector<uint8_t> bytes; ///< a fresh part's deflated bytes
    bool ok = true;
};

bool inflatesTo(const std::vector<uint8_t> &stream, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> back(data.size() + 1);
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = back.data();
    z.avail_out = static_cast<uInt>(back.size());
    const int code = inflate(&z, Z_FINISH);
    const bool ok = code == Z_STREAM_END && z.avail_in == 0 && z.total_out == data.size() &&
                    std::memcmp(back.data(), data.data(), data.size()) == 0;
    inflateEnd(&z);
    return ok;
}

} // namespace

bool deflateReusing(const std::vector<uint8_t> &oldStream, const std::vector<uint8_t> &data, std::vector<uint8_t> &out,
                    DeflateReuseCount &count, bool inflateBack)
{
    count = {};
    out.clear();
    const size_t size = data.size();
    if (oldStream.size() > UINT32_MAX || size >= UINT32_MAX)
        return false;
    std::vector<uint8_t> was;
    std::vector<Block> blocks;
    if (!inflateBlocks(oldStream, size, was, blocks))
        return false;
    // A block holds when its output and, for a coded one, the window its matches reach into are unchanged.
    std::vector<bool> holds(blocks.size());
    size_t fresh = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block &block = blocks[b];
        const size_t from = block.stored ? block.outBegin : block.outBegin > kWindow ? block.outBegin - kWindow : 0;
        holds[b] = std::memcmp(was.data() + from, data.data() + from, block.outEnd - from) == 0;
        if (!holds[b])
            fresh += block.outEnd - block.outBegin;
    }
    if (fresh > size / 2)
        return false;

    // The parts in order; stretches to deflate afresh cut into pieces, deflated side by side.
    std::vector<Part> parts;
    for (size_t b = 0; b < blocks.size();) {
        if (holds[b]) {
            Part part;
            part.block = b++;
            parts.push_back(std::move(part));
            continue;
        }
        size_t e = b;
        while (e < blocks.size() && !holds[e])
            ++e;
        // The first block's symbols before the first change (whose window, too, is unchanged), and the last
        // block's symbols whose window lies after the last change, produce what they did: each goes on as a
        // block of its own (the old tables, the symbols, the old end-of-block code), and only the stretch
        // between is deflated afresh.
        const Block &first = blocks[b];
        const Block &final = blocks[e - 1];
        size_t firstChange = first.outBegin > kWindow ? first.outBegin - kWindow : 0;
        while (firstChange < final.outEnd && was[firstChange] == data[firstChange])
            ++firstChange;
        size_t lastChange = final.outEnd;
        while (lastChange > firstChange && was[lastChange - 1] == data[lastChange - 1])
            --lastChange;
        size_t begin = first.outBegin;
        size_t end = final.outEnd;
        std::vector<SymbolStart> starts;
        uint64_t tables = 0;
        Part head;
        const bool firstRead = firstChange >= first.outBegin && symbolStarts(oldStream, first, tables, starts);
        if (firstRead) {
            size_t k = 0;
            while (k + 1 < starts.size() && starts[k + 1].out <= firstChange)
                ++k;
            if (k > 0) {
                head.block = b;
                head.partial = true;
                head.head = true;
                head.tables = tables;
                head.from = tables;
                head.to = starts[k].bit;
                head.endCode = starts.back().bit;
                begin = starts[k].out;
            }
        }
        Part tail;
        if ((e - 1 == b && firstRead) || symbolStarts(oldStream, final, tables, starts)) {
            size_t k = starts.size() - 1; // the end-of-block code's
            while (k > 0 && starts[k - 1].out >= lastChange + kWindow && starts[k - 1].out > begin)
                --k;
            if (k + 1 < starts.size()) {
                tail.block = e - 1;
                tail.partial = true;
                tail.tables = tables;
                tail.from = starts[k].bit;
                tail.to = final.bitEnd;
                end = starts[k].out;
            }
        }
        if (head.partial) {
            parts.push_back(std::move(head));
            ++count.reusedBlocks;
        }
        for (size_t at = begin; at < end || at == begin;) {
            Part part;
            part.fresh = true;
            part.begin = at;
            part.end = std::min(end, at + kFreshPiece);
            part.last = e == blocks.size() && part.end == end && !tail.partial;
            at = part.end;
            parts.push_back(std::move(part));
            if (at == end)
                break;
        }
        if (tail.partial) {
            parts.push_back(std::move(tail));
            ++count.reusedBlocks;
        }
        count.codedBytes += end - begin;
        b = e;
    }
    const auto freshParts =
        static_cast<size_t>(std::count_if(parts.begin(), parts.end(), [](const Part &p) { return p.fresh; }));
    platform::runJobs(parts.size(), platform::threadsFor(freshParts), [&](size_t k) {
        if (parts[k].fresh)
            parts[k].ok = deflateStretch(data, parts[k].begin, parts[k].end, parts[k].last, parts[k].bytes);
    });

    out.reserve(oldStream.size() + 1024);
    LsbWriter writer(out);
    for (const Part &part : parts) {
        const Block &block = blocks[part.block];
        if (part.fresh) {
            if (!part.ok)
                return false;
            // A fresh part begins on a byte boundary: an empty stored block gets there after a block taken over.
            if (writer.pendingBits() != 0) {
                writer.put(3, 0);
                writer.alignToByte();
                writer.put(16, 0);
                writer.put(16, 0xFFFF);
            }
            out.insert(out.end(), part.bytes.begin(), part.bytes.end());
        } else if (part.partial) {
            writer.put(1, part.head ? 0 : (block.final ? 1 : 0));
            writer.copyBits(oldStream.data(), block.bitBegin + 1, part.tables);
            writer.copyBits(oldStream.data(), part.from, part.to);
            if (part.head)
                writer.copyBits(oldStream.data(), part.endCode, block.bitEnd);
        } else if (block.stored) {
            // Stored data sits on a byte boundary after its header: written anew around the same bytes. An
            // empty one (a sync flush's) carries nothing and goes, unless it ends the stream.
            const auto length = static_cast<uint32_t>(block.outEnd - block.outBegin);
            if (length > 0 || block.final) {
                writer.put(1, block.final ? 1 : 0);
                writer.put(2, 0);
                writer.alignToByte();
                writer.put(16, length);
                writer.put(16, ~length & 0xFFFF);
                out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(block.outBegin),
                           data.begin() + static_cast<std::ptrdiff_t>(block.outEnd));
                ++count.reusedBlocks;
            }
        } else {
            writer.copyBits(oldStream.data(), block.bitBegin, block.bitEnd);
            ++count.reusedBlocks;
        }
    }
    writer.alignToByte();
    return !inflateBack || inflatesTo(out, data);
}

bool deflateReusingFiles(int fd, uint64_t oldAt, uint64_t oldSize, int sourceFd, uint64_t sourceSize,
                         std::vector<uint8_t> &out, uint32_t &crc, DeflateReuseCount &count, bool inflateBack)
{
    count = {};
    if (oldSize > kReuseLimit || sourceSize > kReuseLimit)
        return false;
    std::vector<uint8_t> old(static_cast<size_t>(oldSize));
    std::vector<uint8_t> data(static_cast<size_t>(sourceSize));
    if (!filebytes::readAt(fd, old.data(), old.size(), oldAt) ||
        !filebytes::readAt(sourceFd, data.data(), data.size(), 0) ||
        !deflateReusing(old, data, out, count, inflateBack))
        return false;
    crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    return true;
}

} // namespace archive::zip
