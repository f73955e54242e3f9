#include "Huffman.h"

#include <algorithm>
#include <queue>

namespace unlha32 {

namespace {

// Unlimited Huffman code lengths; returns the longest.
int buildLengths(const std::vector<uint32_t> &freq, std::vector<uint8_t> &len)
{
    struct Node
    {
        uint64_t weight;
        int left;
        int right;
    };
    std::vector<Node> nodes;
    std::vector<int> symbolOf;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (size_t s = 0; s < freq.size(); ++s) {
        if (freq[s] == 0)
            continue;
        nodes.push_back({freq[s], -1, static_cast<int>(s)});
        queue.push({freq[s], static_cast<int>(nodes.size() - 1)});
    }
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        queue.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
    }
    int longest = 0;
    std::vector<std::pair<int, int>> stack{{static_cast<int>(nodes.size() - 1), 0}};
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const Node &node = nodes[index];
        if (node.left < 0) {
            len[node.right] = static_cast<uint8_t>(depth);
            longest = std::max(longest, depth);
        } else {
            stack.push_back({node.left, depth + 1});
            stack.push_back({node.right, depth + 1});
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
