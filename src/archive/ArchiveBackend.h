#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// One archive as the launcher uses it, whatever its format: its members listed, one member taken out
/// into a folder and written back from there, and the member's name as the format compares and shows
/// it. The format is chosen once, by the archive's content (backendFor); nobody above this asks which
/// one it is.
namespace archive {

/// Runs one archive library command text; 0 is success. Tests put their own in front of the library.
using LibraryCommand = std::function<int(const QString &command)>;

/// What an extraction or a write-back came to.
struct BackendResult
{
    bool ok = false;
    /// A reason the usual message does not explain (encryption, size, multi-part), put before it; often empty.
    QString reason;
    /// A failed extraction may have made the folders of the member's folder part (and left no file).
    bool madeFolders = false;
};

/// The members of an archive, for the member chooser.
struct BackendListing
{
    enum class State {
        Listed,      ///< `members` holds the file members in the archive's order
        NotOpened,   ///< the archive could not be read; nothing to show (`reason` may say why)
        Unavailable, ///< the lister itself is missing (its message was shown); the chooser keeps its list
    };
    State state = State::NotOpened;
    QStringList members;
    QString reason;
};

class ArchiveBackend
{
public:
    virtual ~ArchiveBackend() = default;

    const QString &archivePath() const { return m_archivePath; }

    /// The file members; `window` is the window the library's dialogs belong to (may be null).
    virtual BackendListing list(void *window) const = 0;

    /// Takes `member` out to `dir` (with its separator) + memberName(member). On failure no file of the
    /// member is left.
    virtual BackendResult extract(const QString &member, const QString &dir) const = 0;

    /// Replaces `member` in the archive with the file `dir` + memberName(member).
    virtual BackendResult writeBack(const QString &member, const QString &dir) const = 0;

    /// The member's name as the format compares names: two names with one key are one member.
    virtual QString memberKey(const QString &member) const = 0;

    /// The member's name as the format extracts and shows it (a ZIP's folders separated by '/').
    virtual QString memberName(const QString &member) const = 0;

    /// The format's own reason for not writing back into an archive without its owner's write permission,
    /// put before the usual message; empty where the format has none.
    virtual QString readOnlyReason() const { return QString(); }

protected:
    explicit ArchiveBackend(const QString &archivePath)
        : m_archivePath(archivePath)
    {
    }

private:
    QString m_archivePath;
};

/// The back end for the archive at `archivePath`, chosen by its content: a ZIP archive (whatever its
/// name) goes to the ZIP back end, every other file to the LZH archive library through `command`
/// (without one, the library with no window).
std::unique_ptr<ArchiveBackend> backendFor(const QString &archivePath, LibraryCommand command = {});

} // namespace archive
