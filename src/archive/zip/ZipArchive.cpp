/*
 * Lists a ZIP archive's members, extracts one of them to disk and turns Error values into Japanese
 * text. Listing and extraction both open the archive afresh through ZipReader, read its whole
 * entry table and stop at the first error. Extraction then walks down the member's folders by
 * descriptor, streams the data into a temporary file and renames that file as the last step, so a
 * partial file never bears the member's name.
 */
#include "ZipArchive.h"

#include "platform/FileDescriptor.h"
#include "platform/OwnTemporary.h"
#include "ZipNames.h"
#include "ZipReader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive::zip {

namespace {

using Descriptor = platform::UniqueFd;

// Opens (creating when needed) the folder `name` inside dirFd, never through a symbolic link.
int openSubfolder(int dirFd, const QByteArray &name)
{
    // An existing entry of this name passes here whatever it is; the open below then refuses it
    // when it is not a real folder.
    if (mkdirat(dirFd, name.constData(), 0777) != 0 && errno != EEXIST)
        return -1;
    return openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A fresh file inside dirFd under a name of its own (never an existing file or a link), which says whose it
// is, so that a launcher finds it when this process is killed.
int createTemporary(int dirFd, QByteArray &name)
{
    std::string made;
    const int fd =
        platform::temporaries::create(dirFd, std::string(platform::temporaries::kZipMarker) + "-", 0666, made);
    name = QByteArray::fromStdString(made);
    return fd;
}

} // namespace

QString message(Error error)
{
    switch (error) {
    case Error::Encrypted:
        return QStringLiteral("暗号化されたZIP書庫のファイルは扱えません。");
    case Error::TooLarge:
        return QStringLiteral("4GB以上のZIP書庫は扱えません。");
    case Error::MultiPart:
        return QStringLiteral("分割されたZIP書庫は扱えません。");
    case Error::ReadOnly:
        return QStringLiteral("書庫が書き込み禁止のため、更新できません。");
    case Error::NotAFile:
        return QStringLiteral("通常のファイルではないため、書庫として開けません。");
    case Error::Overlapping:
        return QStringLiteral("書庫の中でファイルのデータが重なっているため、更新できません。");
    default:
        return QString();
    }
}

// Asks message() first, so that each text lives in one place: Encrypted is answered there, Damaged
// by the switch below, and Ok gets an empty string.
QString reason(Error error)
{
    if (const QString own = message(error); !own.isEmpty())
        return own;
    switch (error) {
    case Error::CannotOpen:
        return QStringLiteral("ZIP書庫を開けません。");
    case Error::NotZip:
        return QStringLiteral("ZIP書庫ではありません。");
    case Error::Damaged:
        return QStringLiteral("ZIP書庫が壊れているため、読めません。");
    case Error::UnsupportedMethod:
        return QStringLiteral("ZIP書庫のファイルが扱えない方式で圧縮されています。");
    case Error::BadData:
        return QStringLiteral("ZIP書庫のファイルのデータが壊れています。");
    case Error::NoSuchMember:
    case Error::UnsafeName:
        return QStringLiteral("ZIP書庫にそのファイルがありません。");
    case Error::SourceUnreadable:
        return QStringLiteral("書き戻すファイルを読めません。");
    case Error::WriteFailed:
        return QStringLiteral("ZIP書庫を書き込めません。");
    case Error::VerifyFailed:
        return QStringLiteral("書き込んだZIP書庫を確かめられなかったため、元の書庫のままにしました。");
    default:
        return QString();
    }
}

// Only three results say no. Any other error, such as Damaged or MultiPart, still counts as a ZIP
// archive.
bool isZip(const QString &path)
{
    struct stat st;
    const Error e = ZipReader::check(QFile::encodeName(path), st);
    return e != Error::CannotOpen && e != Error::NotZip && e != Error::NotAFile;
}

// The result is filled only after the whole table has been read, so it is empty on any error.
// Dropping entries does not renumber the others: Entry::index may differ from the place in this
// list.
Error list(const QString &archivePath, std::vector<Entry> &entries)
{
    entries.clear();
    ZipHandle archive;
    if (const Error e = ZipReader::open(QFile::encodeName(archivePath), archive); e != Error::Ok)
        return e;
    std::vector<Entry> all;
    if (const Error e = ZipReader::entries(archive.get(), all); e != Error::Ok)
        return e;
    for (Entry &entry : all)
        if (ZipNames::isSafe(entry.name) && !entry.link)
            entries.push_back(std::move(entry));
    return Error::Ok;
}

Error extract(const QString &archivePath, const QString &member, const QString &dir,
              const std::function<void(uint64_t written, uint64_t size)> &progress)
{
    if (!ZipNames::isFileName(member))
        return Error::UnsafeName;
    ZipHandle archive;
    if (const Error e = ZipReader::open(QFile::encodeName(archivePath), archive); e != Error::Ok)
        return e;
    std::vector<Entry> all;
    if (const Error e = ZipReader::entries(archive.get(), all); e != Error::Ok)
        return e;
    const Entry *entry = ZipReader::find(all, member);
    if (!entry)
        return Error::NoSuchMember;
    if (entry->encrypted)
        return Error::Encrypted;

    // For a/b/c.txt the loop opens a, then b inside it, and leaves c.txt for the rename. Each
    // folder is opened relative to the one before, so the path is never resolved again as a whole.
    const QStringList parts = ZipNames::components(member);
    Descriptor folder(
        ::open(dir.isEmpty() ? "." : QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return Error::WriteFailed;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = openSubfolder(folder.get(), QFile::encodeName(parts[i]));
        if (next < 0)
            return Error::WriteFailed;
        folder.reset(next);
    }

    // What killed extractions left in the member's folder goes first.
    platform::temporaries::removeAllStale(folder.get());
    QByteArray tempName;
    const int fd = createTemporary(folder.get(), tempName);
    if (fd < 0)
        return Error::WriteFailed;
    uint64_t written = 0;
    // Reports zero first, so that the caller knows the size before any data arrives and hears of
    // an empty member too.
    if (progress)
        progress(written, entry->size);
    Error result = ZipReader::read(archive.get(), *entry, [&](const uint8_t *data, size_t size) {
        if (!platform::writeFull(fd, data, size))
            return false;
        written += size;
        if (progress)
            progress(written, entry->size);
        return true;
    });
    zip_stat_t st;
    zip_stat_init(&st);
    // Set after the last write, which would otherwise move the time again. A member without a time
    // keeps that of the extraction, and a failure here does not fail the extraction.
    if (result == Error::Ok && zip_stat_index(archive.get(), entry->index, 0, &st) == 0 &&
        (st.valid & ZIP_STAT_MTIME)) {
        const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
        futimens(fd, times);
    }
    // Some file systems report a failed write only at close, so its result counts, but it does not
    // hide an earlier error.
    if (::close(fd) != 0 && result == Error::Ok)
        result = Error::WriteFailed;
    // Both names lie in the same folder, so the rename takes effect in one step. It replaces an
    // existing file, and a symbolic link of that name is replaced itself rather than followed.
    if (result == Error::Ok &&
        renameat(folder.get(), tempName.constData(), folder.get(), QFile::encodeName(parts.back()).constData()) != 0)
        result = Error::WriteFailed;
    if (result != Error::Ok)
        unlinkat(folder.get(), tempName.constData(), 0);
    return result;
}

} // namespace archive::zip
