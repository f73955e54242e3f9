#pragma once

#include <string>
#include <vector>

namespace unlha32 {

/// Member names as paths below a folder. Leading separators (some archivers store "\folder\file" or a folder
/// header that starts with a separator) are dropped: such a name lies below the folder like any other.
class MemberPath
{
public:
    /// False for a name that could reach outside the folder or names none: empty once its leading separators
    /// are dropped, with a drive letter or a ".." component, holding a zero byte, or naming a folder (ending
    /// in '/').
    static bool isSafe(const std::string &name);
    /// The name without its leading separators.
    static std::string relative(const std::string &name);
    /// The name's components, without empty and "." ones.
    static std::vector<std::string> components(const std::string &name);
    /// dir + the name without its leading separators, with one '/' between them when dir lacks its own.
    static std::string join(const std::string &dir, const std::string &name);
};

} // namespace unlha32
