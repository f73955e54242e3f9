#pragma once

#include "ByteSource.h"
#include "LzhMember.h"

#include <memory>
#include <string>

namespace unlha32 {

/// An archive with its walked headers. A file is read as needed: only its headers while walking, a member's
/// data while decoding it.
class ArchiveFile
{
public:
    /// The longest name a member record holds (its name field, less the ending zero byte).
    static constexpr size_t kMaxNameBytes = 512;

    /// False when the path is no regular file, cannot be read or holds no LZH header.
    bool open(const std::string &path);
    /// Uses bytes already in memory (the fuzzer and tests feed archives this way).
    bool openBytes(std::vector<uint8_t> bytes);

    const ByteSource &source() const { return *m_source; }
    const ArchiveLayout &layout() const { return m_layout; }
    /// The file member with this name, as extraction and write-back take it: among equal names the last one
    /// (a later member replaces an earlier one); the exact bytes first, else equal but for the letter case of
    /// single-byte ASCII letters. Members that are not offered (see isOffered) are never found.
    const LzhMember *find(const std::string &name) const;
    /// Whether the member at this index is listed: a file whose name fits a member record and can be extracted
    /// below a folder, by a method this library decodes, and not followed by a member of the same name.
    bool isOffered(size_t index) const { return index < m_offered.size() && m_offered[index]; }

private:
    bool finishOpen();

    std::unique_ptr<ByteSource> m_source;
    ArchiveLayout m_layout;
    std::vector<bool> m_offered;
};

/// Equal names, letter case of single-byte ASCII letters aside; a double-byte character compares exactly.
bool equalNoCase(const std::string &a, const std::string &b);

} // namespace unlha32
