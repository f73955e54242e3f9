#pragma once

#include "archive/ArchiveBackend.h"

namespace archive {

/// LZH archives (and every archive that is not a ZIP one) through the archive library's commands and
/// listing functions. Member names go as the library reports them; the library compares them with ASCII
/// letters in either case, every other byte (those of a double-byte Windows-31J character among them)
/// exactly.
class LzhBackend final : public ArchiveBackend
{
public:
    LzhBackend(const QString &archivePath, LibraryCommand command);

    BackendListing list(void *window) const override;
    BackendResult extract(const QString &member, const QString &dir) const override;
    BackendResult writeBack(const QString &member, const QString &dir) const override;
    QString memberKey(const QString &member) const override { return keyOf(member); }
    QString memberName(const QString &member) const override { return member; }

    static QString keyOf(const QString &member);
    static QString extractCommand(const QString &archivePath, const QString &dir, const QString &member);
    static QString writeBackCommand(const QString &archivePath, const QString &dir, const QString &member);

private:
    LibraryCommand m_command;
};

} // namespace archive
