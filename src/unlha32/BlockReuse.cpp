#include "BlockReuse.h"

#include "BitWriter.h"
#include "Lh5Encoder.h"

#include <algorithm>
#include <cstring>

namespace unlha32 {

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
    size_t fresh = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const CodedBlock &block = blocks[b];
        const size_t from = block.outBegin > window ? block.outBegin - window : 0;
        holds[b] = std::memcmp(was.data() + from, now.data() + from, block.outEnd - from) == 0;
        if (!holds[b])
            fresh += block.outEnd - block.outBegin;
    }
    if (fresh > size / 2)
        return false;

    Lh5Encoder encoder(format);
    BitWriter out;
    out.reserve(size / 2 + 64);
    std::vector<CodeStart> starts;
    // The old stream holds at least the bytes its blocks end in (reading a block's codes again needs no more).
    const size_t codedSize = static_cast<size_t>((blocks.back().bitEnd + 7) / 8);
    for (size_t b = 0; b < blocks.size();) {
        if (holds[b]) {
            out.copyBits(oldCoded, blocks[b].bitBegin, blocks[b].bitEnd);
            ++count.reusedBlocks;
            ++b;
            continue;
        }
        size_t e = b;
        while (e < blocks.size() && !holds[e])
            ++e;
        // The block before holds (or there is none), so the first change lies in this run's output, and the
        // last lies a window or more before the end of its last block (the block after holds, or there is none
        // and the window is cut short by the end).
        const CodedBlock &first = blocks[b];
        const CodedBlock &last = blocks[e - 1];
        size_t firstChange = first.outBegin;
        while (firstChange < last.outEnd && was[firstChange] == now[firstChange])
            ++firstChange;
        size_t lastChange = last.outEnd;
        while (lastChange > firstChange && was[lastChange - 1] == now[lastChange - 1])
            --lastChange;
        // The first block's codes before the first change, and the last block's codes whose window lies after
        // the last change, produce what they did: each goes on as a block of its own (the old count replaced,
        // the old tables and codes copied), and only the stretch between is coded afresh.
        size_t begin = first.outBegin;
        size_t end = last.outEnd;
        size_t headCodes = 0;
        if (Lh5Blocks::codeStarts(oldCoded, codedSize, format, first, starts)) {
            while (headCodes < first.codes && starts[headCodes + 1].out <= firstChange)
                ++headCodes;
            if (headCodes > 0) {
                out.put(16, headCodes);
                out.copyBits(oldCoded, first.bitBegin + 16, starts[headCodes].bit);
                begin = starts[headCodes].out;
            }
        }
        uint32_t tailFrom = last.codes;
        uint64_t tailBit = 0;
        if (Lh5Blocks::codeStarts(oldCoded, codedSize, format, last, starts)) {
            while (tailFrom > 0 && starts[tailFrom - 1].out >= lastChange + window && starts[tailFrom - 1].out > begin)
                --tailFrom;
            if (tailFrom < last.codes) {
                end = starts[tailFrom].out;
                tailBit = starts[tailFrom].bit;
            }
        }
        encoder.encodeRange(now.data(), size, begin, end, out);
        count.codedBytes += end - begin;
        if (tailFrom < last.codes) {
            out.put(16, last.codes - tailFrom);
            out.copyBits(oldCoded, last.bitBegin + 16, last.bitCodes);
            out.copyBits(oldCoded, tailBit, last.bitEnd);
            ++count.reusedBlocks;
        }
        if (headCodes > 0)
            ++count.reusedBlocks;
        b = e;
    }
    // As the whole coding does: at least one padding bit after the last code, for decoders that fetch input
    // before every code.
    if (out.bitCount() % 8 == 0)
        out.put(8, 0);
    coded = out.finish();
    return true;
}

} // namespace unlha32
