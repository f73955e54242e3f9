#include "ArchiveFile.h"

#include "FileIo.h"
#include "HeaderWalker.h"

#include <algorithm>

namespace unlha32 {

namespace {
bool equalNoCase(const std::string &a, const std::string &b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
} // namespace

bool ArchiveFile::open(const std::string &path)
{
    std::vector<uint8_t> bytes;
    return FileIo::readAll(path, bytes) && openBytes(std::move(bytes));
}

bool ArchiveFile::openBytes(std::vector<uint8_t> bytes)
{
    m_bytes = std::move(bytes);
    m_layout = HeaderWalker::walk(m_bytes.data(), m_bytes.size());
    return m_layout.valid;
}

const LzhMember *ArchiveFile::find(const std::string &name) const
{
    for (const LzhMember &m : m_layout.members)
        if (m.isFile() && m.name == name)
            return &m;
    for (const LzhMember &m : m_layout.members)
        if (m.isFile() && equalNoCase(m.name, name))
            return &m;
    return nullptr;
}

} // namespace unlha32
