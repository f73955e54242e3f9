/*
 * Assembles each member's header field by field and appends it, then the member's data, to the
 * archive bytes in the order of the calls. Both branches build the chain of extended headers
 * first, because its length or first link goes into the fixed part. Sizes and checksums are filled
 * in last, once the bytes they cover are in place.
 */
#include "LzhBuilder.h"

namespace {
void putLe(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(v >> (8 * i)));
}

void setLe(QByteArray &out, qsizetype at, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char(v >> (8 * i));
}

// An extended header with 2-byte sizes: type, data, and the size of the next (patched by the caller).
QByteArray ext(char type, const QByteArray &data)
{
    QByteArray e;
    e.append(type);
    e.append(data);
    putLe(e, 0, 2);
    return e;
}

// Each header ends with the size of the next, the last one with 0, and firstSize receives the size
// of the first for the base header. With headers of 5 and 4 bytes, firstSize holds 5, the first
// ends in 4 and the second in 0.
QByteArray chain(QList<QByteArray> exts, QByteArray &firstSize)
{
    firstSize.clear();
    putLe(firstSize, exts.isEmpty() ? 0 : quint64(exts.first().size()), 2);
    QByteArray out;
    for (qsizetype i = 0; i < exts.size(); ++i) {
        const quint64 next = i + 1 < exts.size() ? quint64(exts[i + 1].size()) : 0;
        setLe(exts[i], exts[i].size() - 2, next, 2);
        out.append(exts[i]);
    }
    return out;
}

constexpr quint32 kDosTime = (40u << 25) | (1u << 21) | (2u << 16) | (12u << 11); // 2020-01-02 12:00
constexpr quint32 kUnixTime = 1577966400u;
} // namespace

quint16 LzhBuilder::crc16(const QByteArray &data)
{
    quint16 crc = 0;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

void LzhBuilder::add(const QByteArray &name, const QByteArray &content)
{
    addCoded(name, "-lh0-", content, quint64(content.size()), crc16(content));
}

void LzhBuilder::addCoded(const QByteArray &name, const QByteArray &method, const QByteArray &content,
                          quint64 originalSize, quint16 crc)
{
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray() : name.left(slash + 1);
    const QByteArray file = name.mid(slash + 1);
    QByteArray h;
    if (m_level <= 1) {
        const QByteArray baseName = m_level == 0 ? QByteArray(name).replace('/', '\\') : file;
        QList<QByteArray> exts;
        if (m_level == 1 && !dir.isEmpty())
            exts << ext(0x02, QByteArray(dir).replace('/', '\xff'));
        if (m_level == 1)
            exts << ext(0x54, QByteArray("\x40\x4a\x0e\x5e", 4));
        QByteArray firstSize;
        const QByteArray extBytes = chain(exts, firstSize);
        h.append(2, '\0');
        h.append(method);
        // At level 1 this size counts the extended headers as well as the data; at level 0 there
        // are none.
        putLe(h, quint64(content.size() + extBytes.size()), 4);
        putLe(h, originalSize, 4);
        putLe(h, kDosTime, 4);
        h.append(char(0x20));
        h.append(char(m_level));
        h.append(char(baseName.size()));
        h.append(baseName);
        putLe(h, crc, 2);
        if (m_level == 1) {
            h.append('M');
            h.append(firstSize);
        }
        // The size byte leaves out itself and the checksum: at level 1 the name IMAGE.DSK makes h
        // 36 bytes long, so 34 is stored. The extended headers are appended later because neither
        // this byte nor the sum covers them.
        h[0] = char(h.size() - 2);
        quint32 sum = 0;
        for (qsizetype i = 2; i < h.size(); ++i)
            sum += quint8(h[i]);
        h[1] = char(sum);
        h.append(extBytes);
    } else {
        // Ext 0x00 must come first: 26 fixed bytes and its type byte put its data at offset 27,
        // where the header CRC is written.
        QList<QByteArray> exts{ext(0x00, QByteArray(2, '\0')), ext(0x01, file)};
        if (!dir.isEmpty())
            exts << ext(0x02, QByteArray(dir).replace('/', '\xff'));
        QByteArray firstSize;
        QByteArray extBytes = chain(exts, firstSize);
        putLe(h, 0, 2);
        h.append(method);
        putLe(h, quint64(content.size()), 4);
        putLe(h, originalSize, 4);
        putLe(h, kUnixTime, 4);
        h.append(char(0x20));
        h.append(char(2));
        putLe(h, crc, 2);
        h.append('U');
        h.append(firstSize);
        h.append(extBytes);
        // A size divisible by 256 would make the first byte zero, which reads as the archive's end
        // mark; the padding turns 512 into 513.
        if (h.size() % 256 == 0)
            h.append('\0');
        setLe(h, 0, quint64(h.size()), 2);
        setLe(h, 27, crc16(h), 2); // the header CRC: ext 0x00's data, computed with it zero
    }
    m_bytes.append(h);
    m_bytes.append(content);
}
