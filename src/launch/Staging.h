#pragma once

#include "archive/ArchiveBackend.h"
#include "core/Sjis.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace archive {

/// What was known of an archive when a member was taken out of it. At write-back the archive must be
/// exactly so still: a difference means someone else wrote it meanwhile, and writing the copy back
/// would throw that change away.
struct ArchiveState
{
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; ///< modification time, nanoseconds of the file system's clock

    static ArchiveState of(const QString &archivePath);
    bool operator==(const ArchiveState &) const = default;
};

/// One member taken out of its archive for a launch, with what it takes to put it back.
struct StagedCopy
{
    QString archiveKey;  ///< the archive's canonical (or absolute, cleaned) path
    QString archivePath; ///< absolute, cleaned, as it was when the member was staged
    QString member;      ///< as the first media path naming it gives it ('/' between a ZIP's folders)
    QString memberKey;   ///< the member's name as its archive's back end compares names
    QString dir;         ///< `tempdir`, or a sub-folder of it of the copy's own; with a separator
    bool ownDir = false;
    ArchiveState archive; ///< the archive just before the member was extracted
    QString path() const { return dir + sjis::fileSystemName(member); }
};

/// The media of one launch taken out of their archives before the run (`stage`) and put back after it
/// (`writeBack`, `discard`).
///
/// A member is extracted to `tempdir` followed by its name, through the archive's back end (chosen once
/// by its content: a ZIP archive whatever its name, else the archive library), the reason of a ZIP
/// refusal (encryption, size, multi-part) put before the message. The usual place is claimed before the
/// extraction by creating its name exclusively, so two launchers staging one member at once never share
/// a copy. The object remembers where each medium was staged, so that:
/// - a medium whose copy would land on a path that an earlier medium of the launch already uses (two
///   archives holding one member name), or on a file already lying in `tempdir` (another launcher's
///   copy, a copy kept after a failed write-back), is extracted into a new sub-folder of `tempdir` of its
///   own, and written back and deleted from there;
/// - the same member of the same archive named twice shares one copy, which is put back once, after
///   the last of its media, and written back when any of them asked for it. Names are the same member
///   when the back end takes them so;
/// - a copy whose write-back fails is kept (with the emulator's changes in it), and its path is shown.
///   A write-back fails, without the back end being asked, when the archive is marked read-only (its
///   owner may not write it), is gone, or changed since the member was extracted (WriteBack.h).
///
/// Nothing is shown here: each operation returns the messages the user is to see, in order, and the
/// caller shows them. A path that no `stage` of this object staged is put back from `tempdir` + member,
/// so `writeBack` and `discard` also serve a copy made elsewhere.
class Staging
{
public:
    /// Runs one archive library command text; 0 is success.
    using Command = LibraryCommand;

    /// `tempdir` ends with a separator. Without `unlha`, commands go to the library with no window.
    explicit Staging(const QString &tempdir, Command unlha = {});

    /// What staging one media path came to.
    struct Staged
    {
        QString path;    ///< the plain path unchanged, the copy's path, or failureMarker()
        QString failure; ///< empty, or the message of a failed extraction
        bool failed() const { return !failure.isEmpty(); }
    };

    /// Stages a media path. After a failed extraction nothing of the failed member is left behind and the
    /// launch is to be abandoned; `failureMessage` replaces the message that says so (for a medium staged
    /// while the emulator runs), after the back end's reason as always.
    Staged stage(const QString &mediaPath, const QString &failureMessage = QString());

    /// After the run, for a disk or tape image: with `controlHeld`, only discards the copy; otherwise
    /// writes it back into its archive, then deletes it. A failed write-back keeps the copy. Returns the
    /// messages for the user.
    QStringList writeBack(const QString &mediaPath, bool controlHeld);

    /// After the run, for a ROM image (or a discarded disk): deletes the copy, never writing it back.
    /// Returns the messages for the user.
    QStringList discard(const QString &mediaPath);

    /// After the run, for a copy that does not hold the emulator's work (its pieces could not be joined
    /// back into it): neither written back nor deleted, whatever its other media ask, and no message.
    void keep(const QString &mediaPath);

    /// The launch was abandoned: deletes every copy extracted so far, writing none back. Returns the
    /// messages for the user.
    QStringList abandon();

    /// The copies staged and not put back yet.
    std::vector<StagedCopy> copies() const;

    static QString failureMarker();
    static QString extractCommand(const QString &archivePath, const QString &dir, const QString &member);
    static QString writeBackCommand(const QString &archivePath, const QString &dir, const QString &member);
    /// A member's name as the archive library compares names: ASCII letters in lower case.
    static QString memberKey(const QString &member);
    /// The archive's identity: its canonical path, or its absolute cleaned one when it does not exist.
    static QString keyOf(const QString &archivePath);

private:
    struct Entry
    {
        StagedCopy copy;
        std::shared_ptr<ArchiveBackend> backend; ///< chosen once, by the archive's content at staging
        int users = 0;                           ///< media staged onto this copy and not put back yet
        bool writeBack = false;
        bool kept = false;
        QStringList mediaPaths; ///< the media path texts staged onto this copy
    };

    enum class Release { Delete, WriteBack, Keep };

    QStringList release(const QString &mediaPath, Release how);
    QStringList finish(const StagedCopy &copy, const ArchiveBackend &backend, bool writeBack);
    bool claimUsualPlace(StagedCopy &copy, const ArchiveBackend &backend);
    bool removeCopy(const StagedCopy &copy);
    bool pathInUse(const QString &path) const;
    int find(const QString &archiveKey, const QString &member) const;
    int findStaged(const QString &mediaPath) const;

    QString m_tempdir;
    Command m_unlha;
    std::vector<Entry> m_entries;
    QStringList m_plainPaths; ///< absolute paths of the plain media of this launch
};

} // namespace archive
