#pragma once

#include <string>

namespace unlha32 {

/// Member name patterns: '*' any run of bytes, '?' one byte, ASCII letters without case; "*.*" and "*"
/// match every name.
class Wildcard
{
public:
    static bool matches(const std::string &pattern, const std::string &name);
};

} // namespace unlha32
