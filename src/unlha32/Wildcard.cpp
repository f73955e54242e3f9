/*
 * Matches a pattern with one remembered star. Both texts are first split into characters, then
 * walked in step; a mismatch returns to the latest '*' and lets it take one character more.
 */
#include "Wildcard.h"

#include "Sjis.h"

#include <vector>

namespace unlha32 {

namespace {

// The text split into characters, each one or two bytes.
std::vector<std::string> characters(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = sjisCharLength(text, i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool sameCharacter(const std::string &a, const std::string &b)
{
    // A double-byte character is compared whole, so a trail byte that looks like a letter is never
    // case-folded.
    return a.size() == 1 && b.size() == 1 ? asciiLower(a[0]) == asciiLower(b[0]) : a == b;
}

} // namespace

bool Wildcard::matches(const std::string &patternText, const std::string &nameText)
{
    if (patternText.empty() || patternText == "*" || patternText == "*.*")
        return true;
    const std::vector<std::string> pattern = characters(patternText);
    const std::vector<std::string> name = characters(nameText);
    size_t p = 0;
    size_t n = 0;
    size_t starP = std::string::npos;
    size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == "?" || sameCharacter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == "*") {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            // For "*ab" on "aab", 'b' fails against the second 'a', so starN goes from 0 to 1 and
            // "ab" then matches from there.
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == "*")
        ++p;
    return p == pattern.size();
}

} // namespace unlha32
