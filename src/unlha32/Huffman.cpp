#include "Huffman.h"

#include <algorithm>

namespace unlha32 {

namespace {

// Unlimited Huffman code lengths of the used symbols; returns the longest. The leaves sorted by weight and the
// inner nodes, which are made in order of weight, form two queues: no heap is needed.
int buildLengths(const std::vector<uint32_t> &freq, std::vector<uint8_t> &len)
{
    struct Leaf
    {
        uint64_t weight;
        int symbol;
    };
    std::vector<Leaf> leaves;
    leaves.reserve(freq.size());
    for (size_t s = 0; s < freq.size(); ++s)
        if (freq[s] != 0)
            leaves.push_back({freq[s], static_cast<int>(s)});
    std::sort(leaves.begin(), leaves.end(), [](const Leaf &a, const Leaf &b) {
        return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
    });
    const size_t n = leaves.size();
    // Nodes 0..n-1 are the leaves in sorted order, n.. the inner nodes; parent[] links each to the one above.
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<size_t> parent(2 * n - 1, 0);
    for (size_t i = 0; i < n; ++i)
        weight[i] = leaves[i].weight;
    size_t nextLeaf = 0;
    size_t nextInner = n;
    const auto take = [&](size_t made) {
        if (nextLeaf < n && (nextInner >= made || weight[nextLeaf] <= weight[nextInner]))
            return nextLeaf++;
        return nextInner++;
    };
    for (size_t made = n; made < 2 * n - 1; ++made) {
        const size_t a = take(made);
        const size_t b = take(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = made;
        parent[b] = made;
    }
    // Depths from the root down: every node's parent comes after it.
    std::vector<int> depth(2 * n - 1, 0);
    int longest = 0;
    for (size_t i = 2 * n - 1; i-- > 0;) {
        if (i != 2 * n - 2)
            depth[i] = depth[parent[i]] + 1;
        if (i < n) {
            len[static_cast<size_t>(leaves[i].symbol)] = static_cast<uint8_t>(depth[i]);
            longest = std::max(longest, depth[i]);
        }
    }
    return longest;
}

} // namespace

std::vector<uint8_t> Huffman::lengths(const std::vector<uint32_t> &frequencies, int maxLength)
{
    std::vector<uint8_t> len(frequencies.size(), 0);
    const auto used = std::count_if(frequencies.begin(), frequencies.end(), [](uint32_t f) { return f != 0; });
    if (used < 2)
        return len;
    std::vector<uint32_t> freq = frequencies;
    // Flatten the frequencies until the tree fits; rare with the block sizes used here.
    while (buildLengths(freq, len) > maxLength) {
        for (auto &f : freq)
            if (f != 0)
                f = (f + 1) / 2;
    }
    return len;
}

std::vector<uint16_t> Huffman::codes(const std::vector<uint8_t> &lengths)
{
    uint32_t count[18] = {};
    for (const uint8_t l : lengths)
        ++count[l];
    count[0] = 0;
    uint32_t next[18] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint16_t> out(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0)
            out[s] = static_cast<uint16_t>(next[lengths[s]]++);
    return out;
}

} // namespace unlha32
