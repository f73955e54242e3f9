#include "ZipArchive.h"

#include "ZipFileSource.h"
#include "ZipNames.h"
#include "ZipReader.h"
#include "ZipSplice.h"

#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive::zip {

namespace {

bool readFile(const QByteArray &path, std::vector<uint8_t> &out)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct ::stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < 0xFFFFFFFFull;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
        // A file that grew while read is not the one measured.
        uint8_t extra;
        ok = ok && pread(fd, &extra, 1, static_cast<off_t>(done)) == 0;
    }
    ::close(fd);
    return ok;
}

uint32_t crcOf(const std::vector<uint8_t> &data)
{
    uLong crc = crc32(0, nullptr, 0);
    size_t done = 0;
    while (done < data.size()) {
        const auto piece = static_cast<uInt>(std::min<size_t>(data.size() - done, 1u << 30));
        crc = crc32(crc, data.data() + done, piece);
        done += piece;
    }
    return static_cast<uint32_t>(crc);
}

// True when the member's decoded content is exactly `data`.
bool sameContent(zip_t *archive, const Entry &entry, const std::vector<uint8_t> &data)
{
    if (entry.size != data.size())
        return false;
    size_t at = 0;
    const Error e = ZipReader::read(archive, entry, [&](const uint8_t *bytes, size_t size) {
        if (at + size > data.size() || std::memcmp(bytes, data.data() + at, size) != 0)
            return false;
        at += size;
        return true;
    });
    return e == Error::Ok && at == data.size();
}

// The new archive as it should be: the same entries in the same order, every local header agreeing with the
// central directory, and the changed member holding `data` with its CRC and method.
bool verifyArchive(const std::string &path, const std::vector<Entry> &before, const Entry &changed, uint16_t method,
                   const std::vector<uint8_t> &data)
{
    int code = 0;
    ZipHandle archive;
    archive.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    std::vector<Entry> after;
    if (!archive.get() || ZipReader::entries(archive.get(), after) != Error::Ok || after.size() != before.size())
        return false;
    for (size_t i = 0; i < after.size(); ++i) {
        const Entry &a = after[i];
        const Entry &b = before[i];
        if (a.rawName != b.rawName || a.encrypted != b.encrypted)
            return false;
        if (i != changed.index && (a.crc != b.crc || a.size != b.size || a.compressedSize != b.compressedSize))
            return false;
    }
    const Entry &mine = after[changed.index];
    return mine.method == method && mine.crc == crcOf(data) && sameContent(archive.get(), mine, data);
}

Error failureOf(const ZipFileSource &file, zip_t *archive)
{
    switch (file.failure()) {
    case ZipFileSource::Failure::Verify:
        return Error::VerifyFailed;
    case ZipFileSource::Failure::Write:
        return Error::WriteFailed;
    case ZipFileSource::Failure::None:
        break;
    }
    const int code = zip_error_code_zip(zip_get_error(archive));
    return code == ZIP_ER_COMPNOTSUPP ? Error::UnsupportedMethod : Error::WriteFailed;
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
    if (const Error e = ZipReader::check(path, st); e != Error::Ok)
        return {e};
    if ((st.st_mode & S_IWUSR) == 0)
        return {Error::ReadOnly};

    std::vector<uint8_t> data;
    if (!readFile(QFile::encodeName(file), data))
        return {Error::SourceUnreadable};

    ZipFileSource source;
    if (!source.open(path.toStdString()))
        return {Error::CannotOpen};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = source.source(&error);
    zip_t *opened = src ? zip_open_from_source(src, ZIP_CHECKCONS, &error) : nullptr;
    const int openCode = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!opened) {
        if (src)
            zip_source_free(src);
        return {ZipReader::openError(openCode == ZIP_ER_OK ? ZIP_ER_OPEN : openCode)};
    }
    ZipHandle archive;
    archive.reset(opened);

    std::vector<Entry> entries;
    if (const Error e = ZipReader::entries(archive.get(), entries); e != Error::Ok)
        return {e};
    const Entry *found = ZipReader::find(entries, member);
    if (!found)
        return {Error::NoSuchMember};
    const Entry entry = *found;
    if (entry.encrypted)
        return {Error::Encrypted};
    // A different CRC is a different content; only an equal one needs the member decoded and compared.
    if (entry.crc == crcOf(data) && sameContent(archive.get(), entry, data))
        return {Error::Ok, false};

    const uint16_t method = entry.method == ZIP_CM_STORE ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    auto verify = [&](const std::string &temp) { return verifyArchive(temp, entries, entry, method, data); };

    // The usual layout: the member replaced in place, everything else copied around it.
    ZipSplice splice;
    splice.fd = source.fd();
    splice.dirFd = source.dirFd();
    splice.status = source.status();
    splice.path = path.toStdString();
    splice.index = entry.index;
    splice.method = method;
    splice.data = &data;
    splice.verify = verify;
    splice.progress = progress;
    if (const std::optional<Error> e = splice.run()) {
        if (*e == Error::Ok)
            source.replaced();
        return {*e, *e == Error::Ok};
    }

    // Anything else (ZIP64 records, unusual layouts) is rewritten whole by libzip.
    zip_stat_t old;
    zip_stat_init(&old);
    zip_stat_index(archive.get(), entry.index, 0, &old);
    zip_source_t *content = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    if (!content)
        return {Error::WriteFailed};
    if (zip_file_replace(archive.get(), entry.index, content, 0) != 0) {
        zip_source_free(content);
        return {Error::WriteFailed};
    }
    if (zip_set_file_compression(archive.get(), entry.index, method, method == ZIP_CM_STORE ? 0 : 9) != 0 ||
        ((old.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(archive.get(), entry.index, old.mtime, 0) != 0))
        return {Error::WriteFailed};

    source.progress = progress;
    source.verify = verify;
    if (zip_close(archive.get()) != 0)
        return {failureOf(source, archive.get())};
    archive.release();
    return {Error::Ok, true};
}

} // namespace archive::zip
