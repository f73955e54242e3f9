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
#include "platform/FileDescriptor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace unlha32 {

namespace {

const std::string kPurpose = "writing";

using Descriptor = platform::UniqueFd;

bool readContent(const std::string &path, std::vector<uint8_t> &content, int64_t &mtime)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    mtime = st.st_mtime;
    return FileIo::readAll(path, content);
}

// Whether the member decodes to the content: the decoded pieces compared as they come, the decoding stopped at
// the first difference.
bool decodesTo(const ByteSource &archive, const LzhMember &member, const std::vector<uint8_t> &content)
{
    if (member.originalSize != content.size())
        return false;
    size_t at = 0;
    return MemberDecoder::decode(archive, member, [&](const uint8_t *data, size_t size) {
        if (size > content.size() - at || (size > 0 && std::memcmp(content.data() + at, data, size) != 0))
            return false;
        at += size;
        return true;
    });
}

// Whether the source holds these bytes at this offset, read and compared a chunk at a time.
bool holds(const ByteSource &source, uint64_t offset, const std::vector<uint8_t> &bytes)
{
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> buffer(std::min(kChunk, bytes.size()));
    for (size_t done = 0; done < bytes.size();) {
        const size_t n = std::min(kChunk, bytes.size() - done);
        if (!source.readAt(offset + done, buffer.data(), n) || std::memcmp(buffer.data(), bytes.data() + done, n) != 0)
            return false;
        done += n;
    }
    return true;
}

// The new file, read back header by header, against what it must hold: the same records at their places
// (shifted by the replaced record's change in size), every other record's header byte for byte and its data
// of the same size; the replaced member's header sound and as built, and its data the bytes that were coded.
bool verify(const ByteSource &written, const ArchiveFile &original, size_t index, const std::vector<uint8_t> &header,
            const std::vector<uint8_t> &data, uint64_t oldRecordSize)
{
    const uint64_t newRecordSize = header.size() + data.size();
    const ArchiveLayout layout = HeaderWalker::walk(written);
    const ArchiveLayout &before = original.layout();
    if (!layout.valid || layout.damaged != before.damaged || layout.members.size() != before.members.size() ||
        written.size() + oldRecordSize != original.source().size() + newRecordSize ||
        layout.end + oldRecordSize != before.end + newRecordSize)
        return false;
    std::vector<uint8_t> nowHeader;
    std::vector<uint8_t> wasHeader;
    for (size_t i = 0; i < layout.members.size(); ++i) {
        const LzhMember &was = before.members[i];
        LzhMember now;
        const uint64_t expectedOffset = i > index ? was.offset + newRecordSize - oldRecordSize : was.offset;
        if (layout.members[i].offset != expectedOffset ||
            !HeaderWalker::readHeader(written, expectedOffset, now, &nowHeader))
            return false;
        if (i != index) {
            LzhMember again;
            if (now.dataSize != was.dataSize ||
                !HeaderWalker::readHeader(original.source(), was.offset, again, &wasHeader) || nowHeader != wasHeader)
                return false;
            continue;
        }
        if (nowHeader != header || now.name != was.name || now.level != was.level || !now.isFile() ||
            now.dataSize != data.size() || !HeaderRewriter::checksumsValid(nowHeader.data(), now) ||
            !holds(written, now.dataOffset, data))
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
    const ByteSource &source = archive.source();
    struct stat st
    {
    };
    // An archive its owner may not write stays as it is, also for a user whose rights ignore the mode.
    if (fstat(source.descriptor(), &st) != 0 || (st.st_mode & S_IWUSR) == 0)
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
    // Files of ours that a killed write-back of this archive left beside it go, whether or not this one writes.
    const Descriptor dirFd(open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return false;
    const std::string base = fileNameOf(target);
    FileIo::removeStaleTemporaries(dirFd.get(), base, kPurpose);
    // Content of another CRC differs without a decode; with the same CRC, it is compared byte by byte.
    const uint16_t crc = Crc16::of(content.data(), content.size());
    if ((!member->hasCrc || member->crc == crc) && decodesTo(source, *member, content))
        return true;

    Lh5Encoder encoder;
    std::vector<uint8_t> coded = encoder.encode(content.data(), content.size());
    const bool stored = coded.size() >= content.size();
    if (stored)
        coded = {};
    const std::vector<uint8_t> &data = stored ? content : coded;
    const NewContent description{stored ? "-lh0-" : kLh5.method, data.size(), content.size(), crc, mtime};
    LzhMember reread;
    std::vector<uint8_t> oldHeader;
    std::vector<uint8_t> header;
    if (!HeaderWalker::readHeader(source, member->offset, reread, &oldHeader) ||
        oldHeader.size() != member->headerSize() ||
        !HeaderRewriter::rebuild(oldHeader.data(), *member, description, header))
        return false;

    // The coded data decoded back to the content, CRC checked, on a thread of its own while the new file is
    // written and synced (here, when no thread can be started); the file is then read back and must hold
    // exactly the bytes that decoded. Stored data is the content itself.
    LzhMember probe;
    probe.method = description.method;
    probe.dataSize = coded.size();
    probe.originalSize = content.size();
    probe.hasCrc = true;
    probe.crc = crc;
    const MemorySource codedSource(coded);
    const auto decodeCheck = [&] { return stored || decodesTo(codedSource, probe, content); };
    std::future<bool> decoded;
    try {
        decoded = std::async(std::launch::async, decodeCheck);
    } catch (const std::system_error &) {
        decoded = std::async(std::launch::deferred, decodeCheck);
    }

    std::string tempName;
    const int fd = FileIo::createTemporary(dirFd.get(), base, kPurpose, 0600, tempName);
    if (fd < 0)
        return false;
    const int in = source.descriptor();
    const uint64_t tail = member->recordEnd();
    bool ok = FileIo::copyRange(in, 0, member->offset, fd) && FileIo::writeAll(fd, header.data(), header.size()) &&
              FileIo::writeAll(fd, data.data(), data.size()) && FileIo::copyRange(in, tail, source.size() - tail, fd) &&
              fchmod(fd, st.st_mode & 07777) == 0 && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok) {
        FileSource written;
        ok = written.adopt(openat(dirFd.get(), tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) &&
             verify(written, archive, index, header, data, tail - member->offset);
    }
    ok = decoded.get() && ok;
    ok = ok && renameat(dirFd.get(), tempName.c_str(), dirFd.get(), base.c_str()) == 0;
    if (!ok)
        unlinkat(dirFd.get(), tempName.c_str(), 0);
    else
        fsync(dirFd.get());
    return ok;
}

} // namespace unlha32
