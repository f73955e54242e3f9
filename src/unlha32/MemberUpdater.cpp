#include "MemberUpdater.h"

#include "ArchiveFile.h"
#include "BlockReuse.h"
#include "Crc16.h"
#include "FileIo.h"
#include "HeaderRewriter.h"
#include "HeaderWalker.h"
#include "Lh5Blocks.h"
#include "Lh5Encoder.h"
#include "MemberDecoder.h"
#include "MemberPath.h"
#include "NativeName.h"
#include "platform/FileDescriptor.h"
#include "Progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

const LhFormat *familyOf(const std::string &method)
{
    for (const LhFormat *format : {&kLh5, &kLh6, &kLh7})
        if (method == format->method)
            return format;
    return nullptr;
}

// The member's old coded data, decoded, with its blocks: what a coding from the old blocks takes over.
struct OldMember
{
    std::vector<uint8_t> coded;
    std::vector<uint8_t> decoded;
    std::vector<CodedBlock> blocks;
};

// The member's old coded data read and decoded, its CRC checked. False where it does not decode as it should.
bool readOld(const ByteSource &source, const LzhMember &member, const LhFormat &format, OldMember &old)
{
    if (member.dataSize > source.size())
        return false;
    old.coded.resize(static_cast<size_t>(member.dataSize));
    return source.readAt(member.dataOffset, old.coded.data(), old.coded.size()) &&
           Lh5Blocks::decode(old.coded.data(), old.coded.size(), format, static_cast<size_t>(member.originalSize),
                             old.decoded, old.blocks) &&
           (!member.hasCrc || Crc16::of(old.decoded.data(), old.decoded.size()) == member.crc);
}

// Runs the work on a thread of its own, or when it is asked for where no thread can be started.
std::future<bool> startAsync(std::function<bool()> work)
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

// The new file beside the archive, made and the records before the member copied into it on a thread of its
// own (and handed to the disk) while the member is coded. Removed again unless kept.
class Draft
{
public:
    Draft(int dirFd, const std::string &base, int in, uint64_t prefix)
        : m_dirFd(dirFd)
    {
        m_prefix = startAsync([this, base, in, prefix] {
            m_fd.reset(FileIo::createTemporary(m_dirFd, base, kPurpose, 0600, m_name));
            m_made = m_fd.valid();
            return m_made && FileIo::copyRange(in, 0, prefix, m_fd.get(), 0, true,
                                               [this](uint64_t copied) { m_copied = copied; });
        });
    }
    ~Draft()
    {
        finish();
        if (m_made && !m_kept)
            unlinkat(m_dirFd, m_name.c_str(), 0);
    }
    Draft(const Draft &) = delete;
    Draft &operator=(const Draft &) = delete;

    // Waits for the file and the copy of the records before the member; whether both were made. `heard` is
    // told from this thread how far the copy has come meanwhile, of `total` bytes.
    bool finish(const Progress &heard = {}, uint64_t total = 0)
    {
        if (m_prefix.valid()) {
            while (heard.function && m_prefix.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
                heard(m_copied, total);
            m_prefixCopied = m_prefix.get();
        }
        return m_prefixCopied;
    }
    // After finish().
    int descriptor() const { return m_fd.get(); }
    const std::string &name() const { return m_name; }
    // Closes the file; whether everything written reached it.
    bool close() { return m_fd.valid() && ::close(m_fd.release()) == 0; }
    void keep() { m_kept = true; }

private:
    int m_dirFd;
    std::string m_name;
    Descriptor m_fd;
    std::future<bool> m_prefix;
    std::atomic<uint64_t> m_copied{0}; ///< bytes of the records before the member copied so far
    bool m_made = false;               ///< set on the thread, read after finish()
    bool m_prefixCopied = false;
    bool m_kept = false;
};

// The replaced archive's last descriptor, closed on a thread of its own: freeing a large file's blocks can
// take a while, and nobody waits for it. (The library stays loaded once loaded, so the thread's code does.)
void closeAway(std::unique_ptr<ArchiveFile> archive)
{
    ArchiveFile *old = archive.release();
    try {
        std::thread([old] { delete old; }).detach();
    } catch (const std::system_error &) {
        delete old;
    }
}

} // namespace

bool MemberUpdater::replace(const std::string &archivePath, const std::string &dir, const std::string &name,
                            WriteReport *report)
{
    if (report)
        *report = {};
    if (!MemberPath::isSafe(name))
        return false;
    // Replace the file itself, also when the archive's path is a link to it.
    char resolved[PATH_MAX];
    if (!realpath(archivePath.c_str(), resolved))
        return false;
    const std::string target = resolved;

    auto archive = std::make_unique<ArchiveFile>();
    if (!archive->open(target))
        return false;
    const ByteSource &source = archive->source();
    struct stat st
    {
    };
    // An archive its owner may not write stays as it is, also for a user whose rights ignore the mode.
    if (fstat(source.descriptor(), &st) != 0 || (st.st_mode & S_IWUSR) == 0)
        return false;
    const LzhMember *member = archive->find(name);
    if (!member || member->truncated)
        return false;
    const size_t index = static_cast<size_t>(member - archive->layout().members.data());
    const Progress heard = Progress::ofThisThread();
    // A member of the -lh5- family keeps the blocks a save left as they were: they are found by decoding it,
    // on a thread of its own while the new content is read.
    // (Only where the new content has the member's size: no other can take blocks over.)
    const std::string fileName = NativeName::fromWindows31J(name);
    if (!MemberPath::isSafe(fileName))
        return false;
    const std::string contentPath = MemberPath::join(dir, fileName);
    const LhFormat *family = familyOf(member->method);
    OldMember old;
    std::future<bool> oldRead;
    struct stat contentStatus
    {
    };
    if (family && stat(contentPath.c_str(), &contentStatus) == 0 &&
        static_cast<uint64_t>(contentStatus.st_size) == member->originalSize)
        oldRead = startAsync([&] { return readOld(source, *member, *family, old); });

    std::vector<uint8_t> content;
    int64_t mtime = 0;
    if (!readContent(contentPath, content, mtime))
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
    LzhMember reread;
    std::vector<uint8_t> oldHeader;
    if (!HeaderWalker::readHeader(source, member->offset, reread, &oldHeader) ||
        oldHeader.size() != member->headerSize())
        return false;

    // Writes the archive with the member's data coded this way (stored when that is not smaller) into the
    // draft, and puts it in the archive's place.
    // kept: how the data was coded from the old member's blocks, when it was.
    const auto write = [&](Draft &draft, std::vector<uint8_t> coded, const LhFormat &format, const ReuseCount *kept) {
        const bool stored = coded.size() >= content.size();
        if (stored)
            coded = {};
        const std::vector<uint8_t> &data = stored ? content : coded;
        const NewContent description{stored ? "-lh0-" : format.method, data.size(), content.size(), crc, mtime};
        std::vector<uint8_t> header;
        if (!HeaderRewriter::rebuild(oldHeader.data(), *member, description, header))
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
        // Data with kept blocks is checked part by part (BlockReuse::proves): the blocks made afresh decoded
        // by the block decoder, which accepts nothing but sound blocks; the blocks copied compared bit for bit
        // with the old ones, which that decoder read from the same window to the same bytes. A block copied at
        // a wrong bit or damaged, a splice that left a code out, a block running past its stretch all fail it.
        std::future<bool> decoded = startAsync([&] {
            if (stored)
                return true;
            if (!kept)
                return decodesTo(codedSource, probe, content);
            return BlockReuse::proves(coded, *kept, old.coded.data(), old.blocks, old.decoded, content, format);
        });

        const int in = source.descriptor();
        const uint64_t tail = member->recordEnd();
        const uint64_t dataAt = member->offset + header.size();
        const uint64_t dataEnd = dataAt + data.size();
        // The new archive's bytes written, as they are, told to whoever listens to this command.
        const uint64_t total = dataEnd + (source.size() - tail);
        const bool made = draft.finish(heard, total);
        const int fd = draft.descriptor();
        bool ok = made && platform::writeFullAt(fd, header.data(), header.size(), member->offset) &&
                  platform::writeFullAt(fd, data.data(), data.size(), dataAt);
        if (ok)
            heard(dataEnd, total);
        ok = ok &&
             FileIo::copyRange(in, tail, source.size() - tail, fd, dataEnd, true,
                               [&](uint64_t copied) { heard(dataEnd + copied, total); }) &&
             fchmod(fd, st.st_mode & 07777) == 0 && fsync(fd) == 0;
        ok = draft.close() && ok;
        if (ok) {
            FileSource written;
            ok = written.adopt(openat(dirFd.get(), draft.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) &&
                 verify(written, *archive, index, header, data, tail - member->offset);
        }
        ok = decoded.get() && ok;
        ok = ok && renameat(dirFd.get(), draft.name().c_str(), dirFd.get(), base.c_str()) == 0;
        if (ok) {
            draft.keep();
            fsync(dirFd.get());
        }
        return ok;
    };

    // The old blocks that still hold are kept, the rest is coded afresh (all of it where that cannot be done:
    // old data that does not decode as it should, another size, more than half of it changed).
    std::vector<uint8_t> reused;
    ReuseCount count;
    auto draft = std::make_unique<Draft>(dirFd.get(), base, source.descriptor(), member->offset);
    bool ok = false;
    bool written = false;
    if (oldRead.valid() && oldRead.get() && member->originalSize == content.size() &&
        BlockReuse::recode(old.coded.data(), old.blocks, old.decoded, content, *family, reused, count)) {
        written = true;
        ok = write(*draft, std::move(reused), *family, &count);
        if (ok && report) {
            report->reusedBlocks = count.reusedBlocks;
            report->codedBytes = count.codedBytes;
        }
    }
    if (!ok) {
        // A draft that was written to is used up; one that was not still holds the records before the member.
        if (written)
            draft = std::make_unique<Draft>(dirFd.get(), base, source.descriptor(), member->offset);
        Lh5Encoder encoder;
        ok = write(*draft, encoder.encode(content.data(), content.size()), kLh5, nullptr);
        if (ok && report)
            report->codedBytes = content.size();
    }
    draft.reset();
    if (ok)
        closeAway(std::move(archive));
    return ok;
}

} // namespace unlha32
