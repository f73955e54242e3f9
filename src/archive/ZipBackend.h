#pragma once

#include "archive/ArchiveBackend.h"

namespace archive {

/// ZIP archives through the ZIP library (archive/zip). Names have '/' between folders, also where the
/// media path gives '\'; ASCII letters compare in either case.
class ZipBackend final : public ArchiveBackend
{
public:
    explicit ZipBackend(const QString &archivePath);

    BackendListing list(void *window) const override;
    BackendResult extract(const QString &member, const QString &dir) const override;
    BackendResult writeBack(const QString &member, const QString &dir) const override;
    QString memberKey(const QString &member) const override;
    QString memberName(const QString &member) const override;
    QString readOnlyReason() const override;
};

} // namespace archive
