// A ZIP write-back that keeps the old member's deflate blocks where a save left them as they were: changes at the
// start, middle and end, across block ends and window edges and in large parts, for streams made by Info-ZIP
// and by our own deflate, each inflated back by zlib; the blocks kept are counted; a damaged old stream is
// deflated whole. Through the whole write-back, unzip -t reads the archive and the member's new data begins
// with the old one's bytes.
#include "archive/zip/Deflate.h"
#include "archive/zip/DeflateReuse.h"
#include "archive/zip/ZipArchive.h"
#include "archive/zip/ZipReader.h"
#include "archive/zip/ZipSplice.h"
#include "platform/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <vector>

using namespace archive;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kSize = 1440 * 512; // a 720 KB disk
constexpr size_t kWindow = 32768;

// A disk in use: a boot sector, FAT and directory, BASIC text, a binary of repeated and varied words, free
// sectors and unpredictable bytes.
Bytes diskImage()
{
    QRandomGenerator random(31);
    Bytes out;
    const auto append = [&](const QByteArray &a) { out.insert(out.end(), a.begin(), a.end()); };
    while (out.size() < 512)
        out.push_back(uint8_t(random.bounded(256)));
    for (int i = 0; out.size() < 4096; ++i)
        append(QByteArray(1, char(i * 3 / 2)) + char(i >> 4));
    for (int line = 10; out.size() < kSize * 45 / 100; line += 10)
        append(QByteArray::number(line) + " PRINT \"SCORE\";S" + QByteArray::number(random.bounded(100)) + ": IF A>" +
               QByteArray::number(random.bounded(1000)) + " THEN GOSUB 900\r\n");
    while (out.size() < kSize * 70 / 100) {
        const quint32 word = random.bounded(6) == 0 ? random.generate() : 0xCD00 + random.bounded(16);
        append(QByteArray(reinterpret_cast<const char *>(&word), 4));
    }
    out.insert(out.end(), kSize / 10, 0xE5);
    while (out.size() < kSize)
        out.push_back(uint8_t(random.bounded(256)));
    out.resize(kSize);
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const Bytes &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char *>(data.data()), qint64(data.size())) == qint64(data.size());
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}

quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// The raw deflate data of the first member of a ZIP, as its local header gives it.
Bytes firstMemberData(const QByteArray &zipBytes)
{
    if (zipBytes.size() < 30 || !zipBytes.startsWith("PK\x03\x04"))
        return {};
    const qsizetype at = 30 + le16(zipBytes, 26) + le16(zipBytes, 28);
    const qsizetype size = le32(zipBytes, 18);
    return Bytes(zipBytes.begin() + at, zipBytes.begin() + at + size);
}

// A ZIP made by Info-ZIP's zip -9 of the image (the first member), then another member.
QString infoZip(const QTemporaryDir &tmp, const Bytes &image)
{
    const QString made = tmp.path() + "/made";
    if (!writeFile(made + "/DISK.DSK", image) || !writeFile(made + "/README.TXT", Bytes(3000, 'r')))
        return {};
    QProcess zip;
    zip.setWorkingDirectory(made);
    zip.start("zip", {"-q", "-9", tmp.path() + "/games.zip", "DISK.DSK", "README.TXT"});
    return zip.waitForFinished(60000) && zip.exitCode() == 0 ? tmp.path() + "/games.zip" : QString();
}

Bytes oldStream(const QString &origin, const Bytes &image, const QTemporaryDir &tmp)
{
    if (origin == "ours") {
        Bytes out;
        return zip::deflateBest(image, out) ? out : Bytes();
    }
    const QString path = infoZip(tmp, image);
    return path.isEmpty() ? Bytes() : firstMemberData(readFile(path));
}

struct BlockEnd
{
    size_t out = 0;    ///< in the inflated data
    uint64_t bits = 0; ///< in the stream
};

// Where the blocks of a raw deflate stream end, as zlib's inflate with Z_BLOCK tells.
std::vector<BlockEnd> blockEnds(const Bytes &stream, size_t size)
{
    std::vector<BlockEnd> ends;
    Bytes out(size + 1);
    z_stream z = {};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    for (int code = Z_OK; code == Z_OK;) {
        code = inflate(&z, Z_BLOCK);
        if (code == Z_OK && (z.data_type & 128) && (ends.empty() || ends.back().out != z.total_out))
            ends.push_back({size_t(z.total_out), uint64_t(z.total_in) * 8 - uint64_t(z.data_type & 7)});
    }
    inflateEnd(&z);
    return ends;
}

Bytes inflated(const Bytes &stream, size_t size)
{
    Bytes out(size + 1);
    z_stream z = {};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const bool whole = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return whole ? out : Bytes{};
}

void flip(Bytes &image, size_t from, size_t count)
{
    for (size_t i = from; i < from + count && i < image.size(); ++i)
        image[i] = uint8_t(~image[i]);
}

// The save of a game: two FAT sectors, a directory sector and a file of 20 KB in free room.
void saveAGame(Bytes &image)
{
    flip(image, 1 * 512 + 40, 3);
    flip(image, 3 * 512 + 40, 3);
    flip(image, 6 * 512 + 64, 32);
    QRandomGenerator random(7);
    for (size_t i = 0; i < 20 * 1024; ++i)
        image[image.size() * 75 / 100 + i] = uint8_t(random.bounded(256));
}

} // namespace

class DeflateReuseTest : public QObject
{
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void damagedOldStreamIsDeflatedWhole();
    void writeBackKeepsTheOldBlocks();
    void dataThatDoesNotReadBackIsDeflatedWhole();
};

void DeflateReuseTest::changes_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reused");
    const QList<QPair<const char *, bool>> changes = {
        {"first byte", true},         {"middle byte", true},          {"last byte", true},
        {"across a block end", true}, {"at a window's edge", true},   {"beyond a window's edge", true},
        {"a saved game", true},       {"a sixth of the image", true}, {"half the image", false},
    };
    // Info-ZIP's blocks are long: a sixth of the image changed touches more than half of it.
    for (const char *origin : {"ours", "Info-ZIP"})
        for (const auto &[change, reused] : changes)
            QTest::addRow("%s, %s", origin, change)
                << QString(origin) << QString(change)
                << (reused && !(origin[0] == 'I' && std::strcmp(change, "a sixth of the image") == 0));
}

void DeflateReuseTest::changes()
{
    QFETCH(QString, origin);
    QFETCH(QString, change);
    QFETCH(bool, reused);
    if (origin == "Info-ZIP" && QStandardPaths::findExecutable("zip").isEmpty())
        QSKIP("Info-ZIP's zip is not installed");
    QTemporaryDir tmp;
    const Bytes image = diskImage();
    const Bytes old = oldStream(origin, image, tmp);
    QVERIFY(!old.empty());
    const std::vector<BlockEnd> ends = blockEnds(old, image.size());
    QVERIFY2(ends.size() >= 4, "the image must span several blocks");

    Bytes now = image;
    if (change == "first byte")
        flip(now, 0, 1);
    else if (change == "middle byte")
        flip(now, kSize / 2, 1);
    else if (change == "last byte")
        flip(now, kSize - 1, 1);
    else if (change == "across a block end")
        flip(now, ends[1].out - 100, 200);
    else if (change == "at a window's edge")
        flip(now, ends[2].out - kWindow, 1);
    else if (change == "beyond a window's edge")
        flip(now, ends[2].out - kWindow - 1, 1);
    else if (change == "a saved game")
        saveAGame(now);
    else if (change == "a sixth of the image")
        flip(now, kSize * 3 / 8, kSize / 6);
    else
        flip(now, kSize / 10, kSize / 2);

    Bytes out;
    zip::DeflateReuseCount count;
    QCOMPARE(zip::deflateReusing(old, now, out, count), reused);
    if (!reused)
        return;
    QVERIFY(count.reusedBlocks > 0);
    QVERIFY(count.codedBytes <= kSize / 2);
    QVERIFY(inflated(out, now.size()) == now);
    // One byte changed: the symbols of its block before it, and those after the window that follows it, are
    // kept; what is deflated afresh is the window and at most a longest match on either side.
    size_t changed = 0;
    for (size_t i = 0; i < now.size(); ++i)
        changed += now[i] != image[i] ? 1 : 0;
    if (changed == 1)
        QVERIFY2(count.codedBytes <= kWindow + 2 * 258 + 1, qPrintable(QString::number(count.codedBytes)));
    // Against a whole deflate by the same deflater (Info-ZIP's is a little larger than ours).
    Bytes whole;
    QVERIFY(zip::deflateBest(now, whole));
    QTemporaryDir again;
    const size_t reference = origin == "ours" ? whole.size() : oldStream(origin, now, again).size();
    QVERIFY2(double(out.size()) <= double(reference) * 1.005 + 64,
             qPrintable(QString("%1 against %2 bytes").arg(out.size()).arg(reference)));
}

void DeflateReuseTest::damagedOldStreamIsDeflatedWhole()
{
    QTemporaryDir tmp;
    const Bytes image = diskImage();
    Bytes old = oldStream("ours", image, tmp);
    QVERIFY(!old.empty());
    // Bytes in the middle of the stream that no inflater takes: the data runs out or stops making sense.
    old.resize(old.size() / 2);
    Bytes now = image;
    flip(now, kSize / 2, 1);
    Bytes out;
    zip::DeflateReuseCount count;
    QVERIFY(!zip::deflateReusing(old, now, out, count));
    QCOMPARE(count.reusedBlocks, size_t(0));
}

void DeflateReuseTest::writeBackKeepsTheOldBlocks()
{
    if (QStandardPaths::findExecutable("zip").isEmpty() || QStandardPaths::findExecutable("unzip").isEmpty())
        QSKIP("Info-ZIP's zip and unzip are not installed");
    QTemporaryDir tmp;
    const Bytes image = diskImage();
    const QString path = infoZip(tmp, image);
    QVERIFY(!path.isEmpty());
    const Bytes before = firstMemberData(readFile(path));
    Bytes now = image;
    flip(now, kSize / 2, 1);
    QVERIFY(writeFile(tmp.path() + "/stage/DISK.DSK", now));
    const zip::WriteBackResult result = zip::writeBack(path, "DISK.DSK", tmp.path() + "/stage/DISK.DSK");
    QCOMPARE(result.error, zip::Error::Ok);
    QVERIFY(result.rewritten);
    QCOMPARE(QProcess::execute("unzip", {"-tqq", path}), 0);
    QVERIFY(QDir(tmp.path()).mkpath("out"));
    QCOMPARE(QProcess::execute("unzip", {"-qq", path, "DISK.DSK", "-d", tmp.path() + "/out"}), 0);
    QVERIFY(readFile(tmp.path() + "/out/DISK.DSK") ==
            QByteArray(reinterpret_cast<const char *>(now.data()), qsizetype(now.size())));
    // The blocks that end a window before the change are the old ones, byte for byte.
    const Bytes after = firstMemberData(readFile(path));
    uint64_t keptBits = 0;
    for (const BlockEnd &end : blockEnds(before, image.size()))
        if (end.out + kWindow <= kSize / 2)
            keptBits = end.bits;
    QVERIFY(keptBits > 0);
    const size_t same =
        size_t(std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
    QVERIFY2(same >= keptBits / 8, qPrintable(QString("%1 bytes the same, %2 kept").arg(same).arg(keptBits / 8)));
}

// The member made from the old blocks is not inflated before it is written: the read-back of the written file
// checks it. Where that read-back fails, the member is deflated whole and the archive written again.
void DeflateReuseTest::dataThatDoesNotReadBackIsDeflatedWhole()
{
    if (QStandardPaths::findExecutable("zip").isEmpty() || QStandardPaths::findExecutable("unzip").isEmpty())
        QSKIP("Info-ZIP's zip and unzip are not installed");
    QTemporaryDir tmp;
    const Bytes image = diskImage();
    const QString path = infoZip(tmp, image);
    QVERIFY(!path.isEmpty());
    Bytes now = image;
    flip(now, kSize / 2, 1);
    const QString stage = tmp.path() + "/stage/DISK.DSK";
    QVERIFY(writeFile(stage, now));

    struct stat st;
    const platform::UniqueFd fd(platform::openRegularFile(QFile::encodeName(path).constData(), st));
    QVERIFY(fd.valid());
    zip::ZipHandle handle;
    zip::Layout layout;
    QCOMPARE(zip::ZipReader::openFd(fd.get(), uint64_t(st.st_size), handle, layout), zip::Error::Ok);
    std::vector<zip::Entry> entries;
    QCOMPARE(zip::ZipReader::entries(handle.get(), entries), zip::Error::Ok);
    const zip::Entry *entry = zip::ZipReader::find(entries, "DISK.DSK");
    QVERIFY(entry && entry->method == 8);
    const platform::UniqueFd dir(::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY));
    struct stat sourceStatus;
    const platform::UniqueFd source(platform::openRegularFile(QFile::encodeName(stage).constData(), sourceStatus));
    QVERIFY(dir.valid() && source.valid());

    zip::ZipSplice splice;
    splice.fd = fd.get();
    splice.dirFd = dir.get();
    splice.status = st;
    splice.path = QFile::encodeName(path).toStdString();
    splice.layout = &layout;
    splice.index = size_t(entry->index);
    splice.method = 8;
    splice.sourceFd = source.get();
    splice.sourceSize = now.size();
    splice.sourceCrc = uint32_t(crc32(0, now.data(), uInt(now.size())));
    splice.time = int64_t(std::time(nullptr));
    std::vector<size_t> reusedAtRead;
    splice.verify = [&](int) {
        reusedAtRead.push_back(splice.reused.reusedBlocks);
        return reusedAtRead.size() > 1; // the first read-back fails
    };
    QCOMPARE(splice.run(), zip::Error::Ok);
    QCOMPARE(reusedAtRead.size(), size_t(2));
    QVERIFY(reusedAtRead[0] > 0);
    QCOMPARE(reusedAtRead[1], size_t(0));
    QCOMPARE(QProcess::execute("unzip", {"-tqq", path}), 0);
    QVERIFY(QDir(tmp.path()).mkpath("out"));
    QCOMPARE(QProcess::execute("unzip", {"-qq", path, "DISK.DSK", "-d", tmp.path() + "/out"}), 0);
    QVERIFY(readFile(tmp.path() + "/out/DISK.DSK") ==
            QByteArray(reinterpret_cast<const char *>(now.data()), qsizetype(now.size())));
    // Nothing of ours is left beside the archive.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(DeflateReuseTest)
#include "tst_deflatereuse.moc"
