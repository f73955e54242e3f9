#include "Lh5Encoder.h"

#include "BitWriter.h"
#include "Huffman.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace unlha32 {

namespace {

int tune(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

constexpr int kHash4Bits = 16;
constexpr int kHash3Bits = 14;
// Input bytes per parse. Blocks of this size keep the table cost small against the codes while the
// statistics still follow changes in the data (a disk image holds files of many kinds).
constexpr size_t kBlockBytes = 32768;

static_assert(kBlockBytes <= lh::kMaxBlockCodes, "a block's code count is a 16-bit field");

struct Match
{
    uint16_t length;
    uint16_t distance;
};

struct Code
{
    uint16_t symbol;   ///< literal 0-255, or 253 + match length
    uint16_t distance; ///< 0 for a literal
};

int positionCode(uint32_t distance)
{
    return std::bit_width(distance - 1);
}

uint32_t load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

/// Hash chains over 4-byte prefixes and the nearest 3-byte match by a table of its own. The chain links live
/// in a ring of one slot per window position: a link older than the window is never followed.
class MatchFinder
{
public:
    MatchFinder(const uint8_t *data, size_t size, size_t maxDistance, int chainSteps, size_t goodLength)
        : m_data(data), m_size(size), m_maxDistance(maxDistance), m_ringMask(std::bit_ceil(maxDistance + 1) - 1),
          m_chainSteps(chainSteps), m_goodLength(goodLength), m_head4(size_t(1) << kHash4Bits, kNone),
          m_head3(size_t(1) << kHash3Bits, kNone), m_prev(m_ringMask + 1, kNone)
    {
    }

    // Appends the matches at pos, longer and longer, each with the nearest distance reaching its length. The
    // search stops at the first match of goodLength bytes or more.
    void find(size_t pos, size_t maxLength, std::vector<Match> &out) const
    {
        if (maxLength < size_t(lh::kMinMatch))
            return;
        const uint8_t *cur = m_data + pos;
        size_t best = lh::kMinMatch - 1;
        const uint32_t near = m_head3[hash3(cur)];
        if (near != kNone && pos - near <= m_maxDistance) {
            const uint8_t *c = m_data + near;
            if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) {
                best = matchLength(c, cur, maxLength);
                out.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(pos - near)});
                if (best >= maxLength || best >= m_goodLength)
                    return;
            }
        }
        if (maxLength < 4)
            return;
        const uint32_t first = load32(cur);
        uint32_t candidate = m_head4[hash4(cur)];
        for (int steps = m_chainSteps; candidate != kNone && steps > 0; --steps) {
            const size_t distance = pos - candidate;
            if (distance > m_maxDistance)
                break;
            const uint8_t *c = m_data + candidate;
            if (c[best] == cur[best] && load32(c) == first) {
                const size_t length = matchLength(c, cur, maxLength);
                if (length > best) {
                    best = length;
                    out.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
                    if (length >= maxLength || length >= m_goodLength)
                        break;
                }
            }
            candidate = m_prev[candidate & m_ringMask];
        }
    }

    void insert(size_t pos)
    {
        if (pos + 4 > m_size) {
            if (pos + 3 == m_size)
                m_head3[hash3(m_data + pos)] = static_cast<uint32_t>(pos);
            return;
        }
        const uint8_t *p = m_data + pos;
        m_head3[hash3(p)] = static_cast<uint32_t>(pos);
        uint32_t &head = m_head4[hash4(p)];
        m_prev[pos & m_ringMask] = head;
        head = static_cast<uint32_t>(pos);
    }

private:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

    static uint32_t hash3(const uint8_t *p)
    {
        const uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        return (v * 2654435761u) >> (32 - kHash3Bits);
    }
    static uint32_t hash4(const uint8_t *p) { return (load32(p) * 2654435761u) >> (32 - kHash4Bits); }

    static size_t matchLength(const uint8_t *a, const uint8_t *b, size_t maxLength)
    {
        size_t n = 0;
        while (n + 8 <= maxLength) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
            n += 8;
        }
        while (n < maxLength && a[n] == b[n])
            ++n;
        return n;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_maxDistance;
    size_t m_ringMask;
    int m_chainSteps;
    size_t m_goodLength;
    std::vector<uint32_t> m_head4;
    std::vector<uint32_t> m_head3;
    std::vector<uint32_t> m_prev;
};

/// How often each symbol of the two code tables occurs in a run of codes.
struct Frequencies
{
    std::array<uint32_t, lh::kCodeSymbols> code{};
    std::array<uint32_t, 18> position{};
    uint32_t codes = 0;

    void add(const Code &c)
    {
        ++code[c.symbol];
        if (c.distance != 0)
            ++position[static_cast<size_t>(positionCode(c.distance))];
        ++codes;
    }
    void add(const Frequencies &other)
    {
        for (size_t s = 0; s < code.size(); ++s)
            code[s] += other.code[s];
        for (size_t p = 0; p < position.size(); ++p)
            position[p] += other.position[p];
        codes += other.codes;
    }
};

/// Counts bits instead of writing them.
struct BitCounter
{
    uint64_t bits = 0;
    void put(int n, uint32_t) { bits += static_cast<uint64_t>(n); }
};

/// One block's tables: the code lengths and codes chosen for its frequencies.
class BlockTables
{
public:
    BlockTables(const Frequencies &freq, int positionSymbols)
        : m_freq(freq), m_codeLen(Huffman::lengths(asVector(freq.code.data(), lh::kCodeSymbols), lh::kMaxCodeLength)),
          m_posLen(Huffman::lengths(asVector(freq.position.data(), positionSymbols), lh::kMaxCodeLength))
    {
    }

    // The block's size in bits: the code count, the tables and the codes.
    uint64_t bits(int positionCountBits) const
    {
        BitCounter counter;
        writeHeader(counter, positionCountBits);
        uint64_t total = counter.bits;
        for (size_t s = 0; s < m_codeLen.size(); ++s)
            total += uint64_t(m_freq.code[s]) * m_codeLen[s];
        for (size_t p = 0; p < m_posLen.size(); ++p)
            total += uint64_t(m_freq.position[p]) * (m_posLen[p] + (p > 1 ? p - 1 : 0));
        return total;
    }

    template<typename Out>
    void writeHeader(Out &out, int positionCountBits) const
    {
        out.put(16, m_freq.codes);
        const size_t firstCode = firstUsed(m_freq.code.data(), m_codeLen.size());
        if (m_codeLen[firstCode] == 0) {
            // One symbol (or none): the pre-table and the code table in their one-symbol forms.
            out.put(lh::kPreCountBits, 0);
            out.put(lh::kPreCountBits, 0);
            out.put(lh::kCodeCountBits, 0);
            out.put(lh::kCodeCountBits, static_cast<uint32_t>(firstCode));
        } else {
            writeCodeTable(out, m_codeLen);
        }
        const size_t firstPos = firstUsed(m_freq.position.data(), m_posLen.size());
        if (m_posLen[firstPos] == 0) {
            out.put(positionCountBits, 0);
            out.put(positionCountBits, static_cast<uint32_t>(firstPos));
        } else {
            writeLengths(out, m_posLen, positionCountBits, -1);
        }
    }

    void writeCodes(BitWriter &out, const Code *codes, size_t count) const
    {
        const std::vector<uint16_t> codeBits = Huffman::codes(m_codeLen);
        const std::vector<uint16_t> posBits = Huffman::codes(m_posLen);
        for (size_t i = 0; i < count; ++i) {
            const Code &c = codes[i];
            out.put(m_codeLen[c.symbol], codeBits[c.symbol]);
            if (c.distance != 0) {
                const int p = positionCode(c.distance);
                out.put(m_posLen[static_cast<size_t>(p)], posBits[static_cast<size_t>(p)]);
                if (p > 1)
                    out.put(p - 1, c.distance - 1u);
            }
        }
    }

private:
    static std::vector<uint32_t> asVector(const uint32_t *freq, int n)
    {
        return std::vector<uint32_t>(freq, freq + n);
    }

    static size_t firstUsed(const uint32_t *freq, size_t n)
    {
        for (size_t s = 0; s < n; ++s)
            if (freq[s] != 0)
                return s;
        return 0;
    }

    static size_t trimmedCount(const std::vector<uint8_t> &len)
    {
        size_t n = len.size();
        while (n > 0 && len[n - 1] == 0)
            --n;
        return n;
    }

    // The pre-table and position-table form: 3 bits per length, 7 and above continued in unary.
    template<typename Out>
    static void writeLengths(Out &out, const std::vector<uint8_t> &len, int countBits, int skipAfter)
    {
        const size_t n = trimmedCount(len);
        out.put(countBits, static_cast<uint32_t>(n));
        size_t i = 0;
        while (i < n) {
            const int k = len[i++];
            if (k <= 6)
                out.put(3, static_cast<uint32_t>(k));
            else
                out.put(k - 3, 0xFFFEu);
            if (static_cast<int>(i) == skipAfter) {
                while (i < 6 && (i >= n || len[i] == 0))
                    ++i;
                out.put(2, static_cast<uint32_t>(i - 3));
            }
        }
    }

    // Zero runs of the code-length list, as the pre-table's symbols 0, 1 and 2 code them.
    template<typename Emit>
    static void forEachCodeLengthSymbol(const std::vector<uint8_t> &codeLen, Emit emit)
    {
        const size_t n = trimmedCount(codeLen);
        size_t i = 0;
        while (i < n) {
            const int k = codeLen[i++];
            if (k != 0) {
                emit(k + 2, 0, 0);
                continue;
            }
            uint32_t count = 1;
            while (i < n && codeLen[i] == 0) {
                ++i;
                ++count;
            }
            if (count <= 2) {
                for (uint32_t j = 0; j < count; ++j)
                    emit(0, 0, 0);
            } else if (count <= 18) {
                emit(1, 4, count - 3);
            } else if (count == 19) {
                emit(0, 0, 0);
                emit(1, 4, 15);
            } else {
                emit(2, lh::kCodeCountBits, count - 20);
            }
        }
    }

    template<typename Out>
    static void writeCodeTable(Out &out, const std::vector<uint8_t> &codeLen)
    {
        std::vector<uint32_t> preFreq(lh::kPreSymbols, 0);
        forEachCodeLengthSymbol(codeLen, [&](int symbol, int, uint32_t) { ++preFreq[static_cast<size_t>(symbol)]; });
        const std::vector<uint8_t> preLen = Huffman::lengths(preFreq, lh::kMaxCodeLength);
        const std::vector<uint16_t> preBits = Huffman::codes(preLen);
        const size_t firstPre = firstUsed(preFreq.data(), preFreq.size());
        if (preLen[firstPre] == 0) {
            out.put(lh::kPreCountBits, 0);
            out.put(lh::kPreCountBits, static_cast<uint32_t>(firstPre));
        } else {
            writeLengths(out, preLen, lh::kPreCountBits, lh::kPreSkipAfter);
        }
        out.put(lh::kCodeCountBits, static_cast<uint32_t>(trimmedCount(codeLen)));
        forEachCodeLengthSymbol(codeLen, [&](int symbol, int extraBits, uint32_t extra) {
            out.put(preLen[static_cast<size_t>(symbol)], preBits[static_cast<size_t>(symbol)]);
            out.put(extraBits, extra);
        });
    }

    const Frequencies m_freq;
    const std::vector<uint8_t> m_codeLen;
    const std::vector<uint8_t> m_posLen;
};

/// Bit costs of the symbols, estimated from the frequencies of an earlier parse.
struct CostModel
{
    std::array<float, lh::kCodeSymbols> code{};
    std::array<float, 18> position{}; ///< including the extra bits

    CostModel(const Frequencies &freq, int positionSymbols)
    {
        fill(freq.code.data(), code.data(), lh::kCodeSymbols);
        fill(freq.position.data(), position.data(), positionSymbols);
        for (size_t p = 2; p < position.size(); ++p)
            position[p] += static_cast<float>(p - 1);
    }

    static void fill(const uint32_t *freq, float *cost, int n)
    {
        uint64_t total = 0;
        for (int s = 0; s < n; ++s)
            total += freq[s];
        const float logTotal = std::log2(static_cast<float>(std::max<uint64_t>(total, 1)));
        for (int s = 0; s < n; ++s)
            cost[s] = freq[s] != 0 ? logTotal - std::log2(static_cast<float>(freq[s])) : logTotal + 2.0f;
    }
};

/// The matches found at every position of one stretch of input, and the parses built on them.
class BlockParser
{
public:
    BlockParser(const uint8_t *data, size_t length, const std::vector<uint32_t> &matchStart,
                const std::vector<Match> &matches)
        : m_data(data), m_length(length), m_start(matchStart), m_matches(matches)
    {
        m_cap = static_cast<uint32_t>(tune("LH_CAP", 256));
    }

    // Longest match at a position, else the next byte when a longer match starts there.
    void lazy(std::vector<Code> &codes) const
    {
        codes.clear();
        size_t i = 0;
        while (i < m_length) {
            const Match here = longest(i);
            if (here.length >= lh::kMinMatch && !(i + 1 < m_length && longest(i + 1).length > here.length)) {
                codes.push_back({static_cast<uint16_t>(253 + here.length), here.distance});
                i += here.length;
            } else {
                codes.push_back({m_data[i], 0});
                ++i;
            }
        }
    }

    // The cheapest parse under the model: a shortest path over the positions. Every length up to the longest
    // match is tried at each position; the match finder bounds how long that is except where it found a
    // match long enough to be taken whole, and the positions inside such a match have no matches of their own.
    void cheapest(const CostModel &model, std::vector<Code> &codes)
    {
        m_cost.assign(m_length + 1, std::numeric_limits<float>::infinity());
        m_choice.resize(m_length + 1);
        m_cost[0] = 0;
        for (size_t i = 0; i < m_length; ++i) {
            const float base = m_cost[i];
            const float literal = base + model.code[m_data[i]];
            if (literal < m_cost[i + 1]) {
                m_cost[i + 1] = literal;
                m_choice[i + 1] = 1;
            }
            size_t shorter = lh::kMinMatch - 1;
            for (uint32_t k = m_start[i]; k < m_start[i + 1]; ++k) {
                const Match m = m_matches[k];
                const float matchBase = base + model.position[static_cast<size_t>(positionCode(m.distance))];
                const float *lengthCost = model.code.data() + 253;
                float *cost = m_cost.data() + i;
                uint32_t *choice = m_choice.data() + i;
                const uint32_t last = std::min<uint32_t>(m.length, m_cap);
                relaxLengths(cost, choice, lengthCost, static_cast<uint32_t>(shorter) + 1, last, matchBase,
                             uint32_t(m.distance) << 16);
                if (m.length > last) {
                    const float c = matchBase + lengthCost[m.length];
                    if (c < cost[m.length]) {
                        cost[m.length] = c;
                        choice[m.length] = m.length | uint32_t(m.distance) << 16;
                    }
                }
                shorter = m.length;
            }
        }
        codes.clear();
        for (size_t i = m_length; i > 0;) {
            const uint32_t length = m_choice[i] & 0xFFFF;
            if (length == 1)
                codes.push_back({m_data[i - 1], 0});
            else
                codes.push_back({static_cast<uint16_t>(253 + length), static_cast<uint16_t>(m_choice[i] >> 16)});
            i -= length;
        }
        std::reverse(codes.begin(), codes.end());
    }

private:
    // Lengths from..to of one match: branch-free, so that the compiler does several lengths at once.
    static void relaxLengths(float *__restrict cost, uint32_t *__restrict choice, const float *__restrict lengthCost,
                             uint32_t from, uint32_t to, float matchBase, uint32_t distanceBits)
    {
        for (uint32_t l = from; l <= to; ++l) {
            const float c = matchBase + lengthCost[l];
            const float old = cost[l];
            const uint32_t oldChoice = choice[l];
            const uint32_t better = 0u - static_cast<uint32_t>(c < old);
            cost[l] = std::min(old, c);
            choice[l] = (oldChoice & ~better) | ((l | distanceBits) & better);
        }
    }

    Match longest(size_t i) const
    {
        return m_start[i + 1] > m_start[i] ? m_matches[m_start[i + 1] - 1] : Match{0, 0};
    }

    const uint8_t *m_data;
    size_t m_length;
    const std::vector<uint32_t> &m_start;
    const std::vector<Match> &m_matches;
    std::vector<float> m_cost;
    uint32_t m_cap;
    std::vector<uint32_t> m_choice; ///< the code reaching each position: length, distance << 16
};

Frequencies frequenciesOf(const std::vector<Code> &codes)
{
    Frequencies f;
    for (const Code &c : codes)
        f.add(c);
    return f;
}

} // namespace

std::vector<uint8_t> Lh5Encoder::encode(const uint8_t *data, size_t size)
{
    const int chainSteps = tune("LH_CHAIN", m_chainSteps);
    const size_t goodLength = static_cast<size_t>(tune("LH_GOOD", 256));
    const size_t takeWhole = static_cast<size_t>(tune("LH_WHOLE", 128));
    const int refinements = tune("LH_REF", m_refinements);
    const size_t inheritLength = static_cast<size_t>(tune("LH_INHERIT", 1000));
    const bool fromPrevious = tune("LH_PREV", 0) != 0;

    BitWriter out;
    MatchFinder finder(data, size, m_format.maxDistance(), chainSteps, goodLength);
    std::vector<uint32_t> matchStart;
    std::vector<Match> matches;
    std::vector<Code> codes;
    std::vector<Code> best;
    Frequencies previous;
    for (size_t begin = 0; begin < size; begin += kBlockBytes) {
        const size_t end = std::min(size, begin + kBlockBytes);
        const size_t length = end - begin;
        matches.clear();
        matchStart.assign(length + 1, 0);
        size_t searchFrom = begin;
        size_t inheritEnd = begin;
        uint16_t inheritDistance = 0;
        for (size_t i = begin; i < end; ++i) {
            matchStart[i - begin] = static_cast<uint32_t>(matches.size());
            if (i >= searchFrom) {
                if (inheritEnd >= i + inheritLength) {
                    matches.push_back({static_cast<uint16_t>(inheritEnd - i), inheritDistance});
                } else {
                    const size_t before = matches.size();
                    finder.find(i, std::min<size_t>(lh::kMaxMatch, end - i), matches);
                    if (matches.size() > before) {
                        const Match m = matches.back();
                        if (m.length >= takeWhole)
                            searchFrom = i + m.length;
                        else if (m.length >= inheritLength) {
                            inheritEnd = i + m.length;
                            inheritDistance = m.distance;
                        }
                    }
                }
            }
            finder.insert(i);
        }
        matchStart[length] = static_cast<uint32_t>(matches.size());

        BlockParser parser(data + begin, length, matchStart, matches);
        Frequencies freq;
        if (fromPrevious && begin > 0) {
            freq = previous;
        } else {
            parser.lazy(codes);
            freq = frequenciesOf(codes);
        }
        uint64_t bestBits = std::numeric_limits<uint64_t>::max();
        Frequencies bestFreq;
        for (int round = 0; round < std::max(refinements, 1); ++round) {
            parser.cheapest(CostModel(freq, m_format.positionSymbols), codes);
            freq = frequenciesOf(codes);
            const uint64_t bits = BlockTables(freq, m_format.positionSymbols).bits(m_format.positionCountBits);
            if (bits < bestBits) {
                bestBits = bits;
                bestFreq = freq;
                best.swap(codes);
            }
        }
        previous = bestFreq;
        const BlockTables tables(bestFreq, m_format.positionSymbols);
        tables.writeHeader(out, m_format.positionCountBits);
        tables.writeCodes(out, best.data(), best.size());
    }
    // Keep at least one padding bit after the last code (one more byte in about one stream of eight). A stream
    // that ends exactly on a byte boundary is complete, but some decoders (jlha among them) fetch more input
    // before every code, also before a code of no bits (a one-symbol table), and take an empty input for the end
    // of the data: they drop the last codes and stop short without an error.
    if (size > 0 && out.bitCount() % 8 == 0)
        out.put(8, 0);
    return out.finish();
}

} // namespace unlha32
