#pragma once

#include <string>

namespace unlha32 {

/// Replaces one member's content in an archive file. Every other byte of the archive is kept as it was; the
/// member gets the new content coded by our -lh5- encoder (stored as -lh0- when that is not smaller) and a
/// header rebuilt at its own level. The new archive is streamed to a temporary file of ours in the archive's
/// folder (the records before and after the member copied file to file in bounded pieces) and synced, while the
/// coded member is decoded back and CRC checked; the file is read back header by header, the member's data
/// compared with the bytes that decoded, and only then renamed over the original; on any failure the original
/// is untouched. Memory stays bounded by the member's content and its coded form,
/// whatever the archive's size. When the new content equals the current one nothing is written. An archive
/// without its owner's write permission is never replaced, whoever runs the command.
class MemberUpdater
{
public:
    static bool replace(const std::string &archivePath, const std::string &dir, const std::string &name);
};

} // namespace unlha32
