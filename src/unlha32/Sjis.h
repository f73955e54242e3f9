#pragma once

#include "platform/Windows31JBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace unlha32 {

/// Windows-31J character boundaries: a lead byte and the byte after it form one character, and that second
/// byte is never a letter or a separator of its own, whatever its value.
inline bool isSjisLead(uint8_t c)
{
    return platform::windows31j::isLeadByte(c);
}

/// The length in bytes (1 or 2) of the character that starts at text[i].
inline size_t sjisCharLength(const std::string &text, size_t i)
{
    return isSjisLead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

/// A single-byte ASCII letter in lower case; every other byte as it is.
inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace unlha32
