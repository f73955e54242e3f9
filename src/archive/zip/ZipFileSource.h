#pragma once

#include "ZipArchive.h"

#include <zip.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace archive::zip {

/// The archive file as libzip's read and write source, so that committing a change is ours to do: the new
/// archive goes to a temporary file beside the old one (with its permissions), is flushed to the disk, read
/// back by `verify`, and only then renamed over the old one, after which the folder is flushed too. The
/// part before the first changed member is copied inside the kernel (copy_file_range) rather than through
/// libzip. On failure, or a rollback, the temporary file is removed and the old archive is left alone.
class ZipFileSource
{
public:
    enum class Failure { None, Write, Verify };

    ZipFileSource() = default;
    ~ZipFileSource();
    ZipFileSource(const ZipFileSource &) = delete;
    ZipFileSource &operator=(const ZipFileSource &) = delete;

    /// Opens the archive (a resolved path) for reading; false when it cannot.
    bool open(const std::string &path);
    /// A libzip source over this object, which must outlive it; null on failure.
    zip_source_t *source(zip_error_t *error);

    /// Reads the complete, flushed temporary file before it replaces the archive; false refuses it.
    std::function<bool(const std::string &path)> verify;
    Progress progress;
    Failure failure() const { return m_failure; }
    /// Says the archive was replaced by a new file (outside libzip), so that closing the old one need not be
    /// waited for.
    void replaced() { m_replaced = true; }
    int fd() const { return m_fd; }
    int dirFd() const { return m_dirFd; }
    const struct ::stat &status() const { return m_stat; }

private:
    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zipError, Failure failure = Failure::None);
    bool beginWrite(uint64_t keep);
    bool flush();
    bool commit();
    void rollback();
    void report(WriteStage stage);

    std::string m_path;
    std::string m_dir;
    int m_fd = -1;
    int m_dirFd = -1;
    uint64_t m_size = 0;
    uint64_t m_readPos = 0;
    struct ::stat m_stat = {};

    std::string m_tempPath;
    int m_tempFd = -1;
    std::vector<uint8_t> m_buffer; ///< bytes for [m_bufferStart, m_bufferStart + size) not yet written
    uint64_t m_bufferStart = 0;
    uint64_t m_writeEnd = 0;
    uint64_t m_written = 0;

    bool m_replaced = false;

    zip_error_t m_error = {};
    Failure m_failure = Failure::None;
};

} // namespace archive::zip
