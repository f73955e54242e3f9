/*
 * Keeps a text record of what a launch staged, so that a later launcher can find it when the first
 * one died. `LaunchJournal` collects copies and pieces, and `writeJournalFile` replaces the file
 * in one step with the text of `Journal::toText`. `scanJournals` reads such files back, asks the
 * folder locks whether the launcher or its emulators still live, checks the paths with
 * `refusedPaths` and claims what is left. The locks therefore have to be taken before a journal is
 * written, and a claim before a pending journal is handed out.
 */
#include "launch/LaunchJournal.h"

#include "platform/FileDescriptor.h"
#include "platform/PathIdentity.h"

#include "archive/StaleTemporaries.h"
#include "core/DiskSplit.h"
#include "launch/Staging.h"
#include "platform/FileDescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

// First line of each journal. `fromText` refuses a text that starts with anything else, so
// changing it makes journals already on disk unreadable.
const QByteArray magic = QByteArrayLiteral("pinorun-journal 1");
const QString filePrefix = QStringLiteral("pinorun-journal-");
const QString fileSuffix = QStringLiteral(".txt");
const QString newSuffix = QStringLiteral(".new");
const QString lockSuffix = QStringLiteral(".lock");

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    return platform::retryInterrupted([&] { return ::open(path.constData(), flags, mode); });
}

bool flockRetrying(int fd, int operation)
{
    return platform::retryInterrupted([&] { return ::flock(fd, operation); }) == 0;
}

// The two bytes of a launcher: 2n (inherited by its emulators) and 2n + 1 (its own), n from its pid and
// start time (FNV-1a), below 2^60 so that every offset fits.
qint64 lockSlot(qint64 pid, quint64 started)
{
    quint64 hash = 14695981039346656037ULL;
    // The dash keeps pairs apart that would otherwise give the same digits, such as 1 and 23
    // against 12 and 3.
    const QByteArray key = QByteArray::number(pid) + '-' + QByteArray::number(started);
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // Two launchers that hash alike would share their bytes; a dead one then merely looks alive
    // while the other runs. Slot 5 uses bytes 10 and 11.
    return static_cast<qint64>(hash & ((1ULL << 60) - 1));
}

struct flock byteAt(qint64 offset, short type)
{
    // Zeroed as a whole because the open-file-description lock commands require `l_pid` to be 0.
    struct flock range
    {
    };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = offset;
    range.l_len = 1;
    return range;
}

// Whether someone holds a lock on that byte of the folder open as `fd` (ourselves through another
// descriptor too). When it cannot be told, taken as held, so that nothing is touched.
bool byteHeld(int fd, qint64 offset)
{
    // Asks about a write lock, since that conflicts with the read locks launchers hold; a read
    // lock would find nothing in its way.
    struct flock range = byteAt(offset, F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &range) != 0)
        return true;
    return range.l_type != F_UNLCK;
}

int openFolder(const QString &folder)
{
    return openRetrying(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Compares device and inode, so a journal replaced by a rename is seen as another file although
// its path is the same. `lstat` keeps a link from passing as its target, and a path that is gone
// gives false.
bool sameFile(int fd, const QString &path)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A name as one line: the backslash, control characters and halves of a character (which UTF-8 cannot
// carry) become escapes, everything else stays as it is, so a person reads the name as it is.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (u < 0x20 || u == 0x7f) {
            // A newline becomes \x0a, so a name cannot break the layout of one value per line.
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses `escaped`. An unknown letter after the backslash, or a text cut off inside an escape,
// gives nullopt.
std::optional<QString> unescaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\')) {
            out += text.at(i);
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const QChar kind = text.at(++i);
        if (kind == QLatin1Char('\\')) {
            out += kind;
            continue;
        }
        const int digits = kind == QLatin1Char('x') ? 2 : kind == QLatin1Char('u') ? 4 : 0;
        // `i` is on the letter, so the last digit sits at `i + digits`. In \x0a that is 1 + 2 = 3,
        // within the length of 4.
        if (digits == 0 || i + digits >= text.size())
            return std::nullopt;
        bool ok = false;
        const uint code = text.mid(i + 1, digits).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += QChar(static_cast<char16_t>(code));
        i += digits;
    }
    return out;
}

// Only the value is escaped, so `key` must hold no blank: the reader ends the key at the first
// one.
void addLine(QByteArray &text, const char *key, const QString &value, bool indented = true)
{
    if (indented)
        text += "  ";
    text += key;
    text += ' ';
    text += escaped(value).toUtf8();
    text += "\r\n";
}

void addNumber(QByteArray &text, const char *key, qint64 value)
{
    addLine(text, key, QString::number(value));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Reads the lines of a journal one item at a time.
class Reader
{
public:
    // Accepts both line endings and drops empty lines, so a journal saved again by an editor still
    // reads.
    explicit Reader(const QByteArray &text)
    {
        for (QByteArray line : text.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                m_lines << line;
        }
    }

    bool atEnd() const { return m_next >= m_lines.size(); }
    QByteArray peekKey() const { return atEnd() ? QByteArray() : split(m_lines.at(m_next)).first; }

    /// The value of the next line when its key is `key`.
    std::optional<QString> take(const char *key)
    {
        if (atEnd())
            return std::nullopt;
        const auto [lineKey, value] = split(m_lines.at(m_next));
        // A different key leaves the position alone, so the caller can try another. Once the key
        // matches, the line is used up even when its value cannot be unescaped.
        if (lineKey != key)
            return std::nullopt;
        ++m_next;
        return unescaped(QString::fromUtf8(value));
    }

    std::optional<qint64> takeNumber(const char *key, int base = 10)
    {
        const auto value = take(key);
        if (!value)
            return std::nullopt;
        bool ok = false;
        const qint64 n = value->toLongLong(&ok, base);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }

    std::optional<bool> takeFlag(const char *key)
    {
        const auto value = take(key);
        if (!value || (*value != yesNo(true) && *value != yesNo(false)))
            return std::nullopt;
        return *value == yesNo(true);
    }

    // Compares the whole line without taking off an indent, so section words must stand at the
    // start of their line.
    bool takeBare(const char *key)
    {
        if (atEnd() || m_lines.at(m_next) != key)
            return false;
        ++m_next;
        return true;
    }

private:
    static std::pair<QByteArray, QByteArray> split(QByteArray line)
    {
        // Takes off the indent `addLine` writes. Only the first blank after it separates key and
        // value, so blanks inside a path stay in the value.
        if (line.startsWith("  "))
            line.remove(0, 2);
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            return {line, QByteArray()};
        return {line.left(blank), line.mid(blank + 1)};
    }

    QList<QByteArray> m_lines;
    qsizetype m_next = 0;
};

// Reads the lines in the order `toText` writes them. Each value is taken only if the one before it
// was found, so testing the last one, `exists`, covers the whole chain.
std::optional<JournalCopy> readCopy(Reader &in)
{
    JournalCopy item;
    StagedCopy &copy = item.copy;
    const auto archivePath = in.take("archive");
    const auto member = archivePath ? in.take("member") : std::nullopt;
    const auto dir = member ? in.take("dir") : std::nullopt;
    const auto ownDir = dir ? in.takeFlag("own-dir") : std::nullopt;
    const auto staged = ownDir ? in.take("staged") : std::nullopt;
    const auto exists = staged ? in.takeFlag("archive-exists") : std::nullopt;
    if (!exists)
        return std::nullopt;
    copy.archivePath = *archivePath;
    copy.archiveKey = platform::archiveKey(*archivePath);
    copy.member = *member;
    copy.memberKey = Staging::memberKey(*member);
    copy.dir = *dir;
    copy.ownDir = *ownDir;
    copy.archive.exists = *exists;
    if (*exists) {
        const auto size = in.takeNumber("archive-size");
        const auto modified = size ? in.takeNumber("archive-mtime-ns") : std::nullopt;
        if (!modified)
            return std::nullopt;
        copy.archive.size = *size;
        copy.archive.modified = *modified;
    }
    // Optional, as the CRC is left out when the copy could not be read. A value that does not fit
    // 16 bits refuses the journal.
    if (in.peekKey() == "member-crc") {
        const auto crc = in.takeNumber("member-crc", 16);
        if (!crc || *crc < 0 || *crc > 0xffff)
            return std::nullopt;
        item.crc = static_cast<quint16>(*crc);
    }
    // The staged path is there for a person; it must be the one the other lines give.
    if (*staged != copy.path())
        return std::nullopt;
    return item;
}

std::optional<JournalPieces> readPieces(Reader &in)
{
    JournalPieces item;
    const auto image = in.take("image");
    const auto size = image ? in.takeNumber("image-size") : std::nullopt;
    const auto folder = size ? in.take("folder") : std::nullopt;
    const auto ownFolder = folder ? in.takeFlag("own-folder") : std::nullopt;
    if (!ownFolder)
        return std::nullopt;
    item.image = *image;
    item.size = *size;
    item.folder = *folder;
    item.ownFolder = *ownFolder;
    while (in.peekKey() == "piece") {
        const auto piece = in.take("piece");
        if (!piece)
            return std::nullopt;
        item.pieces << *piece;
    }
    if (item.pieces.isEmpty())
        return std::nullopt;
    return item;
}

// Flushes the directory itself, since on Linux syncing a file does not by itself make its name in
// the folder durable.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool procAvailable()
{
    return QFileInfo::exists(QStringLiteral("/proc/self/stat"));
}

bool isUnder(const QString &path, const QString &folder)
{
    // The slash in the prefix test keeps /tmp/ab from counting as inside /tmp/a.
    const QString base = platform::cleanAbsolute(folder);
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

} // namespace

namespace journallock {

// Returns the descriptor holding byte 2n, or -1 if either lock fails; a failure is not remembered,
// so the next call tries again. The descriptor must not be closed by the caller, as later calls
// for the same folder return the same one.
int holdForThisLauncher(const QString &tempdir, qint64 pid, quint64 started)
{
    // Held for the launcher's life, whatever launch it is in: a journal naming what a launch kept stays
    // this launcher's until it ends.
    struct Held
    {
        QString folder;
        int shared = -1;
    };
    static std::vector<Held> held;
    const QString folder = platform::cleanAbsolute(tempdir);
    for (const Held &h : held) {
        if (h.folder == folder)
            return h.shared;
    }
    const qint64 slot = lockSlot(pid, started);
    // These locks belong to an open file description, not to a process. With two separate opens, a
    // child that inherits the first keeps byte 2n locked after the launcher's death without also
    // keeping 2n + 1.
    const int shared = openFolder(folder);
    const int own = openFolder(folder);
    // Read locks, because a folder can be opened only for reading and a write lock needs a
    // descriptor open for writing.
    struct flock inherited = byteAt(2 * slot, F_RDLCK);
    struct flock launcher = byteAt(2 * slot + 1, F_RDLCK);
    if (shared < 0 || own < 0 || ::fcntl(shared, F_OFD_SETLK, &inherited) != 0 ||
        ::fcntl(own, F_OFD_SETLK, &launcher) != 0) {
        if (shared >= 0)
            ::close(shared);
        if (own >= 0)
            ::close(own);
        return -1;
    }
    // `own` is not stored, yet it stays open: closing it would release the launcher's byte.
    held.push_back(Held{folder, shared});
    return shared;
}

// Looks through a descriptor of its own, so the locks of this very launcher show up as well. A
// folder that cannot be opened counts as having a living launcher, so its journals are left alone.
State stateOf(const QString &tempdir, qint64 pid, quint64 started)
{
    const int fd = openFolder(platform::cleanAbsolute(tempdir));
    if (fd < 0)
        return State::LauncherAlive;
    const qint64 slot = lockSlot(pid, started);
    State state = State::Free;
    // The launcher's byte goes first, as both are held while it runs. Only when it is free does
    // the other byte mean that an emulator outlived the launcher.
    if (byteHeld(fd, 2 * slot + 1))
        state = State::LauncherAlive;
    else if (byteHeld(fd, 2 * slot))
        state = State::EmulatorAlive;
    ::close(fd);
    return state;
}

} // namespace journallock

std::shared_ptr<JournalClaim> JournalClaim::take(const QString &journalPath)
{
    // Claims keep other launchers out; within this one, a journal claimed already is shared.
    static std::vector<std::pair<QString, std::weak_ptr<JournalClaim>>> claimed;
    std::erase_if(claimed, [](const auto &entry) { return entry.second.expired(); });
    const QString key = platform::cleanAbsolute(journalPath);
    for (const auto &[path, held] : claimed) {
        if (path != key)
            continue;
        std::shared_ptr<JournalClaim> claim = held.lock();
        // The path may name a new file since the claim was taken. A lock on the replaced file does
        // not cover the new one, so a fresh claim is then tried.
        if (claim && sameFile(claim->m_fd, journalPath))
            return claim;
    }
    std::shared_ptr<JournalClaim> claim(new JournalClaim);
    claim->m_fd = openRetrying(QFile::encodeName(journalPath), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // The identity is checked after locking, because the file can be replaced or removed between
    // open and lock. On failure the destructor closes the descriptor, which also drops a lock
    // already obtained.
    if (claim->m_fd < 0 || !flockRetrying(claim->m_fd, LOCK_EX | LOCK_NB) || !sameFile(claim->m_fd, journalPath))
        return nullptr;
    claimed.emplace_back(key, claim);
    return claim;
}

JournalClaim::~JournalClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Gives nullopt when there are no pieces. The folder is that of the first piece, so the others
// have to lie there too; `refusedPaths` checks this when the journal is read back.
std::optional<JournalPieces> JournalPieces::of(const DiskPieces &split, const QString &image, const QString &pieceDir)
{
    JournalPieces item;
    item.pieces = split.piecePaths(image);
    if (item.pieces.isEmpty())
        return std::nullopt;
    item.image = platform::cleanAbsolute(image);
    item.size = QFileInfo(image).size();
    item.folder = QFileInfo(item.pieces.first()).absolutePath();
    // Pieces that would have taken another file's name went to a folder made for them.
    item.ownFolder = platform::cleanAbsolute(item.folder) != QDir(pieceDir).canonicalPath() &&
                     platform::cleanAbsolute(item.folder) != platform::cleanAbsolute(pieceDir);
    return item;
}

// True for a copy, a piece, or whatever lies in a folder made for one of them. In the shared
// staging folder only the listed files count, as others there may belong to another launch.
bool Journal::owns(const QString &path) const
{
    const QString key = platform::cleanAbsolute(path);
    for (const JournalCopy &item : copies) {
        if (platform::cleanAbsolute(item.path()) == key || (item.copy.ownDir && isUnder(key, item.copy.dir)))
            return true;
    }
    for (const JournalPieces &item : pieces) {
        if (item.ownFolder && isUnder(key, item.folder))
            return true;
        for (const QString &piece : item.pieces) {
            if (platform::cleanAbsolute(piece) == key)
                return true;
        }
    }
    return false;
}

// Writes the fixed order `fromText` expects, so a line added or moved here has to change there
// too. The closing end line shows that the text is complete.
QByteArray Journal::toText() const
{
    QByteArray text = magic + "\r\n";
    addLine(text, "pid", QString::number(pid), false);
    addLine(text, "started", QString::number(started), false);
    for (const QString &image : media)
        addLine(text, "medium", image, false);
    for (const JournalCopy &item : copies) {
        const StagedCopy &copy = item.copy;
        text += "copy\r\n";
        // Absolute and canonical: a launcher started in another folder finds the archive all the same.
        addLine(text, "archive", platform::archiveKey(copy.archivePath));
        addLine(text, "member", copy.member);
        addLine(text, "dir", copy.dir);
        addLine(text, "own-dir", yesNo(copy.ownDir));
        addLine(text, "staged", copy.path());
        addLine(text, "archive-exists", yesNo(copy.archive.exists));
        if (copy.archive.exists) {
            addNumber(text, "archive-size", copy.archive.size);
            addNumber(text, "archive-mtime-ns", copy.archive.modified);
        }
        if (item.crc)
            addLine(text, "member-crc", QStringLiteral("%1").arg(*item.crc, 4, 16, QLatin1Char('0')));
    }
    for (const JournalPieces &item : pieces) {
        text += "pieces\r\n";
        addLine(text, "image", item.image);
        addNumber(text, "image-size", item.size);
        addLine(text, "folder", item.folder);
        addLine(text, "own-folder", yesNo(item.ownFolder));
        for (const QString &piece : item.pieces)
            addLine(text, "piece", piece);
    }
    text += "end\r\n";
    return text;
}

// Refuses the journal as a whole at the first line out of place; a partial result is not returned.
std::optional<Journal> Journal::fromText(const QByteArray &text)
{
    Reader in(text);
    if (!in.takeBare(magic.constData()))
        return std::nullopt;
    Journal journal;
    const auto pid = in.takeNumber("pid");
    const auto started = pid ? in.takeNumber("started") : std::nullopt;
    // A start time of 0 is accepted, being what is recorded when it could not be read.
    if (!started || *pid <= 0 || *started < 0)
        return std::nullopt;
    journal.pid = *pid;
    journal.started = static_cast<quint64>(*started);
    while (in.peekKey() == "medium") {
        const auto image = in.take("medium");
        if (!image)
            return std::nullopt;
        journal.media << *image;
    }
    // Copies and pieces may come in any order, but end must be the last line, so a journal cut
    // short and one with lines after the end both fail.
    for (;;) {
        if (in.takeBare("copy")) {
            auto copy = readCopy(in);
            if (!copy)
                return std::nullopt;
            journal.copies.push_back(std::move(*copy));
        } else if (in.takeBare("pieces")) {
            auto pieces = readPieces(in);
            if (!pieces)
                return std::nullopt;
            journal.pieces.push_back(std::move(*pieces));
        } else if (in.takeBare("end") && in.atEnd()) {
            return journal;
        } else {
            return std::nullopt;
        }
    }
}

// Gives 0 for a process that is gone or a line that cannot be parsed. Pids are reused, so only pid
// and start time together tell one launcher from another.
quint64 processStartTime(qint64 pid)
{
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so fields are counted
    // from the last ')'. The start time is field 22 of the line, the 20th after the name.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20)
        return 0;
    bool ok = false;
    // The list starts at field 3, the state, so field 22 is at index 22 - 3 = 19.
    const quint64 started = fields.at(19).toULongLong(&ok);
    return ok ? started : 0;
}

bool processRunning(qint64 pid, quint64 started)
{
    if (pid <= 0)
        return false;
    if (procAvailable())
        return processStartTime(pid) == started && started != 0;
    // Without /proc the start time is unknown (recorded as 0): a process of that pid counts as the launcher.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Pid 4321 with start time 98765 gives pinorun-journal-4321-98765.txt. `launcherOfName` takes the
// name apart again, so both must change together.
QString journalFileName(qint64 pid, quint64 started)
{
    return filePrefix + QString::number(pid) + QLatin1Char('-') + QString::number(started) + fileSuffix;
}

// Writes beside the target and renames over it, so a reader finds either the old journal or the
// whole new one. On failure the temporary file is removed and the old journal stays.
bool writeJournalFile(const QString &path, const Journal &journal)
{
    const QString temporary = path + newSuffix;
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text = journal.toText();
    // Synced before the rename; otherwise a crash could leave the journal's name on a file whose
    // contents had not reached the disk.
    const bool written = out.write(text) == text.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    std::error_code error;
    if (written && out.error() == QFileDevice::NoError)
        std::filesystem::rename(QFileInfo(temporary).filesystemAbsoluteFilePath(),
                                QFileInfo(path).filesystemAbsoluteFilePath(), error);
    if (!written || error) {
        QFile::remove(temporary);
        return false;
    }
    // The result is ignored, because the new journal is already in place by then.
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

LaunchJournal::LaunchJournal(const QString &tempdir)
    : m_tempdir(tempdir)
{
    m_journal.pid = QCoreApplication::applicationPid();
    m_journal.started = processStartTime(m_journal.pid);
    // The name is appended as it is, so `tempdir` has to end in a slash.
    m_path = tempdir + journalFileName(m_journal.pid, m_journal.started);
    m_journal.file = m_path;
    // From the first moment of the launch: a journal is never seen without its launcher's locks.
    m_lockDescriptor = journallock::holdForThisLauncher(tempdir, m_journal.pid, m_journal.started);
}

// Replaces the earlier lists rather than adding to them, so callers pass all that is still staged.
// When nothing is left, the journal file goes.
bool LaunchJournal::record(const std::vector<JournalCopy> &copies, const std::vector<JournalPieces> &pieces)
{
    if (copies.empty() && pieces.empty())
        return remove();
    m_journal.copies = copies;
    m_journal.pieces = pieces;
    // The images the pieces go back into are the launch's own.
    for (const JournalPieces &item : pieces) {
        const bool isCopy = std::any_of(copies.cbegin(), copies.cend(), [&](const JournalCopy &copy) {
            return platform::cleanAbsolute(copy.path()) == item.image;
        });
        // `refusedPaths` accepts an image only if it is a medium or a copy of the same journal, so
        // an image that is no copy has to be listed here.
        if (!isCopy && !m_journal.media.contains(item.image))
            m_journal.media << item.image;
    }
    return writeJournalFile(m_path, m_journal);
}

bool LaunchJournal::record(const std::vector<StagedCopy> &copies, const std::vector<JournalPieces> &pieces)
{
    std::vector<JournalCopy> items;
    for (const StagedCopy &copy : copies) {
        // A copy named again keeps the CRC taken when it was first named.
        std::optional<quint16> crc;
        // This lookup has to come before the other overload replaces `m_journal.copies`. A CRC
        // taken now would describe the copy with whatever was written to it since.
        for (const JournalCopy &known : m_journal.copies) {
            if (known.path() == copy.path())
                crc = known.crc;
        }
        items.push_back(JournalCopy{copy, crc ? crc : fileCrc16(copy.path())});
    }
    return record(items, pieces);
}

// A journal that was not there counts as removed; false means the file still exists. The media
// stay in memory, so a later `record` writes them again.
bool LaunchJournal::remove()
{
    m_journal.copies.clear();
    m_journal.pieces.clear();
    QFile::remove(m_path + newSuffix);
    if (!QFile::remove(m_path) && QFileInfo::exists(m_path))
        return false;
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

namespace {

// What can be read of a file for a person: its first lines, with bytes that are no text shown as escapes.
QString readableText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("（読み込めません）");
    // Limited to 1200 bytes and, further down, to 16 lines, with an ellipsis marking what was cut.
    const QByteArray bytes = file.read(1200);
    QString text = QString::fromUtf8(bytes);
    QString out;
    for (const QChar c : std::as_const(text)) {
        if (c == QChar(0xfffd) || (c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x7f)
            out += QLatin1Char('?');
        else
            out += c;
    }
    QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.size() > 16)
        lines = lines.mid(0, 16) << QStringLiteral("…");
    if (file.size() > bytes.size() && lines.last() != QStringLiteral("…"))
        lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

bool underFolder(const QString &path, const QString &folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// A folder a launch stages into: the staging folder itself, or a real folder directly inside it.
bool stagingFolder(const QString &folder, const QString &base)
{
    const QString clean = platform::cleanAbsolute(folder);
    if (clean == base)
        return true;
    const QFileInfo info(clean);
    // Exactly one level down: with the base /tmp/s, /tmp/s/a passes and /tmp/s/a/b does not.
    // Folders whose name starts with a dot are refused.
    return info.absolutePath() == base && !info.isSymLink() && !info.fileName().startsWith(QLatin1Char('.'));
}

// A file a launch stages: inside `folder` (no part leading out), its folders real ones inside the
// staging folder, the file itself no link.
bool stagedFile(const QString &path, const QString &base)
{
    const QString clean = QDir::cleanPath(path);
    // Only a trailing slash may differ from the cleaned form, so an absolute path with a .. or a
    // doubled slash in it is refused.
    if (clean != path && clean + QLatin1Char('/') != path)
        return false;
    if (!underFolder(clean, base) || QFileInfo(clean).isSymLink())
        return false;
    const QString parent = QFileInfo(clean).absolutePath();
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    // An empty canonical path means that the folder does not exist, which is accepted. One that
    // differs shows a link on the way.
    return canonicalParent.isEmpty() || canonicalParent == parent;
}

} // namespace

// Lists the paths that keep a journal from being used, each once; empty means that none was
// refused. The answer depends on the links and folders present at the moment, not on the journal
// alone.
QStringList refusedPaths(const Journal &journal, const QString &tempdir)
{
    QString base = QFileInfo(tempdir).canonicalFilePath();
    if (base.isEmpty())
        base = platform::cleanAbsolute(tempdir);
    QStringList refused;
    QStringList copies;
    for (const JournalCopy &item : journal.copies) {
        const StagedCopy &copy = item.copy;
        if (QDir::isRelativePath(copy.archivePath))
            refused << copy.archivePath;
        // The recorded flag must match the folder: a journal calling the staging folder itself its
        // own would make `owns` claim everything in it.
        const bool ownFolder = platform::cleanAbsolute(copy.dir) != base;
        if (!copy.dir.endsWith(QLatin1Char('/')) || !stagingFolder(copy.dir, base) || ownFolder != copy.ownDir ||
            copy.member.isEmpty() || QDir::isAbsolutePath(copy.member) ||
            copy.member.split(QLatin1Char('/')).contains(QStringLiteral("..")) ||
            !stagedFile(QDir::cleanPath(copy.path()), base) ||
            !underFolder(QDir::cleanPath(copy.path()), platform::cleanAbsolute(copy.dir)))
            refused << copy.path();
        // Collected before the pieces are looked at, as their images may be copies from this
        // journal.
        copies << platform::cleanAbsolute(copy.path());
    }
    for (const JournalPieces &item : journal.pieces) {
        const QString folder = platform::cleanAbsolute(item.folder);
        const bool ownFolder = folder != base;
        if (!stagingFolder(item.folder, base) || ownFolder != item.ownFolder)
            refused << item.folder;
        for (const QString &piece : item.pieces) {
            if (QFileInfo(piece).absolutePath() != folder || !stagedFile(piece, base))
                refused << piece;
        }
        const QString image = platform::cleanAbsolute(item.image);
        // Pieces go back into their image, so it must be a file that the same journal names as a
        // medium or a copy.
        const bool launchImage = copies.contains(image) ||
                                 std::any_of(journal.media.cbegin(), journal.media.cend(),
                                             [&](const QString &m) { return platform::cleanAbsolute(m) == image; });
        if (QDir::isRelativePath(item.image) || !launchImage || QFileInfo(item.image).isSymLink())
            refused << item.image;
    }
    refused.removeDuplicates();
    return refused;
}

namespace {

// The pid and start time a journal's file name gives, for a file that cannot be read.
std::optional<std::pair<qint64, quint64>> launcherOfName(const QString &name)
{
    if (!name.startsWith(filePrefix) || !name.endsWith(fileSuffix))
        return std::nullopt;
    const QStringList parts = name.mid(filePrefix.size()).chopped(fileSuffix.size()).split(QLatin1Char('-'));
    bool pidOk = false;
    bool startOk = false;
    // `value` gives an empty string for a missing part, so a name without the second dash fails
    // the number test instead of reading past the list.
    const qint64 pid = parts.value(0).toLongLong(&pidOk);
    const quint64 started = parts.value(1).toULongLong(&startOk);
    if (parts.size() != 2 || !pidOk || !startOk)
        return std::nullopt;
    return std::make_pair(pid, started);
}

journallock::State launcherState(const QString &tempdir, qint64 pid, quint64 started)
{
    const journallock::State state = journallock::stateOf(tempdir, pid, started);
    // An earlier version held no locks: its launcher is known by its process.
    if (state == journallock::State::Free && processRunning(pid, started))
        return journallock::State::LauncherAlive;
    return state;
}

} // namespace

// Sorts the journals into pending (launcher and emulators gone, claimed), waiting (an emulator
// still runs) and unreadable (claimed, but not parsed or with refused paths). Those of a living
// launcher and those claimed by another one are left out.
JournalScan scanJournals(const QString &tempdir)
{
    JournalScan scan;
    const QDir dir(tempdir);
    const QStringList names = dir.entryList({filePrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (name.endsWith(newSuffix)) {
            // Half a journal of a launcher that died while writing it: the journal it was to replace is
            // still in place.
            const auto launcher = launcherOfName(name.chopped(newSuffix.size()));
            // Left alone while its launcher lives, as that one may be about to rename it.
            if (launcher && launcherState(tempdir, launcher->first, launcher->second) == journallock::State::Free)
                QFile::remove(path);
            continue;
        }
        if (!name.endsWith(fileSuffix))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // gone meanwhile (its launcher finished)
        // Reads at most 16 MiB; a longer journal loses its end line and so does not parse.
        std::optional<Journal> journal = Journal::fromText(file.read(1 << 24));
        // What killed launchers' write-backs and extractions left beside the archives and copies it names.
        if (journal) {
            for (const JournalCopy &item : journal->copies) {
                archive::removeStaleTemporaries(QFileInfo(item.copy.archivePath).absolutePath());
                archive::removeStaleTemporaries(item.copy.dir);
            }
        }
        // The contents win over the file name, which serves only when they cannot be parsed. If
        // neither names a launcher, the file counts as free and can be reported as unreadable.
        const auto launcher =
            journal ? std::optional(std::make_pair(journal->pid, journal->started)) : launcherOfName(name);
        const journallock::State state =
            launcher ? launcherState(tempdir, launcher->first, launcher->second) : journallock::State::Free;
        if (state == journallock::State::LauncherAlive)
            continue;
        const QStringList refused = journal ? refusedPaths(*journal, tempdir) : QStringList();
        const bool readable = journal && refused.isEmpty();
        if (state == journallock::State::EmulatorAlive) {
            // Named once the emulator is gone.
            if (readable) {
                journal->file = path;
                scan.waiting.push_back(std::move(*journal));
            }
            continue;
        }
        // Another launcher is recovering it.
        std::shared_ptr<JournalClaim> claim = JournalClaim::take(path);
        if (!claim)
            continue;
        if (!readable) {
            // The claim travels with the result and lasts as long as someone keeps it, so another
            // launcher's scan passes this journal over meanwhile.
            scan.unreadable.push_back(UnreadableJournal{path, readableText(path), refused, claim});
            continue;
        }
        // Read again under the claim: another recovery may have rewritten it just before.
        QFile again(path);
        std::optional<Journal> now =
            again.open(QIODevice::ReadOnly) ? Journal::fromText(again.read(1 << 24)) : std::nullopt;
        // A journal that has gone or become unusable since the first reading is passed over in
        // this scan.
        if (!now || !refusedPaths(*now, tempdir).isEmpty())
            continue;
        now->file = path;
        now->claim = claim;
        scan.pending.push_back(std::move(*now));
    }
    return scan;
}

// The waiting and unreadable journals are dropped, and with them the scan's hold on the claims of
// the latter.
std::vector<Journal> pendingJournals(const QString &tempdir)
{
    return scanJournals(tempdir).pending;
}

// Gives nullopt if the file cannot be opened or a read fails, while an empty file gives 0.
std::optional<quint16> fileCrc16(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    quint16 crc = 0;
    QByteArray block;
    while (!(block = file.read(1 << 16)).isEmpty()) {
        for (const char byte : std::as_const(block)) {
            crc ^= static_cast<unsigned char>(byte);
            // Eight steps take in one byte, lowest bit first. For a file with the single byte
            // 0x01, the value is 0xa001 after the first step and 0xc0c1 after the last.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xa001) : static_cast<quint16>(crc >> 1);
        }
    }
    // An empty block ends the loop both at the end of the file and on a read error, so this test
    // keeps the CRC of a partly read file from being returned.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return crc;
}

} // namespace archive
