#pragma once

#include <string>
#include <vector>

namespace unlha32 {

/// Member names as paths below a folder.
class MemberPath
{
public:
    /// False for a name that could reach outside the folder: empty, absolute, with a drive letter or a ".."
    /// component, or naming a folder (ending in '/').
    static bool isSafe(const std::string &name);
    /// The name's components, without empty and "." ones.
    static std::vector<std::string> components(const std::string &name);
    /// dir + name, with one '/' between them when dir lacks its trailing separator.
    static std::string join(const std::string &dir, const std::string &name);
};

} // namespace unlha32
