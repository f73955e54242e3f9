#pragma once

#include "ZipArchive.h"
#include "ZipLayout.h"

#include <zip.h>

#include <sys/stat.h>

namespace archive::zip {

/// An open libzip archive, discarded (nothing written) when it goes out of scope.
class ZipHandle
{
public:
    ZipHandle() = default;
    ~ZipHandle() { reset(); }
    ZipHandle(const ZipHandle &) = delete;
    ZipHandle &operator=(const ZipHandle &) = delete;
    zip_t *get() const { return m_zip; }
    void reset(zip_t *z = nullptr)
    {
        if (m_zip)
            zip_discard(m_zip);
        m_zip = z;
    }
    /// Gives up ownership, after zip_close() consumed the archive.
    void release() { m_zip = nullptr; }

private:
    zip_t *m_zip = nullptr;
};

/// Reading ZIP archives through libzip, shared by listing, extraction and write-back.
class ZipReader
{
public:
    /// Receives a member's content piece by piece; false stops the reading.
    using Sink = std::function<bool(const uint8_t *data, size_t size)>;

    /// What can be told before libzip sees the file: it exists and is a regular file (st receives its
    /// status; a FIFO, a device or a folder is refused at once, without waiting on it), is smaller than 4 GB,
    /// is not the first part of a split archive and begins as a ZIP does.
    static Error check(const QByteArray &path, struct stat &st);
    /// The same for a file open at fd, whose status is st.
    static Error checkOpen(int fd, const struct stat &st);
    /// The Error for a libzip error code met while opening an archive.
    static Error openError(int zipError);
    /// Opens the archive read-only after check().
    static Error open(const QByteArray &path, ZipHandle &handle);
    /// Opens the archive open at fd (size bytes long) read-only: our own reading of its layout (records,
    /// local headers and data inside the file) into `layout`, then libzip's over the same descriptor.
    static Error openFd(int fd, uint64_t size, ZipHandle &handle, Layout &layout);
    /// Every entry of the central directory, unsafe names included.
    static Error entries(zip_t *archive, std::vector<Entry> &out);
    /// The file member for a requested name among the safe ones: exact text first, then ignoring ASCII case.
    static const Entry *find(const std::vector<Entry> &entries, const QString &name);
    /// Decodes the member, giving the sink at most its stated size; Ok only when exactly that many bytes came
    /// and their CRC matched the central directory's.
    static Error read(zip_t *archive, const Entry &entry, const Sink &sink);
};

} // namespace archive::zip
