/*
 * Treats member names as plain '/'-separated strings, without asking the file system; the check
 * and the join both strip leading separators through relative(), so they see the same path.
 */
#include "MemberPath.h"

namespace unlha32 {

std::string MemberPath::relative(const std::string &name)
{
    const size_t start = name.find_first_not_of('/');
    return start == std::string::npos ? std::string() : name.substr(start);
}

bool MemberPath::isSafe(const std::string &stored)
{
    const std::string name = relative(stored);
    if (name.empty() || name.back() == '/' || name.find('\0') != std::string::npos)
        return false;
    const auto c = static_cast<unsigned char>(name[0]);
    // Tested after stripping, so "/C:x" is refused as well.
    if (name.size() >= 2 && name[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return false;
    const std::vector<std::string> parts = components(name);
    // "." or "./." gets this far but leaves no components.
    if (parts.empty())
        return false;
    for (const std::string &part : parts)
        if (part == "..")
            return false;
    return true;
}

std::vector<std::string> MemberPath::components(const std::string &name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        // Steps past the separator: for "a/b", start goes 0, 2, 4, and 4 > 3 ends the loop.
        start = slash + 1;
    }
    return parts;
}

std::string MemberPath::join(const std::string &dir, const std::string &name)
{
    const std::string rel = relative(name);
    // A '/' added here would make the result absolute.
    if (dir.empty())
        return rel;
    return dir.back() == '/' ? dir + rel : dir + '/' + rel;
}

} // namespace unlha32
