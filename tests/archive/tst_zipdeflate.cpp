// The best-level deflate made in pieces side by side: the pieces join into one stream that inflates back to
// the data, the result does not depend on the number of threads, and it is as small as one level-9 stream
// give or take a few bytes per cut.
#include "archive/zip/Deflate.h"

#include <QtTest>

#include <zlib.h>

#include <vector>

using namespace archive;

namespace {

constexpr size_t kPiece = zip::kDeflatePiece;

std::vector<uint8_t> inflated(const std::vector<uint8_t> &deflated, size_t size)
{
    std::vector<uint8_t> out(size + 1);
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    z.next_in = const_cast<Bytef *>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int code = inflate(&z, Z_FINISH);
    const bool whole = code == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole ? out : std::vector<uint8_t>{0xFF, 0xFF};
}

size_t oneStream(const std::vector<uint8_t> &in)
{
    uLongf size = compressBound(static_cast<uLong>(in.size())) + 64;
    std::vector<uint8_t> out(size);
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const size_t made = z.total_out;
    deflateEnd(&z);
    return made;
}

// Like a disk image: stretches of random bytes, text that repeats across the cuts, empty sectors.
std::vector<uint8_t> diskLike(size_t size)
{
    std::vector<uint8_t> out;
    QRandomGenerator gen(7);
    static const char line[] = "10 SCREEN 1:COLOR 15,4,4:PRINT \"MSX DISK BASIC\":GOTO 10\r\n";
    while (out.size() < size) {
        switch (gen.bounded(3)) {
        case 0:
            for (int i = gen.bounded(64, 4096); i > 0; --i)
                out.push_back(static_cast<uint8_t>(gen.bounded(256)));
            break;
        case 1:
            for (int i = gen.bounded(1, 40); i > 0; --i)
                out.insert(out.end(), line, line + sizeof line - 1);
            break;
        default:
            out.insert(out.end(), 512 * size_t(gen.bounded(1, 8)), 0xE5);
        }
    }
    out.resize(size);
    return out;
}

} // namespace

class ZipDeflateTest : public QObject
{
    Q_OBJECT

private slots:
    void piecesMakeOneStream_data();
    void piecesMakeOneStream();
};

void ZipDeflateTest::piecesMakeOneStream_data()
{
    QTest::addColumn<quint64>("size");
    QTest::addColumn<bool>("empty");
    QTest::newRow("nothing") << quint64(0) << false;
    QTest::newRow("one byte") << quint64(1) << false;
    QTest::newRow("one piece") << quint64(kPiece) << false;
    QTest::newRow("one byte past a piece") << quint64(kPiece + 1) << false;
    QTest::newRow("a 720 KB disk") << quint64(737280) << false;
    QTest::newRow("an empty 720 KB disk") << quint64(737280) << true;
    QTest::newRow("pieces and a bit") << quint64(5 * kPiece + 4321) << false;
}

void ZipDeflateTest::piecesMakeOneStream()
{
    QFETCH(quint64, size);
    QFETCH(bool, empty);
    const std::vector<uint8_t> data = empty ? std::vector<uint8_t>(size, 0) : diskLike(size);

    std::vector<uint8_t> alone, many;
    QVERIFY(zip::deflateBest(data, alone, 1));
    QVERIFY(zip::deflateBest(data, many, 8));
    QVERIFY(alone == many);
    QVERIFY(inflated(many, data.size()) == data);

    const size_t cuts = data.empty() ? 0 : (data.size() - 1) / kPiece;
    const size_t level9 = oneStream(data);
    if (cuts == 0)
        QCOMPARE(many.size(), level9);
    else
        QVERIFY2(many.size() <= level9 + 32 * cuts,
                 qPrintable(QString("%1 bytes, one level-9 stream %2").arg(many.size()).arg(level9)));
}

QTEST_GUILESS_MAIN(ZipDeflateTest)
#include "tst_zipdeflate.moc"
