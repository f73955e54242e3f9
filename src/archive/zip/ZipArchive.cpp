#include "ZipArchive.h"

#include "platform/FileDescriptor.h"
#include "ZipNames.h"
#include "ZipReader.h"

#include <QFile>
#include <QRandomGenerator>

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
    if (mkdirat(dirFd, name.constData(), 0777) != 0 && errno != EEXIST)
        return -1;
    return openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A fresh file inside dirFd under a name of its own (never an existing file or a link).
int createTemporary(int dirFd, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".pinorun-zip-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
    default:
        return QString();
    }
}

bool isZip(const QString &path)
{
    struct stat st;
    const Error e = ZipReader::check(QFile::encodeName(path), st);
    return e != Error::CannotOpen && e != Error::NotZip;
}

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
        if (ZipNames::isSafe(entry.name))
            entries.push_back(std::move(entry));
    return Error::Ok;
}

Error extract(const QString &archivePath, const QString &member, const QString &dir)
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

    QByteArray tempName;
    const int fd = createTemporary(folder.get(), tempName);
    if (fd < 0)
        return Error::WriteFailed;
    Error result = ZipReader::read(archive.get(), *entry,
                                   [fd](const uint8_t *data, size_t size) { return writeAll(fd, data, size); });
    zip_stat_t st;
    zip_stat_init(&st);
    if (result == Error::Ok && zip_stat_index(archive.get(), entry->index, 0, &st) == 0 &&
        (st.valid & ZIP_STAT_MTIME)) {
        const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
        futimens(fd, times);
    }
    if (::close(fd) != 0 && result == Error::Ok)
        result = Error::WriteFailed;
    if (result == Error::Ok &&
        renameat(folder.get(), tempName.constData(), folder.get(), QFile::encodeName(parts.back()).constData()) != 0)
        result = Error::WriteFailed;
    if (result != Error::Ok)
        unlinkat(folder.get(), tempName.constData(), 0);
    return result;
}

} // namespace archive::zip
