#include "ZipArchive.h"

#include "FileBytes.h"
#include "ZipLayout.h"
#include "ZipNames.h"
#include "ZipReader.h"
#include "ZipSplice.h"

#include "platform/FileDescriptor.h"
#include "platform/OwnTemporary.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive::zip {

namespace {

constexpr uint64_t kSizeLimit = 0xFFFFFFFFull;
constexpr size_t kBuffer = 256 * 1024;

// The CRC-32 of a file's first `size` bytes, read through a fixed buffer.
bool crcOfFile(int fd, uint64_t size, uint32_t &crc)
{
    std::vector<uint8_t> buffer(kBuffer);
    uLong value = crc32(0, nullptr, 0);
    for (uint64_t done = 0; done < size;) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
        if (!platform::readFullAt(fd, buffer.data(), n, done))
            return false;
        value = crc32(value, buffer.data(), static_cast<uInt>(n));
        done += n;
    }
    // A file that grew while read is not the one measured.
    uint8_t extra;
    if (pread(fd, &extra, 1, static_cast<off_t>(size)) != 0)
        return false;
    crc = static_cast<uint32_t>(value);
    return true;
}

// True when the member's decoded content is exactly the file's `size` bytes.
bool sameContent(zip_t *archive, const Entry &entry, int fd, uint64_t size)
{
    if (entry.size != size)
        return false;
    std::vector<uint8_t> expected(64 * 1024);
    uint64_t at = 0;
    const Error e = ZipReader::read(archive, entry, [&](const uint8_t *bytes, size_t n) {
        for (size_t done = 0; done < n;) {
            const size_t piece = std::min(expected.size(), n - done);
            if (at + piece > size || !platform::readFullAt(fd, expected.data(), piece, at) ||
                std::memcmp(bytes + done, expected.data(), piece) != 0)
                return false;
            done += piece;
            at += piece;
        }
        return true;
    });
    return e == Error::Ok && at == size;
}

// The new archive's member, read by libzip, holds the file's content with its method.
bool memberReadsBack(int archiveFd, const Entry &changed, uint16_t method, int sourceFd, uint64_t size)
{
    struct stat st;
    if (fstat(archiveFd, &st) != 0)
        return false;
    ZipHandle archive;
    Layout layout;
    std::vector<Entry> after;
    if (ZipReader::openFd(archiveFd, static_cast<uint64_t>(st.st_size), archive, layout) != Error::Ok ||
        ZipReader::entries(archive.get(), after) != Error::Ok || changed.index >= after.size())
        return false;
    const Entry &mine = after[changed.index];
    return mine.rawName == changed.rawName && mine.method == method && sameContent(archive.get(), mine, sourceFd, size);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : path.left(slash));
}

} // namespace

WriteBackResult writeBack(const QString &archivePath, const QString &member, const QString &file,
                          const Progress &progress)
{
    if (!ZipNames::isFileName(member))
        return {Error::UnsafeName};
    const QString resolved = QFileInfo(archivePath).canonicalFilePath();
    if (resolved.isEmpty())
        return {Error::CannotOpen};
    const QByteArray path = QFile::encodeName(resolved);
    struct ::stat st;
    platform::UniqueFd fd(platform::openRegularFile(path.constData(), st));
    if (!fd.valid())
        return {errno == EINVAL ? Error::NotAFile : Error::CannotOpen};
    if (const Error e = ZipReader::checkOpen(fd.get(), st); e != Error::Ok)
        return {e};
    if ((st.st_mode & S_IWUSR) == 0)
        return {Error::ReadOnly};
    const platform::UniqueFd dirFd(::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid())
        return {Error::CannotOpen};
    // What killed write-backs left beside the archive goes, whether or not this one writes.
    platform::temporaries::removeAllStale(dirFd.get());

    ZipHandle archive;
    Layout layout;
    if (const Error e = ZipReader::openFd(fd.get(), static_cast<uint64_t>(st.st_size), archive, layout); e != Error::Ok)
        return {e};
    std::vector<Entry> entries;
    if (const Error e = ZipReader::entries(archive.get(), entries); e != Error::Ok)
        return {e};
    const Entry *found = ZipReader::find(entries, member);
    if (!found)
        return {Error::NoSuchMember};
    const Entry entry = *found;
    if (entry.encrypted)
        return {Error::Encrypted};
    // Where members share bytes, no write-back can promise to leave the others as they are.
    if (layout.overlapping())
        return {Error::Overlapping};

    struct ::stat sourceStatus;
    const platform::UniqueFd source(platform::openRegularFile(QFile::encodeName(file).constData(), sourceStatus));
    const auto sourceSize = static_cast<uint64_t>(sourceStatus.st_size);
    uint32_t crc = 0;
    if (!source.valid() || sourceSize >= kSizeLimit || !crcOfFile(source.get(), sourceSize, crc))
        return {Error::SourceUnreadable};
    // A different CRC is a different content; only an equal one needs the member decoded and compared.
    if (entry.crc == crc && sameContent(archive.get(), entry, source.get(), sourceSize))
        return {Error::Ok, false};

    const uint16_t method = entry.method == ZIP_CM_STORE ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    ZipSplice splice;
    splice.fd = fd.get();
    splice.dirFd = dirFd.get();
    splice.status = st;
    splice.path = path.toStdString();
    splice.layout = &layout;
    splice.index = static_cast<size_t>(entry.index);
    splice.method = method;
    splice.sourceFd = source.get();
    splice.sourceSize = sourceSize;
    splice.sourceCrc = crc;
    splice.time = static_cast<int64_t>(std::time(nullptr));
    splice.verify = [&](int written) { return memberReadsBack(written, entry, method, source.get(), sourceSize); };
    splice.progress = progress;
    const Error result = splice.run();
    if (result != Error::Ok)
        return {result};
    // The old file's last descriptor: freeing its blocks need not be waited for.
    archive.reset();
    filebytes::closeInBackground(fd.release());
    return {Error::Ok, true};
}

} // namespace archive::zip
