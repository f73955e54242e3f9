#include "Lh5Encoder.h"

#include "BitWriter.h"
#include "Huffman.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sched.h>
#include <system_error>
#include <thread>

namespace unlha32 {

namespace {

// Input bytes per parse. A stretch this short lets the tables follow changes in the data (a disk image holds
// files of many kinds); neighbouring stretches are written as one block when one set of tables costs less.
constexpr size_t kStretchBytes = 16384;
// The input is cut into about this many segments of whole stretches, which are searched and parsed apart from
// each other, several at once; the cut depends on the input's size alone, so the output does not depend on how
// many threads ran. Each segment's match finder is first fed the window before it, so matches still reach
// across; what a cut costs is the statistics of the stretch before, a few bytes per segment.
constexpr size_t kSegments = 16;
constexpr size_t kMinSegmentBytes = 8 * kStretchBytes;
constexpr size_t kMaxSegmentBytes = 64 * kStretchBytes;
// At most this many stretches go into one block: a write-back that keeps the blocks a save did not touch codes
// the few around each change afresh, so they stay short (a block's tables cost about 0.1 % of its size).
constexpr size_t kMaxBlockStretches = 4;
// A match this long ends the match finder's search at a position (its length is then found in full).
constexpr size_t kNiceLength = 64;
// A match this long is taken as it stands: the positions inside it are not searched.
constexpr size_t kTakeWholeLength = 128;
// Inside a match taken whole at a distance this short (a run, a short pattern repeated) only the last
// positions go into the trees; farther repeats are inserted whole, as later text often repeats parts of them.
constexpr size_t kRunDistance = 64;
constexpr size_t kRunTail = 32;
// Where a match goes on from the position before, and that position was no dearer to reach, the parse tries
// only the match's shortest lengths and its whole: the position before has tried the others already. This
// keeps the parse's work per position bounded in long repeats.
constexpr uint32_t kContinuationLengths = 4;

// A stretch is parsed again under the statistics of its first parse when its codes cost this much more (as a
// fraction) under the costs that parse was made with than under their own.
constexpr float kReparseExcess = 0.1f;

static_assert(kStretchBytes <= lh::kMaxBlockCodes, "a block's code count is a 16-bit field");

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

/// Binary trees of the earlier positions whose first three bytes hash alike, ordered by the bytes that follow
/// and, from the root down, by recency: one walk from the root finds the nearest match of every length and
/// inserts the position as the new root. The tree links live in a ring of two slots per window position, so a
/// link older than the window is never followed and the memory does not grow with the input.
class MatchFinder
{
public:
    MatchFinder(const uint8_t *data, size_t size, size_t maxDistance, int depth, size_t niceLength)
        : m_data(data)
        , m_size(size)
        , m_maxDistance(maxDistance)
        , m_ringMask(std::bit_ceil(maxDistance + 1) - 1)
        , m_depth(depth)
        , m_niceLength(niceLength)
        , m_head(size_t(1) << kHashBits, kNone)
        , m_children(2 * (m_ringMask + 1), kNone)
    {
    }

    // Inserts pos and appends its matches, longer and longer, each with the nearest distance reaching its
    // length, none longer than maxLength. A match of niceLength bytes ends the walk (the trees stay whole).
    void find(size_t pos, size_t maxLength, std::vector<Match> &out) { walk<true>(pos, maxLength, &out); }

    // Inserts pos without looking for matches.
    void insert(size_t pos) { walk<false>(pos, 0, nullptr); }

private:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    static constexpr int kHashBits = 14;
    // Once a match this long is found, only a few more steps look for a longer one.
    static constexpr size_t kGoodLength = 32;
    static constexpr int kGoodSteps = 4;

    template <bool report> void walk(size_t pos, size_t maxLength, std::vector<Match> *out)
    {
        if (pos + lh::kMinMatch > m_size)
            return;
        const uint8_t *cur = m_data + pos;
        const size_t limit = std::min(m_niceLength, m_size - pos);
        uint32_t &head = m_head[hash(cur)];
        uint32_t candidate = head;
        head = static_cast<uint32_t>(pos);
        uint32_t *left = &m_children[2 * (pos & m_ringMask)]; // the tree of smaller strings gets its links here
        uint32_t *right = left + 1;                           // and the tree of larger ones here
        size_t leftLength = 0;
        size_t rightLength = 0;
        size_t best = lh::kMinMatch - 1;
        const size_t first = report ? out->size() : 0;
        for (int steps = m_depth;; --steps) {
            // kNone is farther than any distance.
            if (pos - size_t(candidate) > m_maxDistance || steps == 0) {
                *left = kNone;
                *right = kNone;
                return;
            }
            const size_t distance = pos - candidate;
            uint32_t *pair = &m_children[2 * (candidate & m_ringMask)];
            const uint8_t *c = m_data + candidate;
            size_t length = std::min(leftLength, rightLength);
            if (c[length] == cur[length]) {
                length += matchLength(c + length + 1, cur + length + 1, limit - length - 1) + 1;
                if (report && length > best && best < maxLength) {
                    if (best < kGoodLength && length >= kGoodLength)
                        steps = std::min(steps, kGoodSteps);
                    best = length;
                    size_t reported = std::min(length, maxLength);
                    if (length == limit && reported < maxLength)
                        reported += matchLength(c + length, cur + length, maxLength - length);
                    // A match as far in the same position code as the one before costs the same and is
                    // longer: it takes that one's place.
                    if (out->size() > first && positionCode(out->back().distance) == positionCode(distance))
                        out->pop_back();
                    out->push_back({static_cast<uint16_t>(reported), static_cast<uint16_t>(distance)});
                }
                if (length == limit) {
                    // As long as the search looks: the candidate's subtrees become the new position's.
                    *left = pair[0];
                    *right = pair[1];
                    return;
                }
            }
            if (c[length] < cur[length]) {
                *left = candidate;
                left = pair + 1;
                candidate = *left;
                leftLength = length;
            } else {
                *right = candidate;
                right = pair;
                candidate = *right;
                rightLength = length;
            }
        }
    }

    static uint32_t hash(const uint8_t *p)
    {
        const uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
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
    size_t m_ringMask;
    int m_depth;
    size_t m_niceLength;
    std::vector<uint32_t> m_head;
    std::vector<uint32_t> m_children;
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
        : m_freq(freq)
        , m_codeLen(Huffman::lengths(asVector(freq.code.data(), lh::kCodeSymbols), lh::kMaxCodeLength))
        , m_posLen(Huffman::lengths(asVector(freq.position.data(), positionSymbols), lh::kMaxCodeLength))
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

    template <typename Out> void writeHeader(Out &out, int positionCountBits) const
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
    static std::vector<uint32_t> asVector(const uint32_t *freq, int n) { return std::vector<uint32_t>(freq, freq + n); }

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
    template <typename Out>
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
    template <typename Emit> static void forEachCodeLengthSymbol(const std::vector<uint8_t> &codeLen, Emit emit)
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

    template <typename Out> static void writeCodeTable(Out &out, const std::vector<uint8_t> &codeLen)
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

    // How much dearer the frequencies are under this model than under their own, as a fraction.
    float excess(const Frequencies &freq, int positionSymbols) const
    {
        const CostModel own(freq, positionSymbols);
        double here = 0;
        double there = 0;
        for (size_t s = 0; s < code.size(); ++s) {
            here += double(freq.code[s]) * code[s];
            there += double(freq.code[s]) * own.code[s];
        }
        for (int p = 0; p < positionSymbols; ++p) {
            here += double(freq.position[p]) * position[p];
            there += double(freq.position[p]) * own.position[p];
        }
        return there > 0 ? float(here / there - 1) : 0.0f;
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
    BlockParser(const uint8_t *data, size_t offset, size_t length, const std::vector<uint32_t> &matchStart,
                const std::vector<Match> &matches, const std::vector<uint32_t> &wholes)
        : m_input(data)
        , m_data(data + offset)
        , m_offset(offset)
        , m_length(length)
        , m_start(matchStart)
        , m_matches(matches)
        , m_wholes(wholes)
    {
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

    // The cheapest parse under the model: a shortest path over the positions. Each match tries all its lengths
    // where it begins and a few where it goes on from the position before; a match taken whole is passed
    // through in one step.
    void cheapest(const CostModel &model, std::vector<Code> &codes)
    {
        m_cost.assign(m_length + 1, std::numeric_limits<float>::infinity());
        m_choice.resize(m_length + 1);
        m_cost[0] = 0;
        size_t nextWhole = 0;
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
                const size_t at = m_offset + i; // in the whole input
                const bool continues = i > 0 && m.distance < at && base >= m_cost[i - 1] &&
                                       m_input[at - 1] == m_input[at - 1 - m.distance];
                const uint32_t last = continues ? std::min<uint32_t>(m.length, kContinuationLengths) : m.length;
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
            // A match taken whole is the way through: the positions inside have only literals to go on with.
            if (nextWhole < m_wholes.size() && m_wholes[nextWhole] == i) {
                ++nextWhole;
                i += m_matches[m_start[i + 1] - 1].length - 1;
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

    Match longest(size_t i) const { return m_start[i + 1] > m_start[i] ? m_matches[m_start[i + 1] - 1] : Match{0, 0}; }

    const uint8_t *m_input; ///< the whole input
    const uint8_t *m_data;  ///< the stretch parsed
    size_t m_offset;
    size_t m_length;
    const std::vector<uint32_t> &m_start;
    const std::vector<Match> &m_matches;
    const std::vector<uint32_t> &m_wholes;
    std::vector<float> m_cost;
    std::vector<uint32_t> m_choice; ///< the code reaching each position: length, distance << 16
};

Frequencies frequenciesOf(const std::vector<Code> &codes)
{
    Frequencies f;
    for (const Code &c : codes)
        f.add(c);
    return f;
}

/// One stretch of input as parsed: its codes, their statistics and their size as a block of their own.
struct Stretch
{
    Frequencies freq;
    uint64_t bits = 0;
    std::vector<Code> codes;
};

struct Effort
{
    int chainSteps;
    int refinements;
};

// Searches and parses the stretches of one segment. The match finder is first fed the window before the
// segment, so matches reach back across its start as they would in one pass over the input.
void parseSegment(const uint8_t *data, size_t size, size_t segmentBegin, size_t segmentEnd, const LhFormat &format,
                  Effort effort, std::vector<Stretch> &out)
{
    const size_t window = format.maxDistance();
    MatchFinder finder(data, size, window, effort.chainSteps, kNiceLength);
    for (size_t i = segmentBegin > window ? segmentBegin - window : 0; i < segmentBegin; ++i)
        finder.insert(i);
    const int positionSymbols = format.positionSymbols;
    const int positionCountBits = format.positionCountBits;
    std::vector<uint32_t> matchStart;
    std::vector<Match> matches;
    std::vector<uint32_t> wholes; // where matches taken whole begin, in the stretch
    std::vector<Code> codes;
    Frequencies previous; // of the stretch before: the first cost model of the next
    for (size_t begin = segmentBegin; begin < segmentEnd; begin += kStretchBytes) {
        const size_t end = std::min(segmentEnd, begin + kStretchBytes);
        const size_t length = end - begin;
        matches.clear();
        wholes.clear();
        matchStart.assign(length + 1, 0);
        size_t searchFrom = begin;
        size_t wholeDistance = 0;
        for (size_t i = begin; i < end; ++i) {
            matchStart[i - begin] = static_cast<uint32_t>(matches.size());
            if (i < searchFrom) {
                if (wholeDistance > kRunDistance || i + kRunTail >= searchFrom)
                    finder.insert(i);
                continue;
            }
            const size_t before = matches.size();
            finder.find(i, std::min<size_t>(lh::kMaxMatch, end - i), matches);
            if (matches.size() > before && matches.back().length >= kTakeWholeLength) {
                searchFrom = i + matches.back().length;
                wholeDistance = matches.back().distance;
                wholes.push_back(static_cast<uint32_t>(i - begin));
            }
        }
        matchStart[length] = static_cast<uint32_t>(matches.size());

        // Parse under costs from the stretch before (from a quick parse of this one at the segment's start),
        // then, where the statistics moved, again under the costs of that parse; keep the cheaper, counted from
        // the code lengths.
        BlockParser parser(data, begin, length, matchStart, matches, wholes);
        Frequencies freq = previous;
        if (begin == segmentBegin) {
            parser.lazy(codes);
            freq = frequenciesOf(codes);
        }
        Stretch best;
        best.bits = std::numeric_limits<uint64_t>::max();
        for (int round = 0; round < std::max(effort.refinements, 1); ++round) {
            const CostModel model(freq, positionSymbols);
            parser.cheapest(model, codes);
            freq = frequenciesOf(codes);
            const uint64_t bits = BlockTables(freq, positionSymbols).bits(positionCountBits);
            if (bits < best.bits) {
                best.bits = bits;
                best.freq = freq;
                best.codes.swap(codes);
            }
            // When the parse's own statistics are close to those it was made under, parsing again changes little.
            // A segment's first stretch starts from a quick parse's statistics: it is parsed twice at least.
            const bool first = begin == segmentBegin && round == 0;
            if (!first && model.excess(freq, positionSymbols) < kReparseExcess)
                break;
        }
        previous = best.freq;
        out.push_back(std::move(best));
    }
}

/// Writes stretches as blocks: a stretch joins the block before when one set of tables costs less for both.
class BlockWriter
{
public:
    BlockWriter(BitWriter &out, const LhFormat &format)
        : m_out(out)
        , m_positionSymbols(format.positionSymbols)
        , m_positionCountBits(format.positionCountBits)
    {
    }

    void add(Stretch &stretch)
    {
        if (m_pending.codes > 0 && m_pendingStretches < kMaxBlockStretches &&
            m_pending.codes + stretch.freq.codes <= lh::kMaxBlockCodes) {
            Frequencies joined = m_pending;
            joined.add(stretch.freq);
            const uint64_t joinedBits = BlockTables(joined, m_positionSymbols).bits(m_positionCountBits);
            if (joinedBits < m_pendingBits + stretch.bits) {
                m_pending = joined;
                m_pendingBits = joinedBits;
                m_pendingCodes.insert(m_pendingCodes.end(), stretch.codes.begin(), stretch.codes.end());
                ++m_pendingStretches;
                return;
            }
        }
        flush();
        m_pending = stretch.freq;
        m_pendingBits = stretch.bits;
        m_pendingCodes.swap(stretch.codes);
        m_pendingStretches = 1;
    }

    void flush()
    {
        if (m_pending.codes == 0)
            return;
        const BlockTables tables(m_pending, m_positionSymbols);
        tables.writeHeader(m_out, m_positionCountBits);
        tables.writeCodes(m_out, m_pendingCodes.data(), m_pendingCodes.size());
        m_pending = Frequencies();
        m_pendingCodes.clear();
    }

private:
    BitWriter &m_out;
    const int m_positionSymbols;
    const int m_positionCountBits;
    Frequencies m_pending; ///< the block not written yet
    uint64_t m_pendingBits = 0;
    std::vector<Code> m_pendingCodes;
    size_t m_pendingStretches = 0;
};

// Threads that search and parse segments at once, at most.
constexpr unsigned kMaxThreads = 8;
// Input bytes whose segments are parsed before their blocks are written (or one segment per thread): bounds the
// codes held at a time.
constexpr size_t kBatchBytes = size_t(4) << 20;

size_t segmentBytes(size_t size)
{
    const size_t stretches = (size / kSegments + kStretchBytes - 1) / kStretchBytes;
    return std::clamp(stretches * kStretchBytes, kMinSegmentBytes, kMaxSegmentBytes);
}

// The CPUs this process may run on (not all of the machine's when it is pinned or confined).
unsigned usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned threadCount(size_t segments)
{
    const unsigned cores = usableCpus();
    return static_cast<unsigned>(std::min<size_t>({segments, cores, kMaxThreads}));
}

} // namespace

void Lh5Encoder::encodeRange(const uint8_t *data, size_t size, size_t begin, size_t end, BitWriter &out)
{
    BlockWriter blocks(out, m_format);
    const Effort effort{m_chainSteps, m_refinements};
    const size_t length = end - begin;
    const size_t segment = segmentBytes(length);
    const size_t segments = (length + segment - 1) / segment;
    const unsigned threads = threadCount(segments);
    const size_t batch = std::max<size_t>(threads, kBatchBytes / segment);
    std::vector<std::vector<Stretch>> parsed(batch);
    for (size_t first = 0; first < segments; first += batch) {
        const size_t count = std::min(batch, segments - first);
        std::atomic<size_t> next{0};
        const auto work = [&] {
            for (size_t k; (k = next.fetch_add(1)) < count;) {
                const size_t from = begin + (first + k) * segment;
                parseSegment(data, size, from, std::min(end, from + segment), m_format, effort, parsed[k]);
            }
        };
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error &) {
                break; // fewer helpers: this thread parses what they do not
            }
        }
        work();
        for (std::thread &helper : helpers)
            helper.join();
        for (size_t k = 0; k < count; ++k) {
            for (Stretch &stretch : parsed[k])
                blocks.add(stretch);
            parsed[k].clear();
        }
    }
    blocks.flush();
}

std::vector<uint8_t> Lh5Encoder::encode(const uint8_t *data, size_t size)
{
    BitWriter out;
    out.reserve(size / 2 + 64);
    encodeRange(data, size, 0, size, out);
    // Keep at least one padding bit after the last code (one more byte in about one stream of eight). A stream
    // that ends exactly on a byte boundary is complete, but some decoders (jlha among them) fetch more input
    // before every code, also before a code of no bits (a one-symbol table), and take an empty input for the end
    // of the data: they drop the last codes and stop short without an error.
    if (size > 0 && out.bitCount() % 8 == 0)
        out.put(8, 0);
    return out.finish();
}

} // namespace unlha32
