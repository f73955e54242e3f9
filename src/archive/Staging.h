#pragma once

#include "core/Sjis.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace archive {

/// The media of one launch taken out of their archives before the run and put back after it: the
/// work of `melt`, `comp` and `dele`.
///
/// A member is extracted to `tempdir` followed by its name. The object remembers where each medium
/// was staged, so that:
/// - a medium whose copy would land on a path that an earlier medium of the launch already uses (two
///   archives holding one member name), or on a file already lying in `tempdir`, is extracted into a
///   sub-folder of `tempdir` of its own, and written back and deleted from there;
/// - the same member of the same archive named twice shares one copy, which is put back once, after
///   the last of its media, and written back when any of them asked for it;
/// - a copy whose write-back fails is kept (with the emulator's changes in it), and its path is shown.
///
/// Messages go to plain message boxes. A path that no `melt` of this object staged is put back from
/// `tempdir` + member, so `comp` and `dele` also serve a copy made elsewhere.
class Staging
{
public:
    /// Runs one archive library command text; 0 is success.
    using Command = std::function<int(const QString &command)>;

    /// `tempdir` ends with a separator. Without `unlha`, commands go to the library with no window.
    explicit Staging(const QString &tempdir, Command unlha = {});

    /// The staged path of a media path: the plain path unchanged, the copy's path, or "<>" after a
    /// failed extraction (with its message shown, and nothing of the failed member left behind).
    QString melt(const QString &mediaPath);

    /// After the run, for a disk or tape image: with Control held, only deletes the copy; otherwise
    /// writes it back into its archive, then deletes it. A failed write-back keeps the copy.
    void comp(const QString &mediaPath);

    /// After the run, for a ROM image (or a discarded disk): deletes the copy, never writing it back.
    void dele(const QString &mediaPath);

    /// The launch was abandoned: deletes every copy extracted so far, writing none back.
    void abandon();

    static QString failureMarker();
    static QString extractCommand(const QString &archivePath, const QString &dir, const QString &member);
    static QString writeBackCommand(const QString &archivePath, const QString &dir, const QString &member);

private:
    struct Copy
    {
        QString archiveKey;   ///< the archive's absolute, cleaned path
        QString archivePath;  ///< as the media path gives it
        QString member;
        QString dir;          ///< `tempdir`, or a sub-folder of it of the copy's own; with a separator
        bool ownDir = false;
        int users = 0;        ///< media staged onto this copy and not put back yet
        bool writeBack = false;
        QString path() const { return dir + sjis::fileSystemName(member); }
    };

    enum class Release { Delete, WriteBack };

    void release(const QString &mediaPath, Release how);
    void finish(const Copy &copy, bool writeBack);
    bool removeCopy(const Copy &copy);
    bool pathInUse(const QString &path) const;
    int find(const QString &archiveKey, const QString &member) const;
    static QString keyOf(const QString &archivePath);

    QString m_tempdir;
    Command m_unlha;
    std::vector<Copy> m_copies;
    QStringList m_plainPaths; ///< absolute paths of the plain media of this launch
};

} // namespace archive
