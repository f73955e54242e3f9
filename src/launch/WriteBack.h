#pragma once

#include "archive/ArchiveBackend.h"
#include "launch/Staging.h"

#include <QString>

/// Putting one staged copy back into its archive: the checks every write-back makes first (a normal one
/// after the run and one of a recovery alike), and the messages that tell the user why a copy was kept.
namespace archive {

struct CopyWriteBack
{
    enum class Result {
        WrittenBack,    ///< the archive holds the copy (written now, or found already holding it)
        Gone,           ///< there is no copy to write back
        ReadOnly,       ///< kept: the archive is marked read-only
        ArchiveMissing, ///< kept: the archive is no longer there
        ArchiveChanged, ///< kept: someone else wrote the archive since the extraction
        Failed,         ///< kept: the back end did not take the copy
    };
    Result result = Result::Failed;
    bool wrote = false; ///< this write-back changed the archive
    QString reason;     ///< the back end's reason for a failure, when it gives one
};

/// Writes `copy` back into its archive through `backend`, unless the copy is gone, the archive is marked
/// read-only, missing, or not as it was at the extraction (size and modification time). An archive that
/// changed but already holds exactly the copy (a write-back whose launcher died before it could delete
/// the copy) counts as written back.
CopyWriteBack writeCopyBack(const StagedCopy &copy, const ArchiveBackend &backend);

/// What the user is told of a copy kept by a write-back with this result; empty for the others.
QString keptCopyMessage(const CopyWriteBack &outcome, const QString &archivePath, const QString &member,
                        const QString &copyPath);

/// "圧縮に失敗しました。…" with the copy's path: the archive may not hold the emulator's changes.
QString writeBackFailureMessage(const QString &copyPath);

} // namespace archive
