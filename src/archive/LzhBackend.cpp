#include "archive/LzhBackend.h"

#include "archive/ArchiveLibrary.h"
#include "archive/LongOperation.h"
#include "core/Sjis.h"

#include <QFileInfo>

#include <algorithm>

namespace archive {

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

LzhBackend::LzhBackend(const QString &archivePath, LibraryCommand command)
    : ArchiveBackend(archivePath)
    , m_command(std::move(command))
{
    if (!m_command)
        m_command = [](const QString &text) { return runCommand(nullptr, text); };
}

QString LzhBackend::keyOf(const QString &member)
{
    // The library compares the Windows-31J bytes of names; a double-byte character's second byte may
    // look like an ASCII letter and is compared exactly all the same.
    QByteArray bytes = sjis::encode(member);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (sjis::isLeadByte(c))
            ++i;
        else if (c >= 'A' && c <= 'Z')
            bytes[i] = static_cast<char>(c - 'A' + 'a');
    }
    return QString::fromLatin1(bytes);
}

QString LzhBackend::extractCommand(const QString &archivePath, const QString &dir, const QString &member)
{
    return QStringLiteral("e ") + quoted(archivePath) + QLatin1Char(' ') + quoted(dir) + QLatin1Char(' ') +
           quoted(member);
}

QString LzhBackend::writeBackCommand(const QString &archivePath, const QString &dir, const QString &member)
{
    return QStringLiteral("f ") + quoted(archivePath) + QLatin1Char(' ') + quoted(dir) + QLatin1Char(' ') +
           quoted(member) + QStringLiteral(" -c1");
}

BackendListing LzhBackend::list(void *window) const
{
    const Listing listing = listMembers(window, archivePath());
    BackendListing result;
    if (!listing.libraryLoaded || !listing.canOpen)
        result.state = BackendListing::State::Unavailable;
    else if (listing.opened)
        result.state = BackendListing::State::Listed;
    result.members = listing.members;
    return result;
}

BackendResult LzhBackend::extract(const QString &member, const QString &dir) const
{
    BackendResult result;
    // The library tells the bytes written and the member's size as it goes.
    runLongOperation({archivePath(), LongOperation::Kind::Extraction, 0}, [&](const ProgressReport &report) {
        setCommandProgress(&report);
        result.ok = m_command(extractCommand(archivePath(), dir, member)) == 0;
        setCommandProgress(nullptr);
    });
    result.madeFolders = !result.ok;
    return result;
}

BackendResult LzhBackend::writeBack(const QString &member, const QString &dir) const
{
    BackendResult result;
    // The library tells the new archive's bytes as it writes them, once the member is coded; until then the
    // archive's size stands for the total.
    const auto total = static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(archivePath()).size()));
    runLongOperation({archivePath(), LongOperation::Kind::WriteBack, total}, [&](const ProgressReport &report) {
        report(unknownBytes, total);
        setCommandProgress(&report);
        result.ok = m_command(writeBackCommand(archivePath(), dir, member)) == 0;
        setCommandProgress(nullptr);
    });
    return result;
}

} // namespace archive
