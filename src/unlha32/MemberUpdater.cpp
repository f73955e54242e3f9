#include "MemberUpdater.h"

#include "ArchiveFile.h"
#include "Crc16.h"
#include "FileIo.h"
#include "HeaderRewriter.h"
#include "HeaderWalker.h"
#include "Lh5Encoder.h"
#include "MemberDecoder.h"
#include "MemberPath.h"
#include "NativeName.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unlha32 {

namespace {

bool readContent(const std::string &path, std::vector<uint8_t> &content, int64_t &mtime)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FileIo::readAllFd(fd, content);
    mtime = st.st_mtime;
    close(fd);
    return ok;
}

bool sameContent(const std::vector<uint8_t> &archive, const LzhMember &member, const std::vector<uint8_t> &content)
{
    if (member.originalSize != content.size())
        return false;
    size_t at = 0;
    return MemberDecoder::decode(archive.data(), member, [&](const uint8_t *data, size_t size) {
        if (size > content.size() - at || (size > 0 && std::memcmp(content.data() + at, data, size) != 0))
            return false;
        at += size;
        return true;
    });
}

bool sameBytes(const std::vector<uint8_t> &a, size_t aFrom, size_t aTo, const std::vector<uint8_t> &b, size_t bFrom,
               size_t bTo)
{
    return aTo - aFrom == bTo - bFrom &&
           (aTo == aFrom || std::memcmp(a.data() + aFrom, b.data() + bFrom, aTo - aFrom) == 0);
}

// The file read back from disk against what it must hold: every other record, the leading and trailing bytes
// as they were; the replaced member's header sound and its data decoding, CRC checked, to the new content.
bool verify(const std::vector<uint8_t> &written, const ArchiveFile &original, size_t index,
            const std::vector<uint8_t> &content)
{
    const ArchiveLayout layout = HeaderWalker::walk(written.data(), written.size());
    const ArchiveLayout &before = original.layout();
    if (!layout.valid || layout.damaged != before.damaged || layout.members.size() != before.members.size())
        return false;
    const std::vector<uint8_t> &old = original.bytes();
    if (!sameBytes(written, 0, layout.members.front().offset, old, 0, before.members.front().offset) ||
        !sameBytes(written, layout.end, written.size(), old, before.end, old.size()))
        return false;
    for (size_t i = 0; i < layout.members.size(); ++i) {
        const LzhMember &now = layout.members[i];
        const LzhMember &was = before.members[i];
        if (i != index) {
            if (!sameBytes(written, now.offset, now.recordEnd(), old, was.offset, was.recordEnd()))
                return false;
            continue;
        }
        if (now.name != was.name || now.level != was.level || !now.isFile() ||
            !HeaderRewriter::checksumsValid(written.data() + now.offset, now) || !sameContent(written, now, content))
            return false;
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool MemberUpdater::replace(const std::string &archivePath, const std::string &dir, const std::string &name)
{
    if (!MemberPath::isSafe(name))
        return false;
    // Replace the file itself, also when the archive's path is a link to it.
    char resolved[PATH_MAX];
    if (!realpath(archivePath.c_str(), resolved))
        return false;
    const std::string target = resolved;

    ArchiveFile archive;
    if (!archive.open(target))
        return false;
    const LzhMember *member = archive.find(name);
    if (!member || member->truncated)
        return false;
    const size_t index = static_cast<size_t>(member - archive.layout().members.data());

    std::vector<uint8_t> content;
    int64_t mtime = 0;
    const std::string fileName = NativeName::fromWindows31J(name);
    if (!MemberPath::isSafe(fileName) || !readContent(MemberPath::join(dir, fileName), content, mtime))
        return false;
    if (sameContent(archive.bytes(), *member, content))
        return true;

    Lh5Encoder encoder;
    std::vector<uint8_t> coded = encoder.encode(content.data(), content.size());
    const bool stored = coded.size() >= content.size();
    const std::vector<uint8_t> &data = stored ? content : coded;
    const NewContent description{stored ? "-lh0-" : kLh5.method, data.size(), content.size(),
                                 Crc16::of(content.data(), content.size()), mtime};
    const std::vector<uint8_t> &old = archive.bytes();
    std::vector<uint8_t> header;
    if (!HeaderRewriter::rebuild(old.data() + member->offset, *member, description, header))
        return false;

    std::vector<uint8_t> image;
    image.reserve(old.size() - static_cast<size_t>(member->dataSize) + header.size() + data.size());
    image.insert(image.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(member->offset));
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), data.begin(), data.end());
    image.insert(image.end(), old.begin() + static_cast<std::ptrdiff_t>(member->recordEnd()), old.end());

    struct stat st{};
    if (stat(target.c_str(), &st) != 0)
        return false;
    const int dirFd = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    std::string tempName;
    std::string prefix = ".";
    prefix += fileNameOf(target);
    prefix += ".unlha32-";
    const int fd = FileIo::createTemporary(dirFd, prefix, 0600, tempName);
    bool ok = fd >= 0;
    if (ok) {
        ok = FileIo::writeAll(fd, image.data(), image.size()) && fchmod(fd, st.st_mode & 07777) == 0 &&
             fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
    }
    if (ok) {
        std::vector<uint8_t> readBack;
        const int rfd = openat(dirFd, tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ok = rfd >= 0 && FileIo::readAllFd(rfd, readBack);
        if (rfd >= 0)
            close(rfd);
        ok = ok && verify(readBack, archive, index, content);
    }
    ok = ok && renameat(dirFd, tempName.c_str(), dirFd, fileNameOf(target).c_str()) == 0;
    if (!ok && fd >= 0)
        unlinkat(dirFd, tempName.c_str(), 0);
    if (ok)
        fsync(dirFd);
    close(dirFd);
    return ok;
}

} // namespace unlha32
