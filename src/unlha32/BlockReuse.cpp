#include "BlockReuse.h"

#include "BitWriter.h"
#include "Lh5Encoder.h"
#include "platform/Threads.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace unlha32 {

namespace {

// The stretches around changes are coded in pieces of about this size, several at once.
constexpr size_t kPieceBytes = 16 * 1024;

size_t piecesOf(size_t length)
{
    return std::max<size_t>(1, (length + kPieceBytes / 2) / kPieceBytes);
}

// The first position from `from` on, before `to`, where a and b differ; else to.
size_t firstDifference(const uint8_t *a, const uint8_t *b, size_t from, size_t to)
{
    for (; to - from >= 8; from += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + from, 8);
        std::memcpy(&y, b + from, 8);
        if (x != y) {
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
            return from + static_cast<size_t>(bit / 8);
        }
    }
    while (from < to && a[from] == b[from])
        ++from;
    return from;
}

// The position after the last one before `to`, from `from` on, where a and b differ; else from.
size_t lastDifferenceEnd(const uint8_t *a, const uint8_t *b, size_t from, size_t to)
{
    for (; to - from >= 8; to -= 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + to - 8, 8);
        std::memcpy(&y, b + to - 8, 8);
        if (x != y) {
            const int bit =
                std::endian::native == std::endian::little ? std::countl_zero(x ^ y) : std::countr_zero(x ^ y);
            return to - static_cast<size_t>(bit / 8);
        }
    }
    while (to > from && a[to - 1] == b[to - 1])
        --to;
    return to;
}

// The 56 bits at `from` of an MSB-first stream of size bytes, in the top of the value (zero bits past the end).
uint64_t bitsAt(const uint8_t *data, size_t size, uint64_t from)
{
    const size_t byte = static_cast<size_t>(from >> 3);
    uint64_t v = 0;
    if (byte + 8 <= size) {
        std::memcpy(&v, data + byte, 8);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
    } else {
        for (size_t k = 0; k < 8; ++k)
            v = v << 8 | (byte + k < size ? data[byte + k] : 0u);
    }
    return (v << (from & 7)) & ~uint64_t(0xFF);
}

// Whether n bits of a at aFrom equal those of b at bFrom.
bool sameBits(const uint8_t *a, size_t aSize, uint64_t aFrom, const uint8_t *b, size_t bSize, uint64_t bFrom,
              uint64_t n)
{
    if (aFrom + n > uint64_t(aSize) * 8 || bFrom + n > uint64_t(bSize) * 8)
        return false;
    constexpr uint64_t kStep = 56;
    uint64_t done = 0;
    for (; n - done >= kStep; done += kStep)
        if (bitsAt(a, aSize, aFrom + done) != bitsAt(b, bSize, bFrom + done))
            return false;
    const int rest = static_cast<int>(n - done);
    const uint64_t mask = rest == 0 ? 0 : ~uint64_t(0) << (64 - rest);
    return ((bitsAt(a, aSize, aFrom + done) ^ bitsAt(b, bSize, bFrom + done)) & mask) == 0;
}

} // namespace

bool BlockReuse::recode(const uint8_t *oldCoded, const std::vector<CodedBlock> &blocks, const std::vector<uint8_t> &was,
                        const std::vector<uint8_t> &now, const LhFormat &format, std::vector<uint8_t> &coded,
                        ReuseCount &count)
{
    count = {};
    const size_t size = now.size();
    if (was.size() != size || blocks.empty() || blocks.back().outEnd != size)
        return false;
    // A block still holds when its output and the window its matches may reach into are as they were.
    const size_t window = size_t(1) << format.dictionaryBits;
    std::vector<bool> holds(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
        const CodedBlock &block = blocks[b];
        const size_t from = block.outBegin > window ? block.outBegin - window : 0;
        holds[b] = std::memcmp(was.data() + from, now.data() + from, block.outEnd - from) == 0;
    }
    // Each run of blocks that do not hold: the first block's codes before the first change, and the last block's
    // codes whose window lies after the last change, produce what they did; each goes on as a block of its own
    // (the old count replaced, the old tables and codes copied), and only the stretch between is coded afresh.
    struct Run
    {
        size_t firstBlock = 0;
        size_t endBlock = 0;
        size_t firstChange = 0;
        size_t changeEnd = 0; ///< after the last change
        size_t begin = 0;     ///< the stretch coded afresh
        size_t end = 0;
        uint32_t headCodes = 0;
        uint64_t headBit = 0; ///< where the first block's codes kept end
        uint32_t tailFrom = 0;
        uint64_t tailBit = 0; ///< where the last block's codes kept begin
    };
    std::vector<Run> runs;
    // What is coded afresh in each run: from a longest match before its first change to a window and a match
    // after its last. Where that is more than half the image, it is coded whole.
    size_t fresh = 0;
    size_t pieceCount = 0; // about how many pieces that will be coded in (see below)
    for (size_t b = 0; b < blocks.size();) {
        if (holds[b]) {
            ++b;
            continue;
        }
        size_t e = b;
        while (e < blocks.size() && !holds[e])
            ++e;
        // The block before holds (or there is none), so the first change lies in this run's output, and the
        // last lies a window or more before the end of its last block (the block after holds, or there is none
        // and the window is cut short by the end).
        Run run;
        run.firstBlock = b;
        run.endBlock = e;
        run.firstChange = firstDifference(was.data(), now.data(), blocks[b].outBegin, blocks[e - 1].outEnd);
        run.changeEnd = lastDifferenceEnd(was.data(), now.data(), run.firstChange, blocks[e - 1].outEnd);
        const size_t reach = static_cast<size_t>(lh::kMaxMatch);
        const size_t from = std::max(blocks[b].outBegin, run.firstChange > reach ? run.firstChange - reach : 0);
        const size_t runFresh = std::min(blocks[e - 1].outEnd, run.changeEnd + window + reach) - from;
        fresh += runFresh;
        pieceCount += piecesOf(runFresh);
        runs.push_back(run);
        b = e;
    }
    if (fresh > size / 2)
        return false;
    // The threads that code the pieces start now, while the runs are worked out.
    platform::Crew crew(platform::threadsFor(pieceCount));

    std::vector<CodeStart> starts;
    // The old stream holds at least the bytes its blocks end in (reading a block's codes again needs no more).
    const size_t codedSize = static_cast<size_t>((blocks.back().bitEnd + 7) / 8);
    for (Run &run : runs) {
        const CodedBlock &first = blocks[run.firstBlock];
        const CodedBlock &last = blocks[run.endBlock - 1];
        run.begin = first.outBegin;
        run.end = last.outEnd;
        run.tailFrom = last.codes;
        const bool firstRead = Lh5Blocks::codeStarts(oldCoded, codedSize, format, first, starts);
        if (firstRead) {
            while (run.headCodes < first.codes && starts[run.headCodes + 1].out <= run.firstChange)
                ++run.headCodes;
            run.headBit = starts[run.headCodes].bit;
            run.begin = starts[run.headCodes].out;
        }
        if ((run.endBlock - 1 == run.firstBlock && firstRead) ||
            Lh5Blocks::codeStarts(oldCoded, codedSize, format, last, starts)) {
            while (run.tailFrom > 0 && starts[run.tailFrom - 1].out >= run.changeEnd + window &&
                   starts[run.tailFrom - 1].out > run.begin)
                --run.tailFrom;
            if (run.tailFrom < last.codes) {
                run.end = starts[run.tailFrom].out;
                run.tailBit = starts[run.tailFrom].bit;
            }
        }
    }

    // The stretches coded afresh, cut into pieces coded at once on several threads. Each piece is blocks of its
    // own whose matches reach back into the window before it, as the whole coding's segments do; the cut
    // depends on the sizes alone, so the result does not depend on how many threads ran.
    struct Piece
    {
        size_t begin;
        size_t end;
        BitWriter bits;
    };
    std::vector<Piece> pieces;
    std::vector<size_t> firstPiece; // of each run
    for (const Run &run : runs) {
        firstPiece.push_back(pieces.size());
        const size_t length = run.end - run.begin;
        const size_t n = piecesOf(length);
        for (size_t k = 0; k < n; ++k)
            pieces.push_back({run.begin + length * k / n, run.begin + length * (k + 1) / n, BitWriter()});
    }
    firstPiece.push_back(pieces.size());
    crew.run(pieces.size(), [&](size_t k) {
        Piece &piece = pieces[k];
        if (piece.end > piece.begin)
            Lh5Encoder(format).encodeRange(now.data(), size, piece.begin, piece.end, piece.bits);
    });

    BitWriter out;
    out.reserve(size / 2 + 64);
    size_t r = 0;
    for (size_t b = 0; b < blocks.size();) {
        if (holds[b]) {
            ReusePiece piece{out.bitCount(), 0, blocks[b].outBegin, blocks[b].outEnd, true, b};
            out.copyBits(oldCoded, blocks[b].bitBegin, blocks[b].bitEnd);
            piece.bitEnd = out.bitCount();
            count.pieces.push_back(piece);
            ++count.reusedBlocks;
            ++b;
            continue;
        }
        const Run &run = runs[r];
        const CodedBlock &first = blocks[run.firstBlock];
        const CodedBlock &last = blocks[run.endBlock - 1];
        const uint64_t freshBit = out.bitCount();
        if (run.headCodes > 0) {
            out.put(16, run.headCodes);
            out.copyBits(oldCoded, first.bitBegin + 16, run.headBit);
            ++count.reusedBlocks;
        }
        for (size_t k = firstPiece[r]; k < firstPiece[r + 1]; ++k) {
            const uint64_t bits = pieces[k].bits.bitCount();
            const std::vector<uint8_t> piece = pieces[k].bits.finish();
            out.copyBits(piece.data(), 0, bits);
        }
        count.codedBytes += run.end - run.begin;
        if (run.tailFrom < last.codes) {
            out.put(16, last.codes - run.tailFrom);
            out.copyBits(oldCoded, last.bitBegin + 16, last.bitCodes);
            out.copyBits(oldCoded, run.tailBit, last.bitEnd);
            ++count.reusedBlocks;
        }
        count.pieces.push_back({freshBit, out.bitCount(), first.outBegin, last.outEnd, false, 0});
        b = run.endBlock;
        ++r;
    }
    // As the whole coding does: at least one padding bit after the last code, for decoders that fetch input
    // before every code.
    if (out.bitCount() % 8 == 0)
        out.put(8, 0);
    coded = out.finish();
    return true;
}

} // namespace unlha32

namespace unlha32 {

bool BlockReuse::proves(const std::vector<uint8_t> &coded, const ReuseCount &count, const uint8_t *oldCoded,
                        const std::vector<CodedBlock> &blocks, const std::vector<uint8_t> &was,
                        const std::vector<uint8_t> &now, const LhFormat &format)
{
    const size_t size = now.size();
    if (was.size() != size || blocks.empty() || count.pieces.empty())
        return false;
    const size_t window = size_t(1) << format.dictionaryBits;
    const size_t oldSize = static_cast<size_t>((blocks.back().bitEnd + 7) / 8);
    // The fresh parts are decoded after a copy of now's window before each, and what they write must be now's
    // bytes.
    std::vector<uint8_t> scratch;
    uint64_t bit = 0;
    size_t at = 0;
    for (const ReusePiece &piece : count.pieces) {
        if (piece.bitBegin != bit || piece.outBegin != at || piece.outEnd <= at || piece.outEnd > size)
            return false;
        if (piece.copied) {
            if (piece.oldBlock >= blocks.size())
                return false;
            const CodedBlock &old = blocks[piece.oldBlock];
            const size_t from = old.outBegin > window ? old.outBegin - window : 0;
            if (old.outBegin != piece.outBegin || old.outEnd != piece.outEnd ||
                piece.bitEnd - piece.bitBegin != old.bitEnd - old.bitBegin ||
                !sameBits(coded.data(), coded.size(), piece.bitBegin, oldCoded, oldSize, old.bitBegin,
                          old.bitEnd - old.bitBegin) ||
                std::memcmp(was.data() + from, now.data() + from, old.outEnd - from) != 0)
                return false;
        } else {
            const size_t from = piece.outBegin > window ? piece.outBegin - window : 0;
            scratch.assign(now.begin() + static_cast<std::ptrdiff_t>(from),
                           now.begin() + static_cast<std::ptrdiff_t>(piece.outBegin));
            scratch.resize(piece.outEnd - from);
            uint64_t end = 0;
            if (!Lh5Blocks::decodeStretch(coded.data(), coded.size(), format, piece.bitBegin, scratch.data(), from,
                                          piece.outBegin, piece.outEnd, end) ||
                end != piece.bitEnd ||
                std::memcmp(scratch.data() + (piece.outBegin - from), now.data() + piece.outBegin,
                            piece.outEnd - piece.outBegin) != 0)
                return false;
        }
        bit = piece.bitEnd;
        at = piece.outEnd;
    }
    // What follows the last part is padding of less than a byte and the one byte the coder may add.
    return at == size && bit <= uint64_t(coded.size()) * 8 && uint64_t(coded.size()) * 8 - bit < 16;
}

} // namespace unlha32
