#pragma once

#include "DeflateReuse.h"
#include "ZipArchive.h"
#include "ZipLayout.h"

#include <sys/stat.h>

#include <functional>
#include <string>

namespace archive::zip {

/// Replaces one member of a ZIP archive, keeping every other byte: the bytes before the member's local
/// header and those after its data (and data descriptor) are copied inside the kernel, the new local header
/// and data go between them, then the central directory with the member's fields and the later members'
/// offsets adjusted (in their ZIP64 fields where they have them), the ZIP64 end records, the end record and
/// whatever followed it. The member's content is read from a file and deflated through a bounded buffer.
///
/// The new archive is written beside the old one under a temporary name of ours with its owner and
/// permissions and flushed to the disk. Before it is renamed over the old one it is read back: its layout,
/// every byte outside the changed member against the old archive, and `verify` for the member's content.
/// On any failure the temporary file is removed and the old archive stays as it was.
struct ZipSplice
{
    int fd = -1;    ///< the archive, open for reading
    int dirFd = -1; ///< its folder
    struct ::stat status = {};
    std::string path; ///< the archive's resolved path
    const Layout *layout = nullptr;
    size_t index = 0;    ///< the member's position in the central directory
    uint16_t method = 0; ///< 0 stored, 8 deflated at the best level
    int sourceFd = -1;   ///< the new content
    uint64_t sourceSize = 0;
    uint32_t sourceCrc = 0;
    int64_t time = 0; ///< the member's new modification time (seconds since 1970)
    /// Reads the member back from the complete, flushed new archive (open at fd).
    std::function<bool(int fd)> verify;
    Progress progress;
    DeflateReuseCount reused; ///< what the new data took over from the old (filled by run())
    /// Deflate the member whole, taking nothing over from the old data. run() sets it itself and runs again
    /// when a member made from the old blocks does not read back.
    bool wholeOnly = false;

    Error run();
};

} // namespace archive::zip
