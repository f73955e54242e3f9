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
        const size_t begin = blocks[b].outBegin;
        const size_t end = blocks[e - 1].outEnd;
        encoder.encodeRange(now.data(), size, begin, end, out);
        count.codedBytes += end - begin;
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
