#pragma once

#include "launch/Staging.h"

class DiskPieces;

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace archive {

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
    QString file; ///< the journal file this was read from or written to; not part of the text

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

    QString path() const { return m_path; }

private:
    QString m_tempdir;
    QString m_path;
    Journal m_journal;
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

/// The journals in `tempdir` whose launcher is gone: each still names copies or pieces that no
/// write-back took care of. A journal of a launcher that is running (a second one) is not among them.
std::vector<Journal> pendingJournals(const QString &tempdir);

/// The CRC-16 of a file as LZH archives record it for a member; nothing when it cannot be read.
std::optional<quint16> fileCrc16(const QString &path);

} // namespace archive
