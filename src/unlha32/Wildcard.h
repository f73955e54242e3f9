#pragma once

#include <string>

namespace unlha32 {

/// Member name patterns over Windows-31J characters: '*' any run of characters, '?' one character (a
/// double-byte character counts as one); single-byte ASCII letters match without case, every other character
/// exactly. "*.*" and "*" match every name.
class Wildcard
{
public:
    static bool matches(const std::string &pattern, const std::string &name);
};

} // namespace unlha32
