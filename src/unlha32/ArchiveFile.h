#pragma once

#include "LzhMember.h"

#include <string>

namespace unlha32 {

/// An archive read whole into memory, with its walked headers.
class ArchiveFile
{
public:
    /// False when the file cannot be read or holds no LZH header.
    bool open(const std::string &path);
    /// Uses bytes already in memory (the fuzzer and tests feed archives this way).
    bool openBytes(std::vector<uint8_t> bytes);

    const std::vector<uint8_t> &bytes() const { return m_bytes; }
    const ArchiveLayout &layout() const { return m_layout; }
    /// The file member with this name: the exact bytes first, else the first equal without ASCII letter case.
    const LzhMember *find(const std::string &name) const;

private:
    std::vector<uint8_t> m_bytes;
    ArchiveLayout m_layout;
};

} // namespace unlha32
