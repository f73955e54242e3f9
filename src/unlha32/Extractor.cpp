/*
 * Writes a decoded member to disk through folder descriptors, so no step after the first looks up
 * the whole path again. The name is checked and split, its folders are opened one inside the
 * other, and the content goes to a temporary file in the last of them. Only a complete success
 * renames that file to its final name; a failed decode, close or rename ends in unlinkat.
 */
#include "Extractor.h"

#include "FileIo.h"
#include "MemberDecoder.h"
#include "MemberPath.h"
#include "platform/FileDescriptor.h"
#include "Progress.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace unlha32 {

namespace {

const std::string kPurpose = "extracting";

using Descriptor = platform::UniqueFd;

// Opens (creating when needed) the folder `name` inside dirFd without following a link.
int openSubfolder(int dirFd, const std::string &name)
{
    if (mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST)
        return -1;
    return openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool Extractor::extract(const ByteSource &archive, const LzhMember &member, const std::string &dir,
                        const std::string &name)
{
    if (!MemberPath::isSafe(name) || !member.isFile())
        return false;
    const std::vector<std::string> parts = MemberPath::components(name);
    Descriptor folder(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openSubfolder(folder.get(), parts[i]);
        if (next < 0)
            return false;
        folder.reset(next);
    }

    // A member that claims more than the folder's file system has room for would only fill it: fail at once.
    struct statvfs fs
    {
    };
    // The division rounds down, so 10000 bytes in 4096-byte blocks ask for 2; when the file system
    // gives no answer the check is passed over.
    if (fstatvfs(folder.get(), &fs) == 0 && fs.f_frsize > 0 &&
        member.originalSize / fs.f_frsize > static_cast<uint64_t>(fs.f_bavail))
        return false;

    const std::string &fileName = parts.back();
    FileIo::removeStaleTemporaries(folder.get(), fileName, kPurpose);
    std::string tempName;
    const int fd = FileIo::createTemporary(folder.get(), fileName, kPurpose, 0666, tempName);
    if (fd < 0)
        return false;
    const Progress heard = Progress::ofThisThread();
    uint64_t written = 0;
    heard(written, member.originalSize);
    bool ok = MemberDecoder::decode(archive, member, [&](const uint8_t *data, size_t size) {
        if (!FileIo::writeAll(fd, data, size))
            return false;
        written += size;
        heard(written, member.originalSize);
        return true;
    });
    // Set after the last write, which would otherwise move the time to now.
    if (ok && member.time > 0) {
        const struct timespec times[2] = {{member.time, 0}, {member.time, 0}};
        futimens(fd, times);
    }
    // close comes first in the expression so that the descriptor is released even after a failed
    // decode, and its error counts as failure.
    ok = (close(fd) == 0) && ok;
    ok = ok && renameat(folder.get(), tempName.c_str(), folder.get(), fileName.c_str()) == 0;
    if (!ok)
        unlinkat(folder.get(), tempName.c_str(), 0);
    return ok;
}

} // namespace unlha32
