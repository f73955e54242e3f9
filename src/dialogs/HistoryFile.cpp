/*
 * Turns a history file into a list of entries and back: read splits the raw bytes at LF before
 * decoding each line, and write sends the bytes from encode through a QSaveFile, so the old file
 * stays until commit succeeds.
 */
#include "HistoryFile.h"

#include "core/Sjis.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace history {

QStringList read(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {QString()};
    const QByteArray bytes = file.readAll();
    QStringList entries;
    qsizetype start = 0;
    do {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        // The CR is cut only when an LF follows it: "a\r\nb\r" gives "a" and "b\r". "a\r\n" gives
        // just "a", since start then equals the size and the loop ends.
        if (end > start && bytes.at(end - 1) == '\r' && end < bytes.size())
            --end;
        entries << sjis::decode(bytes.mid(start, end - start));
        start = next;
    } while (start < bytes.size());
    return entries;
}

QByteArray encode(const QStringList &entries)
{
    QByteArray bytes;
    for (const QString &entry : entries)
        bytes += sjis::encode(entry) + "\r\n";
    return bytes;
}

bool write(const QString &fileName, const QStringList &entries)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encode(entries);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace history
