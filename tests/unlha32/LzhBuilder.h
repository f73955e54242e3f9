#pragma once

#include <QByteArray>
#include <QList>

/// Builds small LZH archives of stored (-lh0-) members (or data coded by the caller) at header level 0, 1 or 2, written
/// here byte by byte so that the tests do not depend on the library's own writer.
class LzhBuilder
{
public:
    explicit LzhBuilder(int level)
        : m_level(level)
    {
    }
    /// A member; a folder part in the name goes where the level keeps it ('\\' at level 0, ext 0x02 else).
    void add(const QByteArray &name, const QByteArray &content);
    /// A member of already coded data, with the method, original size and CRC its header states.
    void addCoded(const QByteArray &name, const QByteArray &method, const QByteArray &data, quint64 originalSize,
                  quint16 crc);
    /// The archive: every member, then the end mark.
    QByteArray archive() const { return m_bytes + QByteArray(1, '\0'); }

    static quint16 crc16(const QByteArray &data);

private:
    int m_level;
    QByteArray m_bytes;
};
