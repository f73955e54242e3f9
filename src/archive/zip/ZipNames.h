#pragma once

#include <QByteArray>
#include <QString>

namespace archive::zip {

/// How ZIP member names become texts, which of them are safe below a folder, and how a requested name
/// finds its member.
class ZipNames
{
public:
    /// The name as the archive means it. `raw` is the stored name; `strict` is what the ZIP library makes of
    /// it when it follows the format strictly: the raw bytes themselves for ASCII and for names known to be
    /// UTF-8, a CP437 reading otherwise. A name not known as UTF-8 is Windows-31J, unless its bytes are not
    /// valid Windows-31J but are valid UTF-8 (and so not ASCII): then UTF-8. '\' becomes '/'.
    static QString decode(const QByteArray &raw, const QByteArray &strict);
    /// '\' as '/': the media path may use either between folders.
    static QString normalized(const QString &name);
    /// False for a name that could reach outside a folder: empty, absolute, with a drive letter, with a ".."
    /// component, holding a NUL character.
    static bool isSafe(const QString &name);
    /// A safe name that names a file, not a folder (no final '/').
    static bool isFileName(const QString &name);
    /// The name's components, without empty and "." ones.
    static QStringList components(const QString &name);
    /// Equal when ASCII letters ignore case; every other character must be the same.
    static bool equalIgnoringAsciiCase(const QString &a, const QString &b);
};

} // namespace archive::zip
