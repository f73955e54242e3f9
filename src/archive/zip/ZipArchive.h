#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

/// ZIP archives as a second kind of archive beside LZH: listing the members, extracting one into a folder and
/// writing one back from a file. Every operation returns an Error value; none throws or shows anything.
///
/// Names. A member's name is shown and matched as the archive means it: UTF-8 when the entry says so (general
/// purpose flag bit 11, or Info-ZIP's Unicode path field); without the flag, UTF-8 when the bytes are valid
/// UTF-8 with a character beyond ASCII and are not valid Windows-31J (as archivers on Linux store them),
/// Windows-31J otherwise (what Japanese archivers wrote). The stored bytes never change. Folders are separated by '/',
/// also where the archive used '\'. A member name given by the caller is found by its exact text first, else by the
/// first name equal to it when ASCII letters ignore case. Names that could reach outside a folder (absolute, with a
/// drive letter, with a ".." component) and symbolic links are never listed nor extracted.
///
/// Reading. The archive is opened without waiting on it (a FIFO, a device or a folder is refused at once as
/// NotAFile) and read by our own parser before libzip decodes anything: the end record, found also with
/// bytes after it, the ZIP64 records, every central record and every local header, each member's data
/// inside the file before the central directory. Data descriptors and local headers that differ from the
/// central directory in what they repeat are accepted, as other archivers accept them.
///
/// Limits. Archives of 4 GB or more, multi-part (split or spanned) archives and encrypted members are
/// refused with an Error of their own; an archive whose records cannot be found or do not fit together is
/// refused as Damaged. Members of 4 GB or more are refused as BadData.
namespace archive::zip {

enum class Error {
    Ok,
    CannotOpen,        ///< the archive file does not exist or cannot be read
    NotAFile,          ///< a FIFO, a device or a folder bears the archive's name
    NotZip,            ///< the file is not a ZIP archive
    Damaged,           ///< no readable central directory, or one that disagrees with the local headers
    MultiPart,         ///< a split or spanned archive
    TooLarge,          ///< an archive of 4 GB or more
    NoSuchMember,      ///< no file member of that name (folders and unsafe names do not count)
    UnsafeName,        ///< the requested name itself could reach outside the folder
    Encrypted,         ///< the member is encrypted
    UnsupportedMethod, ///< a compression method the library cannot decode
    BadData,           ///< CRC mismatch, data shorter or longer than the member's stated size, 4 GB or more
    ReadOnly,          ///< the archive lacks its owner's write permission, or is not a regular file
    SourceUnreadable,  ///< the file to write back cannot be read, or is 4 GB or more
    WriteFailed,       ///< the folder or the new archive could not be written (a full disk, permissions)
    VerifyFailed,      ///< the new archive did not read back as written; the old one was kept
    Overlapping,       ///< members share bytes in the file: writing one back could change another
};

/// The text a caller shows for errors that the usual extraction and write-back messages do not explain
/// (encryption, size, multi-part, write protection), in Japanese; empty for every other value.
QString message(Error error);
/// A text for every failure, in Japanese: message(error) where it has one, else what went wrong (the archive
/// cannot be opened, is damaged, ...), for a caller that has no message of its own, such as the member list.
QString reason(Error error);

/// One entry of the central directory.
struct Entry
{
    QString name;       ///< as the archive means it, '/' between folders; a folder's name ends with '/'
    QByteArray rawName; ///< the name's bytes as stored (the UTF-8 form when a Unicode path field gave it)
    bool folder = false;
    bool encrypted = false;
    bool link = false; ///< a symbolic link (Unix attributes): never listed nor extracted
    uint64_t size = 0; ///< uncompressed size
    uint64_t compressedSize = 0;
    uint16_t method = 0; ///< 0 stored, 8 deflated, ...
    uint32_t crc = 0;
    uint64_t index = 0; ///< position in the central directory
};

/// True when the file's content begins as a ZIP archive does (a local header, the end record of an empty
/// archive, or the marker of a split archive), whatever its name.
bool isZip(const QString &path);

/// The archive's entries in central-directory order, files and folders, without the unsafe names.
Error list(const QString &archivePath, std::vector<Entry> &entries);

/// Extracts the file member `member` to dir + member (dir ends with a separator or is joined with one),
/// creating the folders of its folder part. Writes nothing outside dir and follows no symbolic link inside
/// it. The content goes to a temporary name, renamed into place once its size and CRC match; on any failure
/// nothing of the member is left (folders already created stay). The file gets the member's time. `progress`, when
/// given, hears the bytes written so far and the member's size as they go.
Error extract(const QString &archivePath, const QString &member, const QString &dir,
              const std::function<void(uint64_t written, uint64_t size)> &progress = {});

/// Moments of a write-back, reported to a Progress observer.
enum class WriteStage {
    Writing,  ///< bytes went to the new archive (reported as they go; bytesWritten counts them)
    Synced,   ///< the new archive is complete and flushed to the disk, beside the old one
    Verified, ///< it read back correctly
    Replaced, ///< it has taken the old one's name, and the folder is flushed
};
using Progress = std::function<void(WriteStage stage, uint64_t bytesWritten)>;

struct WriteBackResult
{
    Error error = Error::Ok;
    bool rewritten = false; ///< false when the content was unchanged (the archive was not touched) or on error
};

/// Replaces the content of the file member `member` with the file `file`.
///
/// An unchanged content writes nothing. An archive whose members share bytes is refused (Overlapping), with
/// nothing written. Otherwise a new archive is written beside the old one under a temporary name that holds
/// this process's id and start time: every byte outside the member copied as it is (the other members' local
/// headers, data and descriptors, ZIP64 records, whatever follows the end record), the member keeping its
/// name, comment and attributes, taking the time of the write-back, deflated at the best level (a stored
/// member stays stored) through a bounded buffer. It is flushed to the disk, read back (every byte outside
/// the member against the old archive, the layout, the member's content through libzip) and only then
/// renamed over the old archive, which stays as it was on any failure or when the process dies; a failed
/// write-back removes its file (a write past the file size limit fails rather than ending the process). The
/// new archive keeps the old one's permissions. A symbolic link is followed: the file it names is replaced.
WriteBackResult writeBack(const QString &archivePath, const QString &member, const QString &file,
                          const Progress &progress = {});

} // namespace archive::zip
