/*
 * Opens an LZH archive from a file or from memory and decides which of its members callers may
 * see. Both ways of opening end in the same step, which walks the headers and sets one flag per
 * member. Lookups by name then consider flagged members only.
 */
#include "ArchiveFile.h"

#include "HeaderWalker.h"
#include "MemberDecoder.h"
#include "MemberPath.h"
#include "Sjis.h"

#include <unordered_set>

namespace unlha32 {

bool equalNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size();) {
        const size_t n = sjisCharLength(a, i);
        if (n == 2) {
            // Both bytes must match exactly, as the second may look like an ASCII letter: 0x83
            // 0x41 and 0x83 0x61 are different characters.
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
        } else if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

bool ArchiveFile::open(const std::string &path)
{
    auto file = std::make_unique<FileSource>();
    if (!file->open(path))
        return false;
    m_source = std::move(file);
    return finishOpen();
}

bool ArchiveFile::openBytes(std::vector<uint8_t> bytes)
{
    m_source = std::make_unique<MemorySource>(std::move(bytes));
    return finishOpen();
}

bool ArchiveFile::finishOpen()
{
    m_layout = HeaderWalker::walk(*m_source);
    const std::vector<LzhMember> &members = m_layout.members;
    m_offered.assign(members.size(), false);
    std::unordered_set<std::string> later;
    for (size_t i = members.size(); i-- > 0;) {
        const LzhMember &m = members[i];
        if (!m.isFile())
            continue;
        // Going backwards meets the last of equal names first. The name is noted before the other
        // tests, so a last copy that cannot be decoded still hides earlier ones and none is
        // offered.
        const bool shadowed = !later.insert(m.name).second;
        m_offered[i] = !shadowed && m.name.size() <= kMaxNameBytes && MemberPath::isSafe(m.name) &&
                       MemberDecoder::canDecode(m.method);
    }
    return m_layout.valid;
}

const LzhMember *ArchiveFile::find(const std::string &name) const
{
    const std::vector<LzhMember> &members = m_layout.members;
    for (size_t i = members.size(); i-- > 0;)
        if (m_offered[i] && members[i].name == name)
            return &members[i];
    for (size_t i = members.size(); i-- > 0;)
        if (m_offered[i] && equalNoCase(members[i].name, name))
            return &members[i];
    return nullptr;
}

} // namespace unlha32
