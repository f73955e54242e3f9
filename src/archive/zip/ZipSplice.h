#pragma once

#include "DeflateReuse.h"
#include "ZipArchive.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace archive::zip {

/// Replaces one member of a ZIP archive without rewriting the rest through libzip: the bytes before the
/// member's local header and those after its data are copied inside the kernel, the new local header and
/// data go between them, then the central directory with the member's sizes and CRC and the later members'
/// offsets adjusted, then the end record. The new archive is written beside the old one under a temporary
/// name with its owner and permissions, flushed to the disk, handed to `verify`, and only then renamed over
/// it, after which the folder is flushed too; on any failure the temporary file is removed.
struct ZipSplice
{
    int fd = -1;    ///< the archive, open for reading
    int dirFd = -1; ///< its folder
    struct ::stat status = {};
    std::string path;    ///< the archive's resolved path
    uint64_t index = 0;  ///< the member's position in the central directory
    uint16_t method = 0; ///< 0 stored, 8 deflated at the best level
    const std::vector<uint8_t> *data = nullptr;
    std::function<bool(const std::string &path)> verify;
    Progress progress;
    DeflateReuseCount reused; ///< what the new data took over from the old (filled by run())

    /// Ok or the failure; nothing when the archive's layout is one this does not handle (ZIP64 records, an
    /// end record not right after the central directory, members overlapping), in which case nothing was
    /// written.
    std::optional<Error> run();
};

} // namespace archive::zip
