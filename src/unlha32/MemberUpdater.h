#pragma once

#include <string>

namespace unlha32 {

/// Replaces one member's content in an archive file. Every other byte of the archive is kept as it was; the
/// member gets the new content coded by our -lh5- encoder (stored as -lh0- when that is not smaller) and a
/// header rebuilt at its own level. The new archive goes to a temporary file in the archive's folder, is
/// synced, read back and verified, and only then renamed over the original; on any failure the original is
/// untouched. When the new content equals the current one nothing is written.
class MemberUpdater
{
public:
    static bool replace(const std::string &archivePath, const std::string &dir, const std::string &name);
};

} // namespace unlha32
