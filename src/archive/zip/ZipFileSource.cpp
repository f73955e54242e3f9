/*
 * Serves an archive file to libzip as a source and gathers its changes in a temporary file beside
 * the archive. libzip drives it by commands: callback() passes each one to handle(), which reads
 * from the old file and sends writes through one buffer to the new one. A change runs from
 * beginWrite() through writes and seeks to commit() or rollback(). The old file's descriptor stays
 * open throughout, since reads and the copied first part come from it while the new file grows.
 */
#include "ZipFileSource.h"

#include "FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive::zip {

namespace {

constexpr size_t kWriteBuffer = 1 << 20;

// Copies the first `length` bytes of `from` to the start of `to`.
bool copyPrefix(int from, int to, uint64_t length)
{
    return filebytes::copyRange(from, 0, to, 0, length);
}

} // namespace

ZipFileSource::~ZipFileSource()
{
    // Removes the temporary file of a write that was not committed; after a successful commit
    // there is none left and this does nothing.
    rollback();
    // Once the archive is replaced this is the old file's last descriptor, and closing it frees the file.
    if (m_replaced)
        filebytes::closeInBackground(m_fd);
    else if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    zip_error_fini(&m_error);
}

bool ZipFileSource::open(const std::string &path)
{
    zip_error_init(&m_error);
    m_path = path;
    const size_t slash = path.rfind('/');
    m_dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_dirFd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 || m_dirFd < 0 || fstat(m_fd, &m_stat) != 0)
        return false;
    m_size = static_cast<uint64_t>(m_stat.st_size);
    return true;
}

zip_source_t *ZipFileSource::source(zip_error_t *error)
{
    return zip_source_function_create(callback, this, error);
}

zip_int64_t ZipFileSource::callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<ZipFileSource *>(self)->handle(data, length, command);
}

// Takes errno as it stands, so it belongs right after the failing call. Without a Failure the
// earlier m_failure stays, so a read error does not pass for a failed write.
zip_int64_t ZipFileSource::fail(int zipError, Failure failure)
{
    zip_error_set(&m_error, zipError, errno);
    if (failure != Failure::None)
        m_failure = failure;
    return -1;
}

zip_int64_t ZipFileSource::handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_OPEN:
        m_readPos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Cut to what is left: with a size of 1000, a position of 900 and a length of 300, 100
        // bytes are asked for. At the end it is 0, which libzip takes as the end of the data.
        const uint64_t want = std::min<uint64_t>(length, m_size - std::min(m_size, m_readPos));
        ssize_t got;
        do
            got = pread(m_fd, data, static_cast<size_t>(want), static_cast<off_t>(m_readPos));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return fail(ZIP_ER_READ);
        m_readPos += static_cast<uint64_t>(got);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = m_size;
        st->mtime = m_stat.st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    // The object belongs to the caller and outlives the source, so nothing is freed here.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(m_readPos, m_size, data, length, &m_error);
        if (at < 0)
            return -1;
        m_readPos = static_cast<uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(m_readPos);
    case ZIP_SOURCE_BEGIN_WRITE:
        return beginWrite(0) ? 0 : fail(ZIP_ER_TMPOPEN, Failure::Write);
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
        return beginWrite(length) ? 0 : fail(ZIP_ER_TMPOPEN, Failure::Write);
    case ZIP_SOURCE_WRITE: {
        const auto *bytes = static_cast<const uint8_t *>(data);
        m_buffer.insert(m_buffer.end(), bytes, bytes + length);
        if (m_buffer.size() >= kWriteBuffer && !flush())
            return fail(ZIP_ER_WRITE, Failure::Write);
        return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        // The buffer holds one unbroken run that starts at m_bufferStart, so it has to be written
        // out before the position moves. A target beyond m_writeEnd is refused.
        if (!flush())
            return fail(ZIP_ER_WRITE, Failure::Write);
        const zip_int64_t at = zip_source_seek_compute_offset(m_bufferStart, m_writeEnd, data, length, &m_error);
        if (at < 0)
            return -1;
        m_bufferStart = static_cast<uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(m_bufferStart + m_buffer.size());
    case ZIP_SOURCE_COMMIT_WRITE:
        // commit() has already recorded its error, a failed verification apart from a failed
        // write; calling fail() here would overwrite it.
        return commit() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        rollback();
        return 0;
    case ZIP_SOURCE_REMOVE:
        return fail(ZIP_ER_OPNOTSUPP);
    case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;
    // ZIP_SOURCE_REMOVE is listed although it is refused above, because libzip treats a source
    // without it as read-only.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_BEGIN_WRITE_CLONING, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
}

bool ZipFileSource::beginWrite(uint64_t keep)
{
    rollback();
    const size_t slash = m_path.rfind('/');
    // Lies in the archive's own folder, so that the rename in commit() stays within one file
    // system: /x/a.zip gives /x/.a.zip. followed by six characters that mkostemp picks.
    std::string pattern = m_dir + "/." + m_path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    m_tempFd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_tempFd < 0)
        return false;
    m_tempPath = pattern;
    // The new archive takes the old one's owner and permissions; an owner change may be refused.
    if (fchown(m_tempFd, m_stat.st_uid, m_stat.st_gid) != 0) {
        // Only the owner and root may give a file away; the permissions below still apply.
    }
    // Comes after the change of owner, which can clear the set-user-ID and set-group-ID bits. On
    // failure the temporary file stays until rollback() removes it.
    if (fchmod(m_tempFd, m_stat.st_mode & 07777) != 0 || (keep > 0 && !copyPrefix(m_fd, m_tempFd, keep)))
        return false;
    m_buffer.clear();
    m_buffer.reserve(kWriteBuffer + 64 * 1024);
    // The first `keep` bytes are already in place, so writing goes on behind them and they count
    // as written.
    m_bufferStart = m_writeEnd = m_written = keep;
    m_failure = Failure::None;
    report(WriteStage::Writing);
    return true;
}

bool ZipFileSource::flush()
{
    if (m_buffer.empty())
        return true;
    if (m_tempFd < 0 || !filebytes::writeAt(m_tempFd, m_buffer.data(), m_buffer.size(), m_bufferStart))
        return false;
    m_bufferStart += m_buffer.size();
    // Writing after a seek back does not shorten the file: 30 bytes put at 100 when the end is
    // 5000 leave m_writeEnd at 5000, while m_written still grows by 30.
    m_writeEnd = std::max(m_writeEnd, m_bufferStart);
    m_written += m_buffer.size();
    m_buffer.clear();
    report(WriteStage::Writing);
    return true;
}

bool ZipFileSource::commit()
{
    if (!flush() || ftruncate(m_tempFd, static_cast<off_t>(m_writeEnd)) != 0 || fsync(m_tempFd) != 0) {
        fail(ZIP_ER_WRITE, Failure::Write);
        return false;
    }
    // Cleared before the close, so that rollback() cannot close the same number a second time when
    // the close fails.
    const int fd = m_tempFd;
    m_tempFd = -1;
    if (::close(fd) != 0) {
        fail(ZIP_ER_CLOSE, Failure::Write);
        return false;
    }
    report(WriteStage::Synced);
    // A refused file keeps its name in m_tempPath, by which rollback() removes it; the archive
    // itself has not been touched at this point.
    if (verify && !verify(m_tempPath)) {
        fail(ZIP_ER_INCONS, Failure::Verify);
        return false;
    }
    report(WriteStage::Verified);
    if (rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        fail(ZIP_ER_RENAME, Failure::Write);
        return false;
    }
    m_tempPath.clear();
    m_replaced = true;
    // Flushing the file did not cover its new name, which is recorded in the folder.
    fsync(m_dirFd);
    report(WriteStage::Replaced);
    return true;
}

void ZipFileSource::rollback()
{
    if (m_tempFd >= 0)
        ::close(m_tempFd);
    m_tempFd = -1;
    if (!m_tempPath.empty())
        unlink(m_tempPath.c_str());
    m_tempPath.clear();
    m_buffer.clear();
}

void ZipFileSource::report(WriteStage stage)
{
    if (progress)
        progress(stage, m_written);
}

} // namespace archive::zip
