#pragma once

#include <cstddef>
#include <string>

namespace unlha32 {

/// Replaces one member's content in an archive file. Every other byte of the archive is kept as it was; the
/// member gets the new content coded by our encoder (stored as -lh0- when that is not smaller) and a header
/// rebuilt at its own level. A member of the -lh5- family whose size stays keeps its old blocks where their
/// output and window are unchanged (copied to their new bit position), and only the stretches around the
/// changes are coded afresh, in the member's own method; otherwise the content is coded whole as -lh5-. The
/// new archive is streamed to a temporary file of ours in the archive's folder (the records before and after
/// the member copied in the kernel) and synced, while the coded member is decoded back and CRC checked (by
/// liblhasa; data with kept blocks by the library's own block decoder); the file is read back header by
/// header, the member's data compared with the bytes that decoded, and only then renamed over the original; on
/// any failure the original is untouched (and the member is coded whole and tried once more when kept blocks
/// were in it). Memory stays bounded by a few times the member's content, whatever the archive's size. When
/// the new content equals the current one nothing is written. An archive without its owner's write permission
/// is never replaced, whoever runs the command.
class MemberUpdater
{
public:
    /// What a write-back took over from the member's old coded data.
    struct WriteReport
    {
        size_t reusedBlocks = 0; ///< old blocks kept bit for bit
        size_t codedBytes = 0;   ///< bytes of the new content coded afresh
    };

    static bool replace(const std::string &archivePath, const std::string &dir, const std::string &name,
                        WriteReport *report = nullptr);
};

} // namespace unlha32
