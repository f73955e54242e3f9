/*
 * Opens ZIP archives, lists their members and decodes them. open() tests the file's size and
 * signature with checkOpen(), then openFd() reads the records with readLayout() before libzip
 * opens the same file, and both must count the same members. entries() turns libzip's directory
 * into Entry values, find() picks one by name, and read() decodes it by its index, so an Entry
 * belongs with the archive it was listed from.
 */
#include "ZipReader.h"

#include "ZipNames.h"

#include "platform/FileDescriptor.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace archive::zip {

namespace {

constexpr uint64_t kSizeLimit = 0xFFFFFFFFull; // sizes at or above the 32-bit maximum are refused

// Both arguments must have four readable bytes; the signatures hold no terminator within them that
// would end the comparison early.
bool startsWith(const char *bytes, const char *signature)
{
    return std::memcmp(bytes, signature, 4) == 0;
}

// The last part of a split archive may begin in the middle of a member: it is known by its end record,
// which names a disk other than the first.
bool laterPart(int fd, uint64_t size)
{
    constexpr uint64_t kEndRecord = 22;
    // The end record's comment length is a 16-bit field, so the record starts within the last 22 +
    // 65535 bytes.
    const uint64_t span = std::min<uint64_t>(size, kEndRecord + 0xFFFF);
    std::vector<char> tail(span);
    if (span < kEndRecord ||
        pread(fd, tail.data(), span, static_cast<off_t>(size - span)) != static_cast<ssize_t>(span))
        return false;
    // Goes backwards from the last place a whole record fits. The decrement in the condition lets
    // the unsigned counter reach 0 and stop: a span of 22 gives one pass, at 0.
    for (uint64_t at = span - kEndRecord + 1; at-- > 0;) {
        const char *r = tail.data() + at;
        if (!startsWith(r, "PK\x05\x06"))
            continue;
        const auto u16 = [r](int o) { return unsigned(uint8_t(r[o])) | unsigned(uint8_t(r[o + 1])) << 8; };
        // The record counts only when its comment ends exactly at the file's end, which passes
        // over signature bytes that merely occur in data. In a span of 100 with the record at 70,
        // the comment length must be 8.
        if (at + kEndRecord + u16(20) == span)
            return u16(4) != 0 || u16(6) != 0;
    }
    return false;
}

} // namespace

// The descriptor is closed on return; open() repeats the tests on the descriptor it goes on to
// use.
Error ZipReader::check(const QByteArray &path, struct stat &st)
{
    const platform::UniqueFd fd(platform::openRegularFile(path.constData(), st));
    if (!fd.valid())
        return errno == EINVAL ? Error::NotAFile : Error::CannotOpen;
    return checkOpen(fd.get(), st);
}

Error ZipReader::checkOpen(int fd, const struct stat &st)
{
    char head[4] = {};
    if (st.st_size >= 4 && !platform::readFullAt(fd, head, sizeof head, 0))
        return Error::CannotOpen;
    // Tested before the signatures, so an oversized part of a split archive is reported as
    // TooLarge, not MultiPart.
    if (static_cast<uint64_t>(st.st_size) >= kSizeLimit)
        return Error::TooLarge;
    if (st.st_size >= 4 && startsWith(head, "PK\x07\x08"))
        return Error::MultiPart;
    // An archive without members begins directly with its end record, hence the second signature.
    // Anything else, files under four bytes included, is NotZip unless its end record names
    // another disk.
    if (st.st_size < 4 || !(startsWith(head, "PK\x03\x04") || startsWith(head, "PK\x05\x06")))
        return laterPart(fd, static_cast<uint64_t>(st.st_size)) ? Error::MultiPart : Error::NotZip;
    return Error::Ok;
}

Error ZipReader::openError(int zipError)
{
    switch (zipError) {
    case ZIP_ER_OK:
        return Error::Ok;
    case ZIP_ER_MULTIDISK:
        return Error::MultiPart;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_SEEK:
    case ZIP_ER_CRC:
    case ZIP_ER_NOENT: // a 32-bit size of all ones without the ZIP64 field it points to (the file exists)
        return Error::Damaged;
    case ZIP_ER_ENCRNOTSUPP:
        return Error::Encrypted;
    default:
        return Error::CannotOpen;
    }
}

Error ZipReader::openFd(int fd, uint64_t size, ZipHandle &handle, Layout &layout)
{
    // Our own checks first (the records, each member inside the file), then libzip without its strict
    // comparison of local headers, which refuses archives that every other tool reads.
    if (const Error e = readLayout(fd, size, layout); e != Error::Ok)
        return e;
    // Closing the stream closes its descriptor, so libzip gets a duplicate and the caller's fd
    // stays open.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE *file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (!file) {
        if (copy >= 0)
            ::close(copy);
        return Error::CannotOpen;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_filep_create(file, 0, -1, &error);
    zip_t *z = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    // The code is taken out before zip_error_fini() releases the error.
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    // Ownership moves in steps: without a source the stream is still ours to close; a source
    // closes the stream when freed; an opened archive owns the source, but a failed open leaves it
    // to us.
    if (!source)
        std::fclose(file);
    if (!z) {
        if (source)
            zip_source_free(source);
        // Without an archive the result must not be Ok, so a missing code becomes ZIP_ER_OPEN,
        // which openError() maps to CannotOpen.
        return openError(code == ZIP_ER_OK ? ZIP_ER_OPEN : code);
    }
    // The handle owns the archive from here on, also when the count below differs and Damaged is
    // returned.
    handle.reset(z);
    if (static_cast<uint64_t>(zip_get_num_entries(z, 0)) != layout.members.size())
        return Error::Damaged;
    return Error::Ok;
}

Error ZipReader::open(const QByteArray &path, ZipHandle &handle)
{
    struct stat st;
    const platform::UniqueFd fd(platform::openRegularFile(path.constData(), st));
    if (!fd.valid())
        return errno == EINVAL ? Error::NotAFile : Error::CannotOpen;
    if (const Error e = checkOpen(fd.get(), st); e != Error::Ok)
        return e;
    Layout layout;
    return openFd(fd.get(), static_cast<uint64_t>(st.st_size), handle, layout);
}

Error ZipReader::entries(zip_t *archive, std::vector<Entry> &out)
{
    out.clear();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return Error::Damaged;
    out.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        const char *raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const char *strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
        // One unreadable member fails the whole listing; `out` then holds the entries before it.
        if (!raw || !strict || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0)
            return Error::Damaged;
        Entry e;
        e.rawName = QByteArray(raw);
        e.name = ZipNames::decode(e.rawName, QByteArray(strict));
        e.folder = e.name.endsWith(QLatin1Char('/'));
        e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        e.size = st.size;
        e.compressedSize = st.comp_size;
        e.method = st.comp_method;
        e.crc = st.crc;
        e.index = index;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose
        // type bits 0xA000 mean a symbolic link.
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
            e.link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        out.push_back(std::move(e));
    }
    return Error::Ok;
}

// Two passes let an exact match late in the list win over an earlier one that differs in case.
// Among duplicates the first wins. The result points into `entries` and lasts only as long as that
// vector is unchanged.
const Entry *ZipReader::find(const std::vector<Entry> &entries, const QString &name)
{
    const QString wanted = ZipNames::normalized(name);
    auto usable = [](const Entry &e) { return !e.folder && !e.link && ZipNames::isSafe(e.name); };
    for (const Entry &e : entries)
        if (usable(e) && e.name == wanted)
            return &e;
    for (const Entry &e : entries)
        if (usable(e) && ZipNames::equalIgnoringAsciiCase(e.name, wanted))
            return &e;
    return nullptr;
}

Error ZipReader::read(zip_t *archive, const Entry &entry, const Sink &sink)
{
    if (entry.encrypted)
        return Error::Encrypted;
    if (entry.size >= kSizeLimit)
        return Error::BadData;
    zip_file_t *file = zip_fopen_index(archive, entry.index, 0);
    if (!file) {
        switch (zip_error_code_zip(zip_get_error(archive))) {
        case ZIP_ER_COMPNOTSUPP:
            return Error::UnsupportedMethod;
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return Error::Encrypted;
        default:
            return Error::BadData;
        }
    }
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    Error result = Error::Ok;
    for (;;) {
        // Ask for one byte past the stated size at most, so that a longer stream shows itself.
        const uint64_t room = entry.size - total + 1;
        // `total` never exceeds the stated size here, so `room` is at least 1. For a size of 10
        // the first call asks for 11 bytes; after 10 have come, the next asks for 1 and expects
        // the end.
        const zip_int64_t got = zip_fread(file, buffer.data(), std::min<uint64_t>(buffer.size(), room));
        if (got < 0) {
            result = Error::BadData;
            break;
        }
        if (got == 0)
            break;
        // The surplus byte reaches neither the CRC nor the sink: 11 bytes got for a size of 10
        // pass on 10, and the test below then ends with BadData.
        const uint64_t inside = std::min<uint64_t>(static_cast<uint64_t>(got), entry.size - total);
        if (inside > 0) {
            crc = crc32(crc, buffer.data(), static_cast<uInt>(inside));
            if (!sink(buffer.data(), inside)) {
                result = Error::WriteFailed;
                break;
            }
        }
        total += static_cast<uint64_t>(got);
        if (total > entry.size) {
            result = Error::BadData;
            break;
        }
    }
    zip_fclose(file);
    // Catches short streams and wrong content, but an earlier error such as WriteFailed is kept.
    // The sink has received the bytes by now, so its output counts only once Ok is returned.
    if (result == Error::Ok && (total != entry.size || crc != entry.crc))
        result = Error::BadData;
    return result;
}

} // namespace archive::zip
