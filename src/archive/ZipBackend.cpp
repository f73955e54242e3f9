#include "archive/ZipBackend.h"

#include "archive/LongOperation.h"
#include "archive/zip/ZipArchive.h"
#include "core/Sjis.h"

#include <QFileInfo>

#include <algorithm>

namespace archive {

ZipBackend::ZipBackend(const QString &archivePath)
    : ArchiveBackend(archivePath)
{
}

BackendListing ZipBackend::list(void *) const
{
    BackendListing result;
    std::vector<zip::Entry> entries;
    const zip::Error error = zip::list(archivePath(), entries);
    if (error != zip::Error::Ok) {
        // The chooser has no message of its own: every refusal says why.
        result.reason = zip::reason(error);
        return result;
    }
    result.state = BackendListing::State::Listed;
    for (const zip::Entry &entry : entries) {
        if (!entry.folder)
            result.members << entry.name;
    }
    return result;
}

BackendResult ZipBackend::extract(const QString &member, const QString &dir) const
{
    zip::Error error = zip::Error::Ok;
    // The member's size is what the work comes to, its bytes written what is done.
    runLongOperation({archivePath(), LongOperation::Kind::Extraction, 0}, [&](const ProgressReport &report) {
        error = zip::extract(archivePath(), memberName(member), dir, report);
    });
    BackendResult result;
    result.ok = error == zip::Error::Ok;
    result.reason = zip::message(error);
    // The library leaves no file of a failed member, only the folders it made, and makes none for a
    // name that could reach outside `dir`.
    result.madeFolders = !result.ok && error != zip::Error::UnsafeName;
    return result;
}

BackendResult ZipBackend::writeBack(const QString &member, const QString &dir) const
{
    const QString name = memberName(member);
    zip::Error error = zip::Error::Ok;
    // The new archive is about as large as the old one; its bytes written are what is done.
    const auto total = static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(archivePath()).size()));
    runLongOperation({archivePath(), LongOperation::Kind::WriteBack, total}, [&](const ProgressReport &report) {
        error = zip::writeBack(archivePath(), name, dir + sjis::fileSystemName(name),
                               [&](zip::WriteStage, uint64_t written) { report(written, total); })
                    .error;
    });
    BackendResult result;
    result.ok = error == zip::Error::Ok;
    result.reason = zip::message(error);
    return result;
}

QString ZipBackend::readOnlyReason() const
{
    return zip::message(zip::Error::ReadOnly);
}

QString ZipBackend::memberKey(const QString &member) const
{
    QString key = memberName(member);
    for (QChar &c : key) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() - 'A' + 'a');
    }
    return key;
}

QString ZipBackend::memberName(const QString &member) const
{
    QString name = member;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

} // namespace archive
