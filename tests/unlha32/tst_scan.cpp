// A file that does not begin with a header is searched for the first one. Crafted bytes that look like
// headers at every turn cost what a file of zeros of the same size costs: each byte read once, the effort
// spent on false headers bounded.
#include "ByteSource.h"
#include "HeaderWalker.h"

#include <QtTest>

#include <cstring>

using namespace unlha32;

namespace {

// A file read through FileSource, counting the bytes and the reads.
class CountingSource : public FileSource
{
public:
    bool readAt(uint64_t offset, uint8_t *buffer, size_t n) const override
    {
        bytes += n;
        ++reads;
        return FileSource::readAt(offset, buffer, n);
    }
    mutable uint64_t bytes = 0;
    mutable uint64_t reads = 0;
};

void putLe(QByteArray &b, int at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(value >> (8 * i));
}

// 32 bytes that look like a base header of the level: its method, its level, sizes that the rest of the file
// could hold, and extended headers chained every 32 bytes, so that each repetition is a new candidate.
QByteArray pattern(int level)
{
    QByteArray p(32, '\0');
    std::memcpy(p.data() + 2, "-lh5-", 5);
    putLe(p, 7, 1000, 4);
    p[19] = 0x20;
    p[20] = char(level);
    switch (level) {
    case 0:
        p[0] = 30; // a 32-byte header whose checksum is wrong
        p[1] = 1;
        p[21] = 8;
        break;
    case 1:
        p[0] = 25; // header of 27 bytes: name length 0, CRC, OS id, then the first extended header's size
        p[21] = 0;
        p[24] = 'U';
        putLe(p, 25, 32, 2);
        break;
    case 2:
        putLe(p, 0, 0xFFFF, 2);
        p[23] = 'U';
        putLe(p, 24, 32, 2);
        break;
    default:
        putLe(p, 0, 4, 2);
        p[23] = 'U';
        putLe(p, 24, 0xFFFF0, 4);
        putLe(p, 28, 32, 4);
        break;
    }
    if (level == 1) {
        unsigned sum = 0;
        for (int i = 2; i < 27; ++i)
            sum += uint8_t(p[i]);
        p[1] = char(sum);
    }
    return p;
}

} // namespace

class ScanTest : public QObject
{
    Q_OBJECT

private slots:
    void craftedCostsWhatZerosCost_data();
    void craftedCostsWhatZerosCost();
    void headerAfterLeadingBytesIsFound();

private:
    static bool writeFile(const QString &path, const QByteArray &unit, qint64 size);
};

bool ScanTest::writeFile(const QString &path, const QByteArray &unit, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += unit;
    block.truncate(1024 * 1024);
    for (qint64 done = 0; done < size; done += block.size())
        if (f.write(block.constData(), std::min<qint64>(block.size(), size - done)) < 0)
            return false;
    return true;
}

void ScanTest::craftedCostsWhatZerosCost_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("level 0, checksums wrong") << 0;
    QTest::newRow("level 1, extended headers chained") << 1;
    QTest::newRow("level 2, 64 KB headers claimed") << 2;
    QTest::newRow("level 3, 1 MB headers claimed") << 3;
}

void ScanTest::craftedCostsWhatZerosCost()
{
    QFETCH(int, level);
    QTemporaryDir tmp;
    const qint64 size = 9 * 1024 * 1024;
    const QString zeros = tmp.filePath("zeros.lzh");
    const QString crafted = tmp.filePath("crafted.lzh");
    QVERIFY(writeFile(zeros, QByteArray(1, '\0'), size));
    QVERIFY(writeFile(crafted, pattern(level), size));

    CountingSource zeroSource;
    QVERIFY(zeroSource.open(QFile::encodeName(zeros).toStdString()));
    QElapsedTimer zeroTimer;
    zeroTimer.start();
    QVERIFY(!HeaderWalker::walk(zeroSource).valid);
    const qint64 zeroTime = zeroTimer.elapsed();
    CountingSource craftedSource;
    QVERIFY(craftedSource.open(QFile::encodeName(crafted).toStdString()));
    QElapsedTimer timer;
    timer.start();
    HeaderWalker::walk(craftedSource);
    qInfo("crafted: %llu bytes in %llu reads, %lld ms; zeros: %llu bytes in %llu reads, %lld ms",
          static_cast<unsigned long long>(craftedSource.bytes), static_cast<unsigned long long>(craftedSource.reads),
          static_cast<long long>(timer.elapsed()), static_cast<unsigned long long>(zeroSource.bytes),
          static_cast<unsigned long long>(zeroSource.reads), static_cast<long long>(zeroTime));
    QVERIFY(craftedSource.bytes <= 2 * zeroSource.bytes);
    QVERIFY(craftedSource.reads <= 2 * zeroSource.reads + 4);
}

void ScanTest::headerAfterLeadingBytesIsFound()
{
    // A level-0 header after 3 MB of leading bytes (a program that names the methods): found at its place.
    QByteArray file(3 * 1024 * 1024, '\0');
    quint32 seed = 7;
    for (char &c : file) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    for (qsizetype at = 1000; at + 64 < file.size(); at += 100000)
        std::memcpy(file.data() + at, "-lh5-\0-lh0-\0-lzs-", 17);
    const qsizetype at = file.size();
    QByteArray header(22 + 5 + 2, '\0');
    header[0] = char(header.size() - 2);
    std::memcpy(header.data() + 2, "-lh0-", 5);
    putLe(header, 7, 4, 4);
    putLe(header, 11, 4, 4);
    header[19] = 0x20;
    header[21] = 5;
    std::memcpy(header.data() + 22, "A.TXT", 5);
    unsigned sum = 0;
    for (qsizetype i = 2; i < header.size(); ++i)
        sum += uint8_t(header[i]);
    header[1] = char(sum);
    file += header + QByteArray("data") + QByteArray(1, '\0');
    QTemporaryDir tmp;
    QFile f(tmp.filePath("sfx.lzh"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    f.close();
    FileSource source;
    QVERIFY(source.open(QFile::encodeName(f.fileName()).toStdString()));
    const ArchiveLayout layout = HeaderWalker::walk(source);
    QVERIFY(layout.valid);
    QCOMPARE(layout.members.size(), size_t(1));
    QCOMPARE(layout.members[0].offset, uint64_t(at));
    QCOMPARE(layout.members[0].name, std::string("A.TXT"));
}

QTEST_GUILESS_MAIN(ScanTest)
#include "tst_scan.moc"
