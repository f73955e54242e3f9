/*
 * Calls the archive library through function pointers that are null until load resolves them, so
 * load has to come first. Listing walks the archive from open to close and decodes the raw records
 * itself, while extracting and updating are put together as command texts and go through run.
 */
#include "UnlhaLibrary.h"

#include <QFile>

namespace {
// Reads little-endian by starting at the highest byte: the bytes 34 12 give 0x1234.
quint64 le(const unsigned char *p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Nothing is escaped, so the text must not contain a double quote itself.
QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}
} // namespace

bool UnlhaLibrary::load()
{
    if (!m_library.load(QStringLiteral("UNLHA32.DLL")))
        return false;
    unlha = reinterpret_cast<UnlhaFn>(m_library.resolve("Unlha"));
    open = reinterpret_cast<OpenFn>(m_library.resolve("UnlhaOpenArchive"));
    findFirst = reinterpret_cast<FindFirstFn>(m_library.resolve("UnlhaFindFirst"));
    findNext = reinterpret_cast<FindNextFn>(m_library.resolve("UnlhaFindNext"));
    close = reinterpret_cast<CloseFn>(m_library.resolve("UnlhaCloseArchive"));
    return unlha && open && findFirst && findNext && close;
}

QList<UnlhaLibrary::Member> UnlhaLibrary::list(const QByteArray &archive, bool *ok) const
{
    QList<Member> members;
    void *handle = open(nullptr, archive.constData(), 0);
    if (ok)
        *ok = handle != nullptr;
    if (!handle)
        return members;
    unsigned char record[558];
    // A result of 0 means that record was filled; any other value ends the walk.
    for (int r = findFirst(handle, "*.*", record); r == 0; r = findNext(handle, record)) {
        Member m;
        m.name = QByteArray(reinterpret_cast<const char *>(record + 26));
        m.method = QByteArray(reinterpret_cast<const char *>(record + 20));
        m.originalSize = le(record + 539, 8);
        m.offset = le(record + 547, 8);
        // The header size is the 2 bytes at 18, the compressed size the 4 bytes at 4: offset 100,
        // a header of 40 and 60 bytes of data give 200.
        m.recordEnd = m.offset + le(record + 18, 2) + le(record + 4, 4);
        members.append(m);
    }
    close(handle);
    return members;
}

int UnlhaLibrary::run(const QByteArray &command) const
{
    return unlha(nullptr, command.constData(), nullptr, 0);
}

int UnlhaLibrary::extract(const QString &archive, const QString &dir, const QByteArray &member) const
{
    return run("e " + quoted(QFile::encodeName(archive)) + ' ' + quoted(QFile::encodeName(dir)) + ' ' + quoted(member));
}

int UnlhaLibrary::update(const QString &archive, const QString &dir, const QByteArray &member) const
{
    return run("f " + quoted(QFile::encodeName(archive)) + ' ' + quoted(QFile::encodeName(dir)) + ' ' + quoted(member) +
               " -c1");
}
