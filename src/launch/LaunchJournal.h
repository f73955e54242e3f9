#pragma once

#include "launch/Staging.h"

class DiskPieces;

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace archive {

/// Whether a journal's launcher, or the emulator it started, still runs: told by locks, not by process
/// ids, so that it holds in any PID namespace and while an emulator outlives its launcher.
///
/// A launcher holds two read locks (open file description locks) on the staging folder itself, at two
/// bytes of its own derived from its pid and start time: one on a descriptor every emulator it starts
/// inherits, one on a descriptor only the launcher has. Both are taken once and held for the launcher's
/// life. Whoever recovers a journal holds `flock` on the journal file meanwhile, so that two launchers
/// never recover one journal together.
namespace journallock {

enum class State {
    Free,          ///< launcher and emulator are gone
    LauncherAlive, ///< the launcher runs: its journal is its own
    EmulatorAlive, ///< the launcher is gone, an emulator it started still runs
};

/// Takes this launcher's locks in `tempdir` (once; later calls only return). The descriptor to be
/// inherited by the emulators, -1 when the locks could not be had.
int holdForThisLauncher(const QString &tempdir, qint64 pid, quint64 started);

/// The state of the locks of the launcher `pid` that started at `started`, for a journal in `tempdir`.
State stateOf(const QString &tempdir, qint64 pid, quint64 started);

} // namespace journallock

/// A hold on a journal file while it is being recovered: `flock` on it.
class JournalClaim
{
public:
    /// Nothing when someone else holds it, or the file is gone.
    static std::shared_ptr<JournalClaim> take(const QString &journalPath);
    ~JournalClaim();
    JournalClaim(const JournalClaim &) = delete;
    JournalClaim &operator=(const JournalClaim &) = delete;

private:
    JournalClaim() = default;
    int m_fd = -1;
};

/// One staged copy as the journal names it: where it came from, where it lies, and what the archive
/// was like when it was taken out.
struct JournalCopy
{
    StagedCopy copy;
    std::optional<quint16> crc; ///< the member's CRC-16 at extraction, when known

    QString path() const { return copy.path(); }
};

/// The pieces of one disk image split for fMSX-AT, as the journal names them.
struct JournalPieces
{
    QString image;          ///< the image the pieces join back into (a plain file or a staged copy)
    qint64 size = 0;        ///< the image's size at the split; the pieces hold exactly this many bytes
    QString folder;         ///< where the pieces lie
    bool ownFolder = false; ///< the folder was made for these pieces and goes with them
    QStringList pieces;     ///< absolute paths, in piece order

    /// The pieces that `split` made for `image` (split into `pieceDir`) and has not joined yet; nothing
    /// when it has none.
    static std::optional<JournalPieces> of(const DiskPieces &split, const QString &image, const QString &pieceDir);
};

/// What a launcher has out of place while its emulator runs: the staged copies and the disk pieces,
/// with the launcher process that owns them.
struct Journal
{
    qint64 pid = 0;
    quint64 started = 0; ///< the process's start time, to tell a reused pid from the launcher
    std::vector<JournalCopy> copies;
    std::vector<JournalPieces> pieces;
    QStringList media;                   ///< the plain images of the launch (absolute), which pieces may join back into
    QString file;                        ///< the journal file this was read from or written to; not part of the text
    std::shared_ptr<JournalClaim> claim; ///< held while this journal is being recovered; not part of the text

    bool isEmpty() const { return copies.empty() && pieces.empty(); }

    /// Whether `path` (a staged copy, a piece, or a folder made for either) is one of this journal's
    /// files, so that a new launch must not stage over it.
    bool owns(const QString &path) const;

    /// The journal as text: one item a line, keys in English, paths escaped so that every name comes
    /// back as it was. UTF-8, CR LF line ends.
    QByteArray toText() const;
    /// Reads a journal's text; nothing when it is not a complete journal.
    static std::optional<Journal> fromText(const QByteArray &text);
};

/// The journal of this launcher's launch in `tempdir` (with its separator). It is written before the
/// emulator starts and rewritten as the media go back, so that at every moment it names what is still
/// out of place; it is removed once nothing is.
class LaunchJournal
{
public:
    explicit LaunchJournal(const QString &tempdir);

    /// Writes the journal naming these copies and pieces: a new file, flushed to the disk, then renamed
    /// over the journal. With nothing to name, the journal is removed. False when it could not be
    /// written (the previous journal then stays as it was).
    bool record(const std::vector<JournalCopy> &copies, const std::vector<JournalPieces> &pieces);
    bool record(const std::vector<StagedCopy> &copies, const std::vector<JournalPieces> &pieces);

    /// Removes the journal: everything went back. True when no journal is left.
    bool remove();

    /// The plain images of the launch, named in the journal so that the pieces of one may be joined back.
    void setMedia(const QStringList &images) { m_journal.media = images; }

    QString path() const { return m_path; }
    /// The descriptor of the launcher's lock, for the emulator to inherit; -1 without a lock.
    int lockDescriptor() const { return m_lockDescriptor; }

private:
    QString m_tempdir;
    QString m_path;
    Journal m_journal;
    int m_lockDescriptor = -1;
};

/// The identity of a running process: its pid and its start time. Zero start time when the process
/// does not exist (or its start time cannot be read).
quint64 processStartTime(qint64 pid);
/// Whether the process `pid` that started at `started` is still running.
bool processRunning(qint64 pid, quint64 started);

/// The journal file name of the launcher process `pid` that started at `started`.
QString journalFileName(qint64 pid, quint64 started);

/// Writes `journal` to `path` the safe way: a new file beside it, flushed, renamed into place.
bool writeJournalFile(const QString &path, const Journal &journal);

/// A journal file that cannot be taken as it stands: cut short, not a journal, or naming a file outside
/// the staging folder. It is shown to the user and never acted on.
struct UnreadableJournal
{
    QString file;
    QString text;        ///< what could be read of it, for a person
    QStringList refused; ///< the paths it names outside of what a launch stages, when it was read
    std::shared_ptr<JournalClaim> claim;
};

/// The journals in `tempdir` as the next start finds them.
struct JournalScan
{
    std::vector<Journal> pending;              ///< launcher and emulator gone: to recover (claimed)
    std::vector<Journal> waiting;              ///< launcher gone, emulator still running
    std::vector<UnreadableJournal> unreadable; ///< to name to the user (claimed)
    bool empty() const { return pending.empty() && waiting.empty() && unreadable.empty(); }
};

/// Reads every journal in `tempdir`. A journal whose launcher runs, or that another launcher is
/// recovering, is left alone. An earlier version's launcher held no locks: its journal also counts as its
/// own while a process of its pid and start time runs.
JournalScan scanJournals(const QString &tempdir);

/// The journals in `tempdir` whose launcher is gone: each still names copies or pieces that no
/// write-back took care of. A journal of a launcher that is running (a second one) is not among them.
std::vector<Journal> pendingJournals(const QString &tempdir);

/// The paths `journal` names that a launch with the staging folder `tempdir` never stages: copies and
/// pieces (and their folders) outside `tempdir` or its own sub-folders, relative archive paths, images
/// that are neither a copy nor a plain medium of the launch. Empty when the journal may be acted on.
QStringList refusedPaths(const Journal &journal, const QString &tempdir);

/// The CRC-16 of a file as LZH archives record it for a member; nothing when it cannot be read.
std::optional<quint16> fileCrc16(const QString &path);

} // namespace archive
