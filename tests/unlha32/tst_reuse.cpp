// A write-back that keeps the old member's blocks where a save left them as they were: round trips for changes
// at the start, middle and end, across block boundaries and window edges, in every sector and in large parts,
// for members first coded by jlha (-lh5-, -lh6-, -lh7-) and by ourselves, each read back by liblhasa and by
// lhasa; the blocks kept are counted; old data that does not decode is coded whole. Links the library's parts.

#include "ArchiveFile.h"
#include "BitWriter.h"
#include "BlockReuse.h"
#include "Crc16.h"
#include "Lh5Blocks.h"
#include "Lh5Encoder.h"
#include "Lhasa.h"
#include "LzhBuilder.h"
#include "MemberDecoder.h"
#include "MemberUpdater.h"
#include "TestFiles.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace unlha32;

namespace {

constexpr qsizetype kSector = 512;
constexpr qsizetype kDiskSize = 1440 * kSector; // a 720 KB disk
constexpr qsizetype kSmallSize = 256 * kSector; // every sector of it is changed in turn

using Bytes = std::vector<uint8_t>;

Bytes toBytes(const QByteArray &a)
{
    return Bytes(a.begin(), a.end());
}

QByteArray toArray(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A small disk image: a boot sector, a FAT, a directory, BASIC text, a binary of repeated and varied words,
// zeros and unpredictable bytes, in the proportions of a disk in use.
QByteArray diskImage(qsizetype size)
{
    QRandomGenerator random(31);
    QByteArray out;
    for (int i = 0; i < kSector; ++i)
        out.append(char(random.bounded(256)));
    for (int i = 0; out.size() < 4 * kSector; ++i)
        out.append(char(i * 3 / 2), 1).append(char(i >> 4));
    while (out.size() < 8 * kSector)
        out.append("GAME    BAS ").append(QByteArray(20, char(random.bounded(4))));
    for (int line = 10; out.size() < size * 45 / 100; line += 10)
        out.append(QByteArray::number(line))
            .append(" PRINT \"SCORE\";S")
            .append(QByteArray::number(random.bounded(100)))
            .append(": IF A>")
            .append(QByteArray::number(random.bounded(1000)))
            .append(" THEN GOSUB 900\r\n");
    while (out.size() < size * 70 / 100) {
        const quint32 word = random.bounded(6) == 0 ? random.generate() : 0xCD00 + random.bounded(16);
        out.append(reinterpret_cast<const char *>(&word), 4);
    }
    out.append(QByteArray(size * 10 / 100, '\0'));
    while (out.size() < size)
        out.append(char(random.bounded(256)));
    return out.left(size);
}

bool runIn(const QString &dir, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

const LhFormat &formatOf(const QByteArray &method)
{
    return method == "-lh7-" ? kLh7 : method == "-lh6-" ? kLh6 : kLh5;
}

// An archive of three members whose middle one, DISK.DSK, holds the image: coded by us or by jlha in a method.
// The archives made so far, by origin and image: jlha starts a Java machine each time, so each is made once.
QHash<QPair<QString, QByteArray>, QByteArray> &madeArchives()
{
    static QHash<QPair<QString, QByteArray>, QByteArray> made;
    return made;
}

QString makeArchiveAfresh(const QTemporaryDir &tmp, const QString &origin, const QByteArray &image);

QString makeArchive(const QTemporaryDir &tmp, const QString &origin, const QByteArray &image)
{
    const auto key = qMakePair(origin, image);
    const QString archive = tmp.path() + QStringLiteral("/archive.lzh");
    if (const auto it = madeArchives().constFind(key); it != madeArchives().constEnd())
        return writeFile(archive, *it) ? archive : QString();
    const QString made = makeArchiveAfresh(tmp, origin, image);
    if (!made.isEmpty())
        madeArchives().insert(key, readFile(made));
    return made;
}

QString makeArchiveAfresh(const QTemporaryDir &tmp, const QString &origin, const QByteArray &image)
{
    const QString archive = tmp.path() + QStringLiteral("/archive.lzh");
    if (origin == QLatin1String("ours")) {
        Lh5Encoder encoder;
        const Bytes coded = encoder.encode(reinterpret_cast<const uint8_t *>(image.constData()), size_t(image.size()));
        LzhBuilder builder(1);
        builder.add("README.TXT", "A short text member.\r\n");
        builder.addCoded("DISK.DSK", "-lh5-", toArray(coded), quint64(image.size()), LzhBuilder::crc16(image));
        builder.add("TAPE.CAS", QByteArray(3000, 'T'));
        return writeFile(archive, builder.archive()) ? archive : QString();
    }
    const QString jlha = QStandardPaths::findExecutable(QStringLiteral("jlha"));
    const QString made = tmp.path() + QStringLiteral("/made");
    if (jlha.isEmpty() || !writeFile(made + QStringLiteral("/README.TXT"), "A short text member.\r\n") ||
        !writeFile(made + QStringLiteral("/DISK.DSK"), image) ||
        !writeFile(made + QStringLiteral("/TAPE.CAS"), QByteArray(3000, 'T')))
        return {};
    // origin: "jlha -lh6-" and so on; jlha's option o6 picks -lh6-.
    const QString option = QStringLiteral("aqo") + origin.at(origin.size() - 2);
    return runIn(made, jlha, {option, archive, "README.TXT", "DISK.DSK", "TAPE.CAS"}) ? archive : QString();
}

struct OldMember
{
    QByteArray method;
    Bytes coded;
    std::vector<CodedBlock> blocks;
};

bool readMember(const QString &archive, OldMember &old)
{
    ArchiveFile file;
    if (!file.open(QFile::encodeName(archive).toStdString()))
        return false;
    const LzhMember *m = file.find("DISK.DSK");
    if (!m)
        return false;
    old.method = QByteArray::fromStdString(m->method);
    old.coded.resize(size_t(m->dataSize));
    Bytes was;
    return file.source().readAt(m->dataOffset, old.coded.data(), old.coded.size()) &&
           Lh5Blocks::decode(old.coded.data(), old.coded.size(), formatOf(old.method), size_t(m->originalSize), was,
                             old.blocks);
}

// What the member decodes to through liblhasa, and its method.
bool decodeMember(const QString &archive, QByteArray &content, QByteArray &method)
{
    ArchiveFile file;
    if (!file.open(QFile::encodeName(archive).toStdString()))
        return false;
    const LzhMember *m = file.find("DISK.DSK");
    if (!m)
        return false;
    method = QByteArray::fromStdString(m->method);
    content.clear();
    return MemberDecoder::decode(file.source(), *m, [&](const uint8_t *data, size_t size) {
        content.append(reinterpret_cast<const char *>(data), qsizetype(size));
        return true;
    });
}

void flip(QByteArray &image, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count && i < image.size(); ++i)
        image[i] = char(~image[i]);
}

// The save of a game onto the disk: two FAT sectors, a directory sector and a file of 20 KB in free room.
void saveAGame(QByteArray &image)
{
    flip(image, 1 * kSector + 40, 3);
    flip(image, 3 * kSector + 40, 3);
    flip(image, 6 * kSector + 64, 32);
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < 20 * 1024; ++i)
        image[image.size() * 75 / 100 + i] = char(random.bounded(256));
}

} // namespace

class ReuseTest : public QObject
{
    Q_OBJECT

private slots:
    void changesRoundTrip_data();
    void changesRoundTrip();
    void everySector_data();
    void everySector();
    void damagedOldDataIsCodedWhole();
    void damagedNewDataFailsTheCheck_data();
    void damagedNewDataFailsTheCheck();
};

void ReuseTest::changesRoundTrip_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reused"); // whether old blocks must be kept
    const QStringList origins = {QStringLiteral("ours"), QStringLiteral("jlha -lh5-"), QStringLiteral("jlha -lh6-"),
                                 QStringLiteral("jlha -lh7-")};
    const QList<QPair<const char *, bool>> changes = {
        {"first byte", true},         {"middle byte", true},
        {"last byte", true},          {"across a block end", true},
        {"at a window's edge", true}, {"beyond a window's edge", true},
        {"a saved game", true},       {"a quarter of the image", true},
        {"half the image", false},
    };
    for (const QString &origin : origins)
        for (const auto &[change, reused] : changes)
            QTest::addRow("%s, %s", qPrintable(origin), change) << origin << QString::fromLatin1(change) << reused;
}

void ReuseTest::changesRoundTrip()
{
    QFETCH(QString, origin);
    QFETCH(QString, change);
    QFETCH(bool, reused);
    if (!Lhasa::available())
        QSKIP("lhasa is not installed");
    QTemporaryDir tmp;
    const QByteArray image = diskImage(kDiskSize);
    const QString archive = makeArchive(tmp, origin, image);
    if (archive.isEmpty() && origin != QLatin1String("ours"))
        QSKIP("jlha is not installed");
    QVERIFY(!archive.isEmpty());
    OldMember old;
    QVERIFY(readMember(archive, old));
    QVERIFY2(old.blocks.size() >= 3, "the image must span several blocks");

    const size_t window = size_t(1) << formatOf(old.method).dictionaryBits;
    const CodedBlock &second = old.blocks[1];
    QByteArray now = image;
    if (change == QLatin1String("first byte"))
        flip(now, 0, 1);
    else if (change == QLatin1String("middle byte"))
        flip(now, kDiskSize / 2, 1);
    else if (change == QLatin1String("last byte"))
        flip(now, kDiskSize - 1, 1);
    else if (change == QLatin1String("across a block end"))
        flip(now, qsizetype(second.outEnd) - 100, 200);
    else if (change == QLatin1String("at a window's edge"))
        flip(now, qsizetype(old.blocks[2].outBegin - window), 1);
    else if (change == QLatin1String("beyond a window's edge"))
        flip(now, qsizetype(old.blocks[2].outBegin - window) - 1, 1);
    else if (change == QLatin1String("a saved game"))
        saveAGame(now);
    else if (change == QLatin1String("a quarter of the image"))
        flip(now, kDiskSize / 10, kDiskSize / 4);
    else
        flip(now, kDiskSize / 10, kDiskSize / 2);

    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(writeFile(dir + QStringLiteral("DISK.DSK"), now));
    MemberUpdater::WriteReport report;
    QVERIFY(MemberUpdater::replace(QFile::encodeName(archive).toStdString(), QFile::encodeName(dir).toStdString(),
                                   "DISK.DSK", &report));
    QCOMPARE(report.reusedBlocks > 0, reused);
    if (reused)
        QVERIFY2(report.codedBytes <= size_t(kDiskSize) / 2, qPrintable(QString::number(report.codedBytes)));
    // One byte changed: the codes of its block before it, and those after the window that follows it, are kept;
    // what is coded afresh is the window and at most a longest match on either side.
    qsizetype changed = 0;
    for (qsizetype i = 0; i < now.size(); ++i)
        changed += now[i] != image[i] ? 1 : 0;
    if (changed == 1)
        QVERIFY2(report.codedBytes <= window + 2 * 256 + 1, qPrintable(QString::number(report.codedBytes)));

    // liblhasa through the library's reader, and lhasa (and jlha where installed), read the new image.
    QByteArray content;
    QByteArray method;
    QVERIFY(decodeMember(archive, content, method));
    QVERIFY(content == now);
    QCOMPARE(method, reused ? old.method : QByteArray("-lh5-"));
    QVERIFY(Lhasa::test(archive));
    QTemporaryDir theirs;
    QVERIFY(Lhasa::extract(archive, theirs.path()));
    QVERIFY(readFile(theirs.path() + QStringLiteral("/disk.dsk")) == now ||
            readFile(theirs.path() + QStringLiteral("/DISK.DSK")) == now);
    // jlha reads the streams' ends (where it is fussy) in these rows; it starts a Java machine, so not in all.
    const QString jlha = QStandardPaths::findExecutable(QStringLiteral("jlha"));
    if (!jlha.isEmpty() && (change == QLatin1String("last byte") || change == QLatin1String("a saved game"))) {
        const QString out = tmp.path() + QStringLiteral("/jlha");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(runIn(out, jlha, {QStringLiteral("xq"), archive, QStringLiteral("DISK.DSK")}));
        QVERIFY(readFile(out + QStringLiteral("/DISK.DSK")) == now);
    }

    // Blocks of our own, kept, cost next to nothing against coding the image whole.
    if (reused && origin == QLatin1String("ours")) {
        Lh5Encoder encoder;
        const size_t whole =
            encoder.encode(reinterpret_cast<const uint8_t *>(now.constData()), size_t(now.size())).size();
        OldMember written;
        QVERIFY(readMember(archive, written));
        QVERIFY2(double(written.coded.size()) <= double(whole) * 1.005 + 16,
                 qPrintable(QStringLiteral("%1 against %2 bytes").arg(written.coded.size()).arg(whole)));
    }
}

void ReuseTest::everySector_data()
{
    QTest::addColumn<QString>("origin");
    QTest::newRow("ours") << QStringLiteral("ours");
    QTest::newRow("jlha -lh5-") << QStringLiteral("jlha -lh5-");
}

// One byte changed in each sector in turn, coded in memory and decoded by liblhasa. Our blocks are kept every
// time; jlha's are few and long, and where the blocks around a change hold more than half the image it is
// coded whole, but not everywhere.
void ReuseTest::everySector()
{
    QFETCH(QString, origin);
    QTemporaryDir tmp;
    const QByteArray image = diskImage(kSmallSize);
    const QString archive = makeArchive(tmp, origin, image);
    if (archive.isEmpty() && origin != QLatin1String("ours"))
        QSKIP("jlha is not installed");
    OldMember old;
    QVERIFY(readMember(archive, old));
    const LhFormat &format = formatOf(old.method);
    const Bytes was = toBytes(image);
    qsizetype kept = 0;
    for (qsizetype sector = 0; sector < kSmallSize / kSector; ++sector) {
        QByteArray now = image;
        flip(now, sector * kSector + (sector * 37) % kSector, 1);
        Bytes coded;
        ReuseCount count;
        if (!BlockReuse::recode(old.coded.data(), old.blocks, was, toBytes(now), format, coded, count)) {
            QVERIFY2(origin != QLatin1String("ours"), qPrintable(QStringLiteral("sector %1").arg(sector)));
            continue;
        }
        QVERIFY(count.reusedBlocks > 0);
        ++kept;
        LzhMember probe;
        probe.method = format.method;
        probe.dataSize = coded.size();
        probe.originalSize = size_t(now.size());
        probe.hasCrc = true;
        probe.crc = LzhBuilder::crc16(now);
        const MemorySource source(coded);
        QByteArray decoded;
        const bool ok = MemberDecoder::decode(source, probe, [&](const uint8_t *data, size_t size) {
            decoded.append(reinterpret_cast<const char *>(data), qsizetype(size));
            return true;
        });
        QVERIFY2(ok && decoded == now, qPrintable(QStringLiteral("sector %1").arg(sector)));
    }
    QVERIFY(kept >= kSmallSize / kSector / 8);
}

void ReuseTest::damagedOldDataIsCodedWhole()
{
    if (!Lhasa::available())
        QSKIP("lhasa is not installed");
    QTemporaryDir tmp;
    const QByteArray image = diskImage(kDiskSize);
    const QString archive = makeArchive(tmp, QStringLiteral("ours"), image);
    QVERIFY(!archive.isEmpty());
    // A byte in the middle of the member's coded data, its header left as it was.
    QByteArray bytes = readFile(archive);
    const qsizetype at = bytes.indexOf("DISK.DSK") + 8 + 2 + 2000;
    bytes[at] = char(bytes[at] ^ 0x5A);
    QVERIFY(writeFile(archive, bytes));
    QByteArray now = image;
    flip(now, kDiskSize / 2, 1);
    const QString dir = tmp.path() + QStringLiteral("/stage/");
    QVERIFY(writeFile(dir + QStringLiteral("DISK.DSK"), now));
    MemberUpdater::WriteReport report;
    QVERIFY(MemberUpdater::replace(QFile::encodeName(archive).toStdString(), QFile::encodeName(dir).toStdString(),
                                   "DISK.DSK", &report));
    QCOMPARE(report.reusedBlocks, size_t(0));
    QCOMPARE(report.codedBytes, size_t(kDiskSize));
    QByteArray content;
    QByteArray method;
    QVERIFY(decodeMember(archive, content, method));
    QVERIFY(content == now);
    QVERIFY(Lhasa::test(archive));
}

void ReuseTest::damagedNewDataFailsTheCheck_data()
{
    QTest::addColumn<QString>("damage");
    for (const char *damage : {"none", "a bit of a copied block", "a bit of a fresh part", "a copied block moved",
                               "a fresh part said to end early", "a part left out"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

// The check that lets a written member go in without a whole decode: a coded stream from the old blocks passes
// it as made, and fails it after any damage to the copied blocks, to the parts made afresh, or to the account of
// which is which.
void ReuseTest::damagedNewDataFailsTheCheck()
{
    QFETCH(QString, damage);
    QTemporaryDir tmp;
    const QByteArray image = diskImage(kDiskSize);
    const QString archive = makeArchive(tmp, QStringLiteral("ours"), image);
    QVERIFY(!archive.isEmpty());
    OldMember old;
    QVERIFY(readMember(archive, old));
    const LhFormat &format = formatOf(old.method);
    const Bytes was = toBytes(image);
    QByteArray changed = image;
    saveAGame(changed);
    const Bytes now = toBytes(changed);
    Bytes coded;
    ReuseCount count;
    QVERIFY(BlockReuse::recode(old.coded.data(), old.blocks, was, now, format, coded, count));
    QVERIFY(BlockReuse::proves(coded, count, old.coded.data(), old.blocks, was, now, format));

    const auto firstPiece = [&](bool copied) {
        return std::find_if(count.pieces.begin(), count.pieces.end(),
                            [&](const ReusePiece &p) { return p.copied == copied; });
    };
    const auto flipBit = [&](uint64_t bit) { coded[size_t(bit / 8)] ^= uint8_t(0x80 >> (bit % 8)); };
    QVERIFY(firstPiece(true) != count.pieces.end() && firstPiece(false) != count.pieces.end());
    if (damage == QLatin1String("a bit of a copied block")) {
        const auto p = firstPiece(true);
        flipBit((p->bitBegin + p->bitEnd) / 2);
    } else if (damage == QLatin1String("a bit of a fresh part")) {
        const auto p = firstPiece(false);
        flipBit((p->bitBegin + p->bitEnd) / 2);
    } else if (damage == QLatin1String("a copied block moved")) {
        // The account and the old block agree, but the stream holds the block a bit further on.
        const auto p = firstPiece(true);
        BitWriter moved;
        moved.copyBits(coded.data(), 0, p->bitBegin);
        moved.put(1, 0);
        moved.copyBits(coded.data(), p->bitBegin, uint64_t(coded.size()) * 8 - 8);
        coded = moved.finish();
    } else if (damage == QLatin1String("a fresh part said to end early")) {
        const auto p = firstPiece(false);
        p->outEnd -= 1;
        if (p + 1 != count.pieces.end())
            (p + 1)->outBegin -= 1;
    } else if (damage == QLatin1String("a part left out")) {
        count.pieces.erase(firstPiece(true));
    }
    QCOMPARE(BlockReuse::proves(coded, count, old.coded.data(), old.blocks, was, now, format),
             damage == QLatin1String("none"));
}

QTEST_GUILESS_MAIN(ReuseTest)
#include "tst_reuse.moc"
