#include "Lh5Encoder.h"

#include "BitWriter.h"
#include "Huffman.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace unlha32 {

namespace {

constexpr int kHashBits = 16;
// Input bytes per block. Blocks of this size keep the table cost small against the codes while the
// statistics still follow changes in the data (a disk image holds files of many kinds).
constexpr size_t kBlockBytes = 32768;
// A match this long is taken as it stands: the positions inside it are not searched. Keeps runs fast.
constexpr size_t kTakeWholeLength = 128;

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

class MatchFinder
{
public:
    MatchFinder(const uint8_t *data, size_t size, size_t maxDistance, int chainSteps)
        : m_data(data), m_size(size), m_maxDistance(maxDistance), m_chainSteps(chainSteps),
          m_head(size_t(1) << kHashBits, -1), m_prev(size, -1)
    {
    }

    // Appends the matches at pos, longer and longer, each with the nearest distance reaching its length.
    void find(size_t pos, size_t maxLength, std::vector<Match> &out) const
    {
        if (maxLength < size_t(lh::kMinMatch) || pos + 2 >= m_size)
            return;
        const uint8_t *cur = m_data + pos;
        size_t best = lh::kMinMatch - 1;
        int32_t candidate = m_head[hash(pos)];
        for (int steps = m_chainSteps; candidate >= 0 && steps > 0; --steps) {
            const size_t distance = pos - static_cast<size_t>(candidate);
            if (distance > m_maxDistance)
                break;
            const uint8_t *c = m_data + candidate;
            if (c[best] == cur[best] && c[0] == cur[0] && c[1] == cur[1]) {
                const size_t length = matchLength(c, cur, maxLength);
                if (length > best) {
                    best = length;
                    out.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
                    if (length >= maxLength)
                        break;
                }
            }
            candidate = m_prev[static_cast<size_t>(candidate)];
        }
    }

    void insert(size_t pos)
    {
        if (pos + 2 >= m_size)
            return;
        const uint32_t h = hash(pos);
        m_prev[pos] = m_head[h];
        m_head[h] = static_cast<int32_t>(pos);
    }

private:
    uint32_t hash(size_t pos) const
    {
        const uint32_t v = (uint32_t(m_data[pos]) << 16) | (uint32_t(m_data[pos + 1]) << 8) | m_data[pos + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }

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
    int m_chainSteps;
    std::vector<int32_t> m_head;
    std::vector<int32_t> m_prev;
};

/// Writes one block: the code count, the three tables, the codes.
class BlockWriter
{
public:
    explicit BlockWriter(const LhFormat &format) : m_format(format) {}

    void write(BitWriter &out, const std::vector<Code> &codes) const
    {
        std::vector<uint32_t> codeFreq(lh::kCodeSymbols, 0);
        std::vector<uint32_t> posFreq(static_cast<size_t>(m_format.positionSymbols), 0);
        for (const Code &c : codes) {
            ++codeFreq[c.symbol];
            if (c.distance != 0)
                ++posFreq[static_cast<size_t>(positionCode(c.distance))];
        }
        const std::vector<uint8_t> codeLen = Huffman::lengths(codeFreq, lh::kMaxCodeLength);
        const std::vector<uint16_t> codeBits = Huffman::codes(codeLen);
        const std::vector<uint8_t> posLen = Huffman::lengths(posFreq, lh::kMaxCodeLength);
        const std::vector<uint16_t> posBits = Huffman::codes(posLen);

        out.put(16, static_cast<uint32_t>(codes.size()));
        if (codeLen[firstUsed(codeFreq)] == 0) {
            // One symbol (or none): the pre-table and the code table in their one-symbol forms.
            out.put(lh::kPreCountBits, 0);
            out.put(lh::kPreCountBits, 0);
            out.put(lh::kCodeCountBits, 0);
            out.put(lh::kCodeCountBits, static_cast<uint32_t>(firstUsed(codeFreq)));
        } else {
            writeCodeTable(out, codeLen);
        }
        if (posLen[firstUsed(posFreq)] == 0) {
            out.put(m_format.positionCountBits, 0);
            out.put(m_format.positionCountBits, static_cast<uint32_t>(firstUsed(posFreq)));
        } else {
            writeLengths(out, posLen, m_format.positionCountBits, -1);
        }
        for (const Code &c : codes) {
            out.put(codeLen[c.symbol], codeBits[c.symbol]);
            if (c.distance != 0) {
                const int p = positionCode(c.distance);
                out.put(posLen[static_cast<size_t>(p)], posBits[static_cast<size_t>(p)]);
                if (p > 1)
                    out.put(p - 1, c.distance - 1);
            }
        }
    }

private:
    static size_t firstUsed(const std::vector<uint32_t> &freq)
    {
        const auto it = std::find_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; });
        return it == freq.end() ? 0 : static_cast<size_t>(it - freq.begin());
    }

    static size_t trimmedCount(const std::vector<uint8_t> &len)
    {
        size_t n = len.size();
        while (n > 0 && len[n - 1] == 0)
            --n;
        return n;
    }

    // The pre-table and position-table form: 3 bits per length, 7 and above continued in unary.
    static void writeLengths(BitWriter &out, const std::vector<uint8_t> &len, int countBits, int skipAfter)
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

    static void writeCodeTable(BitWriter &out, const std::vector<uint8_t> &codeLen)
    {
        std::vector<uint32_t> preFreq(lh::kPreSymbols, 0);
        forEachCodeLengthSymbol(codeLen, [&](int symbol, int, uint32_t) { ++preFreq[static_cast<size_t>(symbol)]; });
        const std::vector<uint8_t> preLen = Huffman::lengths(preFreq, lh::kMaxCodeLength);
        const std::vector<uint16_t> preBits = Huffman::codes(preLen);
        if (preLen[firstUsed(preFreq)] == 0) {
            out.put(lh::kPreCountBits, 0);
            out.put(lh::kPreCountBits, static_cast<uint32_t>(firstUsed(preFreq)));
        } else {
            writeLengths(out, preLen, lh::kPreCountBits, lh::kPreSkipAfter);
        }
        out.put(lh::kCodeCountBits, static_cast<uint32_t>(trimmedCount(codeLen)));
        forEachCodeLengthSymbol(codeLen, [&](int symbol, int extraBits, uint32_t extra) {
            out.put(preLen[static_cast<size_t>(symbol)], preBits[static_cast<size_t>(symbol)]);
            out.put(extraBits, extra);
        });
    }

    const LhFormat &m_format;
};

/// Bit costs of the symbols, estimated from the frequencies of an earlier parse of the same block.
struct CostModel
{
    std::vector<float> code;
    std::vector<float> position; ///< including the extra bits

    CostModel(const std::vector<Code> &codes, int positionSymbols)
        : code(lh::kCodeSymbols), position(static_cast<size_t>(positionSymbols))
    {
        std::vector<uint32_t> codeFreq(code.size(), 0);
        std::vector<uint32_t> posFreq(position.size(), 0);
        for (const Code &c : codes) {
            ++codeFreq[c.symbol];
            if (c.distance != 0)
                ++posFreq[static_cast<size_t>(positionCode(c.distance))];
        }
        fill(codeFreq, code);
        fill(posFreq, position);
        for (size_t p = 2; p < position.size(); ++p)
            position[p] += static_cast<float>(p - 1);
    }

    static void fill(const std::vector<uint32_t> &freq, std::vector<float> &cost)
    {
        uint64_t total = 0;
        for (const uint32_t f : freq)
            total += f;
        const float logTotal = std::log2(static_cast<float>(std::max<uint64_t>(total, 1)));
        for (size_t s = 0; s < freq.size(); ++s)
            cost[s] = freq[s] != 0 ? logTotal - std::log2(static_cast<float>(freq[s])) : logTotal + 2.0f;
    }
};

/// The matches found at every position of one block, and the parses built on them.
class BlockParser
{
public:
    BlockParser(const uint8_t *data, size_t length, const std::vector<uint32_t> &matchStart,
                const std::vector<Match> &matches)
        : m_data(data), m_length(length), m_start(matchStart), m_matches(matches)
    {
    }

    // Longest match at a position, else the next byte when a longer match starts there.
    std::vector<Code> lazy() const
    {
        std::vector<Code> codes;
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
        return codes;
    }

    // The cheapest parse under the model: a shortest path over the positions of the block.
    std::vector<Code> cheapest(const CostModel &model)
    {
        m_cost.assign(m_length + 1, std::numeric_limits<float>::infinity());
        m_choice.assign(m_length + 1, Match{0, 0});
        m_cost[0] = 0;
        for (size_t i = 0; i < m_length; ++i) {
            const float base = m_cost[i];
            relax(i + 1, base + model.code[m_data[i]], 1, 0);
            size_t shorter = lh::kMinMatch - 1;
            for (uint32_t k = m_start[i]; k < m_start[i + 1]; ++k) {
                const Match m = m_matches[k];
                const float positionCost = model.position[static_cast<size_t>(positionCode(m.distance))];
                for (size_t l = shorter + 1; l <= m.length; ++l)
                    relax(i + l, base + model.code[253 + l] + positionCost, static_cast<uint16_t>(l), m.distance);
                shorter = m.length;
            }
        }
        std::vector<Code> codes;
        for (size_t i = m_length; i > 0;) {
            const Match c = m_choice[i];
            if (c.length == 1)
                codes.push_back({m_data[i - 1], 0});
            else
                codes.push_back({static_cast<uint16_t>(253 + c.length), c.distance});
            i -= c.length;
        }
        std::reverse(codes.begin(), codes.end());
        return codes;
    }

private:
    Match longest(size_t i) const
    {
        return m_start[i + 1] > m_start[i] ? m_matches[m_start[i + 1] - 1] : Match{0, 0};
    }

    void relax(size_t to, float cost, uint16_t length, uint16_t distance)
    {
        if (cost < m_cost[to]) {
            m_cost[to] = cost;
            m_choice[to] = {length, distance};
        }
    }

    const uint8_t *m_data;
    size_t m_length;
    const std::vector<uint32_t> &m_start;
    const std::vector<Match> &m_matches;
    std::vector<float> m_cost;
    std::vector<Match> m_choice;
};

} // namespace

std::vector<uint8_t> Lh5Encoder::encode(const uint8_t *data, size_t size)
{
    BitWriter out;
    MatchFinder finder(data, size, m_format.maxDistance(), m_chainSteps);
    const BlockWriter writer(m_format);
    std::vector<uint32_t> matchStart;
    std::vector<Match> matches;
    for (size_t begin = 0; begin < size; begin += kBlockBytes) {
        const size_t end = std::min(size, begin + kBlockBytes);
        const size_t length = end - begin;
        matches.clear();
        matchStart.assign(length + 1, 0);
        size_t searchFrom = begin;
        for (size_t i = begin; i < end; ++i) {
            matchStart[i - begin] = static_cast<uint32_t>(matches.size());
            if (i >= searchFrom) {
                const size_t before = matches.size();
                finder.find(i, std::min<size_t>(lh::kMaxMatch, end - i), matches);
                if (matches.size() > before && matches.back().length >= kTakeWholeLength)
                    searchFrom = i + matches.back().length;
            }
            finder.insert(i);
        }
        matchStart[length] = static_cast<uint32_t>(matches.size());

        BlockParser parser(data + begin, length, matchStart, matches);
        std::vector<Code> codes = parser.lazy();
        std::vector<Code> best;
        uint64_t bestBits = std::numeric_limits<uint64_t>::max();
        for (int round = 0;; ++round) {
            BitWriter trial;
            writer.write(trial, codes);
            if (trial.bitCount() < bestBits) {
                bestBits = trial.bitCount();
                best = codes;
            }
            if (round >= m_refinements)
                break;
            codes = parser.cheapest(CostModel(codes, m_format.positionSymbols));
        }
        writer.write(out, best);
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
