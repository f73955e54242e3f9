#include "Lh5Encoder.h"

#include "BitWriter.h"
#include "Huffman.h"
#include "platform/Threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unlha32 {

namespace {

// Input bytes per parse. A stretch this short lets the tables follow changes in the data (a disk image holds
// files of many kinds); neighbouring stretches are written as one block when one set of tables costs less.
constexpr size_t kStretchBytes = 8192;
// The input is cut into about this many segments of whole stretches, which are searched and parsed apart from
// each other, several at once; the cut depends on the input's size alone, so the output does not depend on how
// many threads ran. Each segment's match finder is first fed the window before it, so matches still reach
// across; what a cut costs is the statistics of the stretch before, a few bytes per segment.
constexpr size_t kSegments = 16;
constexpr size_t kMinSegmentBytes = 16 * kStretchBytes;
constexpr size_t kMaxSegmentBytes = 128 * kStretchBytes;
// At most this many stretches go into one block: a write-back that keeps the blocks a save did not touch codes
// the few around each change afresh, so they stay short (a block's tables cost about 0.1 % of its size).
constexpr size_t kMaxBlockStretches = 8;
// A match this long ends the match finder's search at a position (its length is then found in full).
constexpr size_t kNiceLength = 64;
// A match this long is taken as it stands: the positions inside it are not searched.
constexpr size_t kTakeWholeLength = 36;
// Inside a match taken whole at a distance this short (a run, a short pattern repeated) only the last
// positions go into the trees; farther repeats are inserted whole, as later text often repeats parts of them.
constexpr size_t kRunDistance = 64;
constexpr size_t kRunTail = 32;
// Where a match goes on from the position before, and that position was no dearer to reach, the parse tries
// only the match's shortest lengths and its whole: the position before has tried the others already. This
// keeps the parse's work per position bounded in long repeats.
constexpr uint32_t kContinuationLengths = 8;
// After this many positions searched in a row without a match (unpredictable data: compressed files, noise),
// only every kQuietStride-th position is searched and inserted until a match turns up again. Matches there are
// chance ones of three bytes, no cheaper than the literals.
constexpr size_t kQuietRun = 4096;
constexpr size_t kQuietStride = 8;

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

// For distances 1 to 65535. The low bit set keeps the count's operand nonzero, so no test for zero is needed.
int positionCode(uint32_t distance)
{
    return 31 - std::countl_zero(((distance - 1) << 1) | 1u);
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
        , m_fastBits(fastBits(maxDistance, niceLength))
        , m_fastEnd(fastEnd(m_fastBits, size))
    {
    }

    // The most matches one find writes (room it needs at out): their lengths grow from kMinMatch to niceLength.
    size_t maxMatches() const { return m_niceLength; }

    // Inserts pos and writes its matches to out, longer and longer, each with the nearest distance reaching its
    // length, none longer than maxLength; returns their count. A match of niceLength bytes ends the walk (the
    // trees stay whole).
    size_t find(size_t pos, size_t maxLength, Match *out)
    {
        if (pos < m_fastEnd) {
            if (m_fastBits == 13)
                return walk<true, 13>(pos, maxLength, out);
            if (m_fastBits == 15)
                return walkApart<true, 15>(pos, maxLength, out);
            return walkApart<true, 16>(pos, maxLength, out);
        }
        return walkApart<true, 0>(pos, maxLength, out);
    }

    // Inserts pos without looking for matches.
    void insert(size_t pos)
    {
        if (pos < m_fastEnd) {
            if (m_fastBits == 13)
                walk<false, 13>(pos, 0, nullptr);
            else if (m_fastBits == 15)
                walkApart<false, 15>(pos, 0, nullptr);
            else
                walkApart<false, 16>(pos, 0, nullptr);
        } else {
            walkApart<false, 0>(pos, 0, nullptr);
        }
    }

private:
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    static constexpr int kHashBits = 14;
    // Once a match this long is found, only a few more steps look for a longer one.
    static constexpr size_t kGoodLength = 32;
    static constexpr int kGoodSteps = 16;
    // Bytes the wide compares may read past the limit of a walk.
    static constexpr size_t kOverread = 16;

    // The walks with constants in place of the members, wide compares and no limit from the end of the input:
    // for a window of 2^13, 2^15 or 2^16 bytes less one (the formats') and the usual niceLength, at the
    // positions before m_fastEnd.
    static int fastBits(size_t maxDistance, size_t niceLength)
    {
        for (int bits : {13, 15, 16})
            if (maxDistance == (size_t(1) << bits) - 1 && niceLength == kNiceLength)
                return bits;
        return 0;
    }
    static size_t fastEnd(int bits, size_t size)
    {
        return bits != 0 && size >= kNiceLength + kOverread ? size - (kNiceLength + kOverread) + 1 : 0;
    }

    // The walks for the other windows and near the input's end, kept out of the caller: its loop runs faster with
    // one copy of the walk inlined (lh5's) than with four.
    template <bool report, int fast> [[gnu::noinline]] size_t walkApart(size_t pos, size_t maxLength, Match *out)
    {
        return walk<report, fast>(pos, maxLength, out);
    }

    template <bool report, int fast> size_t walk(size_t pos, size_t maxLength, Match *out)
    {
        constexpr bool wide = fast != 0;
        // The ring holds a window of a power of two less one: its mask is the largest distance.
        const size_t maxDistance = wide ? (size_t(1) << fast) - 1 : m_maxDistance;
        const size_t ringMask = wide ? maxDistance : m_ringMask;
        if (!wide && pos + lh::kMinMatch > m_size)
            return 0;
        const uint8_t *const data = m_data;
        const uint8_t *cur = data + pos;
        const size_t limit = wide ? kNiceLength : std::min(m_niceLength, m_size - pos);
        uint32_t *const children = m_children.data();
        uint32_t &head = m_head[hash<wide>(cur)];
        uint32_t candidate = head;
        head = static_cast<uint32_t>(pos);
        if constexpr (wide) {
            // The next walk starts far in the table: its root is fetched ahead.
            __builtin_prefetch(&m_head[hash<wide>(cur + 1)]);
        }
        uint32_t *left = &children[2 * (pos & ringMask)]; // the tree of smaller strings gets its links here
        uint32_t *right = left + 1;                       // and the tree of larger ones here
        size_t leftLength = 0;
        size_t rightLength = 0;
        size_t best = lh::kMinMatch - 1;
        Match *next = out; // where the next match goes
        // distance - 1 of the last match written; its bit width is none of a distance's
        uint32_t lastSpan = uint32_t(1) << 31;
        for (int steps = m_depth;; --steps) {
            // kNone is farther than any distance.
            const size_t distance = pos - size_t(candidate);
            if ((distance > maxDistance) | (steps == 0)) {
                *left = kNone;
                *right = kNone;
                return static_cast<size_t>(next - out);
            }
            uint32_t *pair = &children[2 * (candidate & ringMask)];
            const uint8_t *c = data + candidate;
            // Both subtrees share the first `length` bytes with cur, so the candidate does too. The length may
            // come out past the limit: the candidate is then as long as the search looks.
            size_t length = std::min(leftLength, rightLength);
            length += matchLength<wide>(c + length, cur + length, limit - length);
            // Out of the loop's straight path: it ends the walk.
            if (length >= limit) [[unlikely]] {
                length = limit;
                if (report && length > best && best < maxLength) {
                    // Its full length, up to maxLength.
                    size_t reported = std::min(length, maxLength);
                    if (reported < maxLength)
                        reported += matchLength<false>(c + length, cur + length, maxLength - length);
                    next = put(next, lastSpan, reported, distance);
                }
                // The candidate's subtrees become the new position's.
                *left = pair[0];
                *right = pair[1];
                return static_cast<size_t>(next - out);
            }
            if (report && length > best && best < maxLength) {
                if (best < kGoodLength && length >= kGoodLength)
                    steps = std::min(steps, kGoodSteps);
                best = length;
                next = put(next, lastSpan, std::min(length, maxLength), distance);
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

    // Writes a match at next, or over the one before when that is as far in the same position code (it costs the
    // same and this one is longer); returns where the next one goes. Same code: distance - 1 of the same bit width
    // as lastSpan, the last one's.
    static Match *put(Match *next, uint32_t &lastSpan, size_t length, size_t distance)
    {
        const uint32_t span = static_cast<uint32_t>(distance - 1);
        next -= (span ^ lastSpan) <= (span & lastSpan);
        lastSpan = span;
        *next = {static_cast<uint16_t>(length), static_cast<uint16_t>(distance)};
        return next + 1;
    }

    template <bool wide> static uint32_t hash(const uint8_t *p)
    {
        uint32_t v;
        if constexpr (wide) {
            // One load (the fourth byte is inside the input too).
            std::memcpy(&v, p, 4);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap32(v);
            v >>= 8;
        } else {
            v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    // The length of the common start of a and b, at most maxLength. Wide (maxLength > 0, and b + maxLength +
    // kOverread - 1 still inside the input, a before b): the length may come out past maxLength, where the bytes
    // agree as well.
    template <bool wide> static size_t matchLength(const uint8_t *a, const uint8_t *b, size_t maxLength)
    {
#if defined(__SSE2__)
        if constexpr (wide) {
            // Sixteen bytes a compare: most candidates differ within the first, and leave at one test.
            size_t n = 0;
            for (;;) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + n));
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + n));
                const uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
                if (equal != 0xFFFF)
                    return n + static_cast<size_t>(__builtin_ctz(~equal));
                n += 16;
                if (n >= maxLength)
                    return n;
            }
        }
#endif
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
    int m_fastBits;
    size_t m_fastEnd;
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

static_assert(lh::kCodeSymbols <= Huffman::kMaxSymbols);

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
        , m_codeLen(Huffman::lengths(freq.code.data(), lh::kCodeSymbols, lh::kMaxCodeLength))
        , m_posLen(Huffman::lengths(freq.position.data(), static_cast<size_t>(positionSymbols), lh::kMaxCodeLength))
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
        // Per position code its Huffman code and extra bits as one field, and a last slot of no bits for
        // literals: a code is one put, with no test for whether it has a distance.
        constexpr size_t kNone = 18;
        std::array<uint32_t, kNone + 1> posCode{};
        std::array<uint8_t, kNone + 1> posLen{};
        std::array<uint32_t, kNone + 1> extraMask{};
        for (size_t p = 0; p < m_posLen.size(); ++p) {
            const uint32_t extraLen = static_cast<uint32_t>(p > 1 ? p - 1 : 0);
            extraMask[p] = (1u << extraLen) - 1;
            posLen[p] = static_cast<uint8_t>(m_posLen[p] + extraLen);
            posCode[p] = uint32_t(posBits[p]) << extraLen;
        }
        BitWriter::Run run(out);
        for (size_t i = 0; i < count; ++i) {
            const Code &c = codes[i];
            const size_t p = c.distance != 0 ? static_cast<size_t>(positionCode(c.distance)) : kNone;
            const uint32_t extra = (c.distance - 1u) & extraMask[p];
            run.put(m_codeLen[c.symbol] + posLen[p], uint64_t(codeBits[c.symbol]) << posLen[p] | posCode[p] | extra);
        }
    }

private:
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
        const std::vector<uint8_t> preLen = Huffman::lengths(preFreq.data(), preFreq.size(), lh::kMaxCodeLength);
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
    // Past the last symbol, room for a chunk of lengths beyond the longest match (see relaxLengths).
    std::array<float, lh::kCodeSymbols + 16> code{};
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
        for (size_t s = 0; s < lh::kCodeSymbols; ++s) {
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
    BlockParser(const uint8_t *data, const std::vector<uint32_t> &matchStart, const std::vector<Match> &matches,
                const std::vector<uint32_t> &wholes)
        : m_input(data)
        , m_start(matchStart)
        , m_matches(matches)
        , m_wholes(wholes)
    {
    }

    // The stretch the parses cover; the match lists are those of its positions.
    void setStretch(size_t offset, size_t length)
    {
        m_data = m_input + offset;
        m_offset = offset;
        m_length = length;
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
    // through in one step. Also counts the parse's symbols. Out of line, apart from the match finder's loop.
    [[gnu::noinline]] void cheapest(const CostModel &model, std::vector<Code> &codes, Frequencies &freq)
    {
        // The padding lets relaxLengths work in whole chunks past the stretch's end.
        m_cost.assign(m_length + 1 + kChunk, std::numeric_limits<float>::infinity());
        m_choice.resize(m_length + 1 + kChunk);
        m_cost[0] = 0;
        float *const cost = m_cost.data();
        uint32_t *const choice = m_choice.data();
        const float *const lengthCost = model.code.data() + 253;
        const uint32_t *const start = m_start.data();
        const Match *const matches = m_matches.data();
        const uint8_t *const data = m_data;
        const uint8_t *const input = m_input;
        const size_t offset = m_offset;
        const size_t length = m_length;
        const size_t wholeCount = m_wholes.size();
        size_t nextWhole = 0;
        size_t nextWholeAt = wholeCount > 0 ? m_wholes[0] : length;
        float base = 0; // cost[i], kept in a register: the literal makes each position's cost wait on the last
        for (size_t i = 0; i < length; ++i) {
            // The literal. Its cost is what the next position's waits on: a min, with the choice's mask beside it.
            const float literal = base + model.code[data[i]];
            const float old = cost[i + 1];
            const uint32_t take = 0u - static_cast<uint32_t>(literal < old);
            const float next = std::min(old, literal);
            cost[i + 1] = next;
            choice[i + 1] = (choice[i + 1] & ~take) | (1u & take);
            const size_t at = offset + i; // in the whole input
            const Match *m = matches + start[i];
            const Match *const end = matches + start[i + 1];
            if (i == nextWholeAt) {
                // A match taken whole: the positions inside are passed over, so only its whole length leads on.
                const Match whole = end[-1];
                relaxOne(cost[i + whole.length], choice[i + whole.length],
                         base + model.position[static_cast<size_t>(positionCode(whole.distance))] +
                             lengthCost[whole.length],
                         whole.length | uint32_t(whole.distance) << 16, true);
                ++nextWhole;
                nextWholeAt = nextWhole < wholeCount ? m_wholes[nextWhole] : length;
                i += whole.length - 1;
                base = cost[i + 1];
                continue;
            }
            // Where there are matches (so that a position without any costs little).
            if (m < end) {
                // A match goes on from the position before when the byte before it matches too; that position
                // tried its other lengths already if it was no dearer to reach.
                const bool noDearer = (i > 0) & (base >= cost[i - (i > 0)]);
                const uint8_t before = input[at - (at > 0)];
                uint32_t shorter = lh::kMinMatch - 1;
                do {
                    const uint32_t matchLength = m->length;
                    const uint32_t distance = m->distance;
                    const float matchBase = base + model.position[static_cast<size_t>(positionCode(distance))];
                    const bool reaches = distance < at;
                    const size_t back = reaches ? at - 1 - distance : 0;
                    const uint32_t continues = 0u - uint32_t(noDearer & reaches & (input[back] == before));
                    const uint32_t cut = std::min<uint32_t>(matchLength, kContinuationLengths);
                    const uint32_t last = matchLength ^ ((matchLength ^ cut) & continues);
                    relaxLengths(cost + i, choice + i, lengthCost, shorter + 1, last, matchBase, distance << 16);
                    // The whole match, where the lengths above did not reach it.
                    relaxOne(cost[i + matchLength], choice[i + matchLength], matchBase + lengthCost[matchLength],
                             matchLength | distance << 16, matchLength > last);
                    shorter = matchLength;
                } while (++m < end);
            }
            base = next; // matches here reach 3 positions on at least
        }
        // The codes from the end back, into the end of the buffer; literals carry distance 0.
        m_trace.resize(m_length);
        Code *const traceEnd = m_trace.data() + m_length;
        Code *out = traceEnd;
        std::array<uint32_t, kNoPosition + 4> position{};
        for (size_t i = m_length; i > 0;) {
            const uint32_t ch = choice[i];
            const uint32_t codeLength = ch & 0xFFFF;
            const uint32_t distance = ch >> 16;
            const uint16_t symbol = static_cast<uint16_t>(codeLength == 1 ? m_data[i - 1] : 253 + codeLength);
            *--out = {symbol, static_cast<uint16_t>(distance)};
            ++freq.code[symbol];
            // Literals count in four slots in turn, so that a run of them is not one chain of increments.
            const size_t none = kNoPosition + static_cast<size_t>((traceEnd - out) & 3);
            ++position[distance != 0 ? static_cast<size_t>(positionCode(distance)) : none];
            i -= codeLength;
        }
        for (size_t p = 0; p < freq.position.size(); ++p)
            freq.position[p] += position[p];
        freq.codes += static_cast<uint32_t>(traceEnd - out);
        codes.assign(out, traceEnd);
    }

private:
    // relaxLengths works on this many lengths at a time; the arrays it reads and writes have room for a chunk
    // past their last length.
    static constexpr uint32_t kChunk = 8;
    static constexpr size_t kNoPosition = 18; // the first of the literals' slots in the position count

    // One length: the code takes the place of the one there when allowed and strictly cheaper. By masks, as
    // the outcome is hard to predict.
    static void relaxOne(float &cost, uint32_t &choice, float c, uint32_t code, bool allowed)
    {
#if defined(__SSE2__)
        // Not allowed makes the cost NaN, which compares false; min then keeps the old cost.
        const __m128 cv = _mm_or_ps(_mm_set_ss(c), _mm_castsi128_ps(_mm_cvtsi32_si128(int(allowed) - 1)));
        const __m128 old = _mm_load_ss(&cost);
        const uint32_t mask = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(_mm_cmplt_ss(cv, old))));
        const float result = _mm_cvtss_f32(_mm_min_ss(cv, old));
#else
        const uint32_t mask = 0u - static_cast<uint32_t>(allowed & (c < cost));
        const float result =
            std::bit_cast<float>((std::bit_cast<uint32_t>(cost) & ~mask) | (std::bit_cast<uint32_t>(c) & mask));
#endif
        cost = result;
        choice = (choice & ~mask) | (code & mask);
    }

    // Lengths from..to of one match, a chunk at a time; the lengths of a chunk past to are left as they are.
    // One chunk at least, so the loop's exit is taken only by longer matches.
    static void relaxLengths(float *__restrict cost, uint32_t *__restrict choice, const float *__restrict lengthCost,
                             uint32_t from, uint32_t to, float matchBase, uint32_t distanceBits)
    {
#if defined(__SSE2__)
        // Each lane holds its length's code, length | distanceBits. The lanes share their top bits, so they
        // compare with to | distanceBits as their lengths do with to, also as signed numbers.
        const __m128 base = _mm_set1_ps(matchBase);
        const __m128i limit = _mm_set1_epi32(static_cast<int>(to | distanceBits));
        const __m128i four = _mm_set1_epi32(4);
        __m128i code0 =
            _mm_add_epi32(_mm_set1_epi32(static_cast<int>(from | distanceBits)), _mm_setr_epi32(0, 1, 2, 3));
        uint32_t l = from;
        do {
            const __m128i code1 = _mm_add_epi32(code0, four);
            // Past to the cost is made NaN, which compares false: those lengths keep what they have. Strictly
            // cheaper, so that ties keep the earlier choice; min takes the old cost unless the new is less.
            const __m128 c0 = _mm_or_ps(_mm_add_ps(base, _mm_loadu_ps(lengthCost + l)),
                                        _mm_castsi128_ps(_mm_cmpgt_epi32(code0, limit)));
            const __m128 c1 = _mm_or_ps(_mm_add_ps(base, _mm_loadu_ps(lengthCost + l + 4)),
                                        _mm_castsi128_ps(_mm_cmpgt_epi32(code1, limit)));
            const __m128 old0 = _mm_loadu_ps(cost + l);
            const __m128 old1 = _mm_loadu_ps(cost + l + 4);
            const __m128i b0 = _mm_castps_si128(_mm_cmplt_ps(c0, old0));
            const __m128i b1 = _mm_castps_si128(_mm_cmplt_ps(c1, old1));
            _mm_storeu_ps(cost + l, _mm_min_ps(c0, old0));
            _mm_storeu_ps(cost + l + 4, _mm_min_ps(c1, old1));
            const __m128i oldChoice0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(choice + l));
            const __m128i oldChoice1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(choice + l + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(choice + l),
                             _mm_or_si128(_mm_and_si128(b0, code0), _mm_andnot_si128(b0, oldChoice0)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(choice + l + 4),
                             _mm_or_si128(_mm_and_si128(b1, code1), _mm_andnot_si128(b1, oldChoice1)));
            code0 = _mm_add_epi32(code1, four);
            l += kChunk;
        } while (l <= to);
#else
        uint32_t l = from;
        do {
            for (uint32_t j = l; j < l + kChunk; ++j) {
                const float c = matchBase + lengthCost[j];
                const float old = cost[j];
                const bool better = (c < old) & (j <= to);
                cost[j] = better ? c : old;
                choice[j] = better ? (j | distanceBits) : choice[j];
            }
            l += kChunk;
        } while (l <= to);
#endif
    }

    Match longest(size_t i) const
    {
        return m_start[i + 1] > m_start[i] ? m_matches[m_start[i + 1] - 1] : Match{0, 0};
    }

    const uint8_t *m_input;          ///< the whole input
    const uint8_t *m_data = nullptr; ///< the stretch parsed
    size_t m_offset = 0;
    size_t m_length = 0;
    const std::vector<uint32_t> &m_start;
    const std::vector<Match> &m_matches;
    const std::vector<uint32_t> &m_wholes;
    std::vector<float> m_cost;
    std::vector<uint32_t> m_choice; ///< the code reaching each position: length, distance << 16
    std::vector<Code> m_trace;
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
    size_t quiet = 0;     // positions searched since the last match
    BlockParser parser(data, matchStart, matches, wholes);
    for (size_t begin = segmentBegin; begin < segmentEnd; begin += kStretchBytes) {
        const size_t end = std::min(segmentEnd, begin + kStretchBytes);
        const size_t length = end - begin;
        wholes.clear();
        matchStart.resize(length + 1);
        size_t count = 0; // of matches: the finder writes into room made ahead
        size_t searchFrom = begin;
        size_t wholeDistance = 0;
        for (size_t i = begin; i < end; ++i) {
            matchStart[i - begin] = static_cast<uint32_t>(count);
            if (i < searchFrom) {
                if (wholeDistance > kRunDistance || i + kRunTail >= searchFrom)
                    finder.insert(i);
                continue;
            }
            if (quiet >= kQuietRun && i % kQuietStride != 0)
                continue;
            if (matches.size() < count + finder.maxMatches())
                matches.resize(std::max(2 * matches.size(), count + finder.maxMatches()));
            const size_t found = finder.find(i, std::min<size_t>(lh::kMaxMatch, end - i), matches.data() + count);
            count += found;
            quiet = found != 0 ? 0 : quiet + 1;
            if (found != 0 && matches[count - 1].length >= kTakeWholeLength) {
                searchFrom = i + matches[count - 1].length;
                wholeDistance = matches[count - 1].distance;
                wholes.push_back(static_cast<uint32_t>(i - begin));
            }
        }
        matchStart[length] = static_cast<uint32_t>(count);
        matches.resize(count);

        // Parse under costs from the stretch before (from a quick parse of this one at the segment's start),
        // then, where more parses are allowed and the statistics moved, again under the costs of that parse; keep
        // the cheaper, counted from the code lengths. One parse costs next to nothing in size with stretches this
        // short.
        parser.setStretch(begin, length);
        Frequencies freq = previous;
        if (begin == segmentBegin) {
            parser.lazy(codes);
            freq = frequenciesOf(codes);
        }
        Stretch best;
        best.bits = std::numeric_limits<uint64_t>::max();
        for (int round = 0; round < std::max(effort.refinements, 1); ++round) {
            const CostModel model(freq, positionSymbols);
            freq = Frequencies();
            parser.cheapest(model, codes, freq);
            const uint64_t bits = BlockTables(freq, positionSymbols).bits(positionCountBits);
            if (bits < best.bits) {
                best.bits = bits;
                best.freq = freq;
                best.codes.swap(codes);
            }
            // When the parse's own statistics are close to those it was made under, parsing again changes little.
            // A segment's first stretch starts from a quick parse's statistics: where more parses are allowed, it
            // is parsed twice at least.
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

// Input bytes whose segments are parsed before their blocks are written (or one segment per thread): bounds the
// codes held at a time.
constexpr size_t kBatchBytes = size_t(4) << 20;

size_t segmentBytes(size_t size)
{
    const size_t stretches = (size / kSegments + kStretchBytes - 1) / kStretchBytes;
    return std::clamp(stretches * kStretchBytes, kMinSegmentBytes, kMaxSegmentBytes);
}

} // namespace

void Lh5Encoder::encodeRange(const uint8_t *data, size_t size, size_t begin, size_t end, BitWriter &out)
{
    BlockWriter blocks(out, m_format);
    const Effort effort{m_chainSteps, m_refinements};
    const size_t length = end - begin;
    const size_t segment = segmentBytes(length);
    const size_t segments = (length + segment - 1) / segment;
    const unsigned threads = platform::threadsFor(segments);
    const size_t batch = std::max<size_t>(threads, kBatchBytes / segment);
    std::vector<std::vector<Stretch>> parsed(batch);
    for (size_t first = 0; first < segments; first += batch) {
        const size_t count = std::min(batch, segments - first);
        platform::runJobs(count, threads, [&](size_t k) {
            const size_t from = begin + (first + k) * segment;
            parseSegment(data, size, from, std::min(end, from + segment), m_format, effort, parsed[k]);
        });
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
