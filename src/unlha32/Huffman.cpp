#include "Huffman.h"

#include <algorithm>
#include <array>
#include <limits>

namespace unlha32 {

namespace {

// A stable sort by weight, by bytes from the lowest (counting sorts), so ties stay in symbol order.
void sortByWeight(uint16_t *order, size_t n, const uint32_t *freq, uint32_t heaviest)
{
    std::array<uint16_t, Huffman::kMaxSymbols> other;
    uint16_t *from = order;
    uint16_t *to = other.data();
    for (int shift = 0; shift < 32 && (heaviest >> shift) != 0; shift += 8) {
        std::array<uint32_t, 257> start{};
        for (size_t i = 0; i < n; ++i)
            ++start[((freq[from[i]] >> shift) & 0xFF) + 1];
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (size_t i = 0; i < n; ++i)
            to[start[(freq[from[i]] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != order)
        std::copy(from, from + n, order);
}

// Unlimited lengths of the used symbols; returns the longest. The leaves sorted by weight (ties in symbol
// order) and the inner nodes, which are made in order of weight, form two queues.
int build(const uint32_t *freq, size_t symbols, uint8_t *len)
{
    std::array<uint16_t, Huffman::kMaxSymbols> order; // used symbols, in symbol order, then by weight
    size_t n = 0;
    uint32_t heaviest = 0;
    for (size_t s = 0; s < symbols; ++s) {
        order[n] = static_cast<uint16_t>(s);
        n += freq[s] != 0;
        heaviest = std::max(heaviest, freq[s]);
    }
    sortByWeight(order.data(), n, freq, heaviest);
    // Nodes 0..n-1 are the leaves in sorted order, n.. the inner nodes; parent[] links each to the one above.
    // A weight past each queue's end ends it: the leaves' is set once, the inner nodes' as each is made.
    constexpr uint64_t kEnd = std::numeric_limits<uint64_t>::max();
    std::array<uint64_t, Huffman::kMaxSymbols + 1> leafWeight;
    std::array<uint64_t, Huffman::kMaxSymbols + 1> innerWeight;
    std::array<uint16_t, 2 * Huffman::kMaxSymbols> parent;
    for (size_t i = 0; i < n; ++i)
        leafWeight[i] = freq[order[i]];
    leafWeight[n] = kEnd;
    size_t nextLeaf = 0;
    size_t nextInner = 0;
    for (size_t made = 0; made < n - 1; ++made) {
        innerWeight[made] = kEnd;
        uint64_t sum = 0;
        for (int k = 0; k < 2; ++k) {
            // A leaf on a tie, as the two queues' order is only by weight; chosen without a branch.
            const bool leaf = leafWeight[nextLeaf] <= innerWeight[nextInner];
            const size_t node = leaf ? nextLeaf : n + nextInner;
            sum += leaf ? leafWeight[nextLeaf] : innerWeight[nextInner];
            parent[node] = static_cast<uint16_t>(n + made);
            nextLeaf += leaf;
            nextInner += !leaf;
        }
        innerWeight[made] = sum;
    }
    // Depths from the root down: every node's parent comes after it.
    std::array<uint16_t, 2 * Huffman::kMaxSymbols> depth;
    const size_t root = 2 * n - 2;
    depth[root] = 0;
    int longest = 0;
    for (size_t i = root; i-- > 0;) {
        depth[i] = static_cast<uint16_t>(depth[parent[i]] + 1);
        if (i < n) {
            len[order[i]] = static_cast<uint8_t>(depth[i]);
            longest = std::max<int>(longest, depth[i]);
        }
    }
    return longest;
}

} // namespace

std::vector<uint8_t> Huffman::lengths(const uint32_t *frequencies, size_t count, int maxLength)
{
    std::vector<uint8_t> len(count, 0);
    std::array<uint32_t, kMaxSymbols> freq;
    size_t used = 0;
    for (size_t s = 0; s < count; ++s) {
        freq[s] = frequencies[s];
        used += frequencies[s] != 0;
    }
    if (used < 2)
        return len;
    // Flatten the frequencies until the tree fits; rare with the block sizes used here.
    while (build(freq.data(), count, len.data()) > maxLength) {
        for (size_t s = 0; s < count; ++s)
            if (freq[s] != 0)
                freq[s] = (freq[s] + 1) / 2;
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
