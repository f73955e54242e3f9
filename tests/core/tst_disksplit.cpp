#include "core/DiskSplit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

constexpr qint64 piece = DiskPieces::pieceSize;

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char &c : bytes)
        c = static_cast<char>(gen.bounded(256));
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What an emulator does to a disk: changes bytes inside one piece, up to its end. `image` is changed the same way.
void changePiece(const QString &piecePath, qint64 pieceIndex, qint64 offset, QByteArray &image)
{
    QFile file(piecePath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    const QByteArray bytes = QByteArray("written by the emulator").left(file.size() - offset);
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    image.replace(pieceIndex * piece + offset, bytes.size(), bytes);
}

} // namespace

// Disk images cut into pieces for fMSX-AT and put back together after the run.
class DiskSplitTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_images; // the user's disks
    QString m_temp;   // the piece folder, as `tempdir`, with its trailing separator

    QStringList filesIn(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_images = m_dir.filePath(QStringLiteral("disks"));
        m_temp = m_dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_images));
        QVERIFY(QDir().mkpath(m_temp));
    }

    void cleanup()
    {
        QVERIFY(QDir(m_images).removeRecursively());
        QVERIFY(QDir(m_temp).removeRecursively());
    }

    void splitAndJoin_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("pieces");
        QTest::newRow("one piece exactly") << piece << 0;
        QTest::newRow("one byte more") << piece + 1 << 2;
        QTest::newRow("three full pieces") << 3 * piece << 3;
        QTest::newRow("eleven pieces") << 10 * piece + 4096 << 11;
    }

    void splitAndJoin()
    {
        QFETCH(qint64, size);
        QFETCH(int, pieces);
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        QByteArray bytes = randomBytes(size, 1);
        QVERIFY(writeFile(image, bytes));

        DiskPieces disks;
        const QString value = disks.split(image, m_temp);
        QCOMPARE(readFile(image), bytes);

        QStringList names;
        QStringList paths;
        for (int k = 0; k < pieces; ++k) {
            names << QString::number(k) + QStringLiteral("BIG.DSK");
            paths << m_temp + names.last();
        }
        names.sort();
        QCOMPARE(filesIn(m_temp), names);
        if (pieces == 0) {
            QCOMPARE(value, image);
            QVERIFY(!disks.join(image));
            QCOMPARE(readFile(image), bytes);
            return;
        }
        QCOMPARE(value, paths.join(QLatin1Char(';')));
        for (int k = 0; k < pieces; ++k)
            QCOMPARE(readFile(paths.at(k)), bytes.mid(k * piece, piece));

        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(image, mode));
        changePiece(paths.first(), 0, 100, bytes);
        changePiece(paths.last(), pieces - 1, std::max<qint64>(0, size - (pieces - 1) * piece - 10), bytes);
        QVERIFY(disks.join(image));
        QCOMPARE(readFile(image), bytes);
        QCOMPARE(filesIn(m_temp), QStringList());
        QCOMPARE(filesIn(m_images), QStringList{QStringLiteral("BIG.DSK")});
        QCOMPARE(QFile::permissions(image) & ~QFileDevice::Permissions(0x0f00), mode);
    }

    void notSplit_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing image") << false;
        QTest::newRow("read-only image") << true;
    }

    void notSplit()
    {
        QFETCH(bool, exists);
        const QString image = m_images + QStringLiteral("/RO.DSK");
        const QByteArray bytes = randomBytes(2 * piece, 2);
        if (exists) {
            QVERIFY(writeFile(image, bytes));
            QVERIFY(QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        DiskPieces disks;
        QCOMPARE(disks.split(image, m_temp), image);
        QCOMPARE(filesIn(m_temp), QStringList());

        // Pieces left by someone else are not joined into it.
        QVERIFY(writeFile(m_temp + QStringLiteral("0RO.DSK"), QByteArray(piece, 'x')));
        QVERIFY(writeFile(m_temp + QStringLiteral("1RO.DSK"), QByteArray(piece, 'x')));
        QVERIFY(!disks.join(image));
        QCOMPARE(QFileInfo::exists(image), exists);
        if (exists)
            QCOMPARE(readFile(image), bytes);
        QVERIFY(QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !exists);
    }

    void failedSplitLeavesNoPieces()
    {
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        const QByteArray bytes = randomBytes(3 * piece, 3);
        QVERIFY(writeFile(image, bytes));
        QVERIFY(QDir().mkdir(m_temp + QStringLiteral("1BIG.DSK"))); // piece 1 cannot be written

        DiskPieces disks;
        QCOMPARE(disks.split(image, m_temp), image);
        QCOMPARE(filesIn(m_temp), QStringList{QStringLiteral("1BIG.DSK")});
        QVERIFY(!disks.join(image));
        QCOMPARE(readFile(image), bytes);
    }

    void brokenPiecesLeaveTheImage_data()
    {
        QTest::addColumn<int>("broken");
        QTest::addColumn<qint64>("newSize"); // -1: the piece is deleted
        QTest::newRow("missing piece") << 1 << qint64(-1);
        QTest::newRow("short piece") << 0 << piece - 1;
        QTest::newRow("short last piece") << 2 << qint64(0);
        QTest::newRow("grown piece") << 1 << piece + 1;
    }

    void brokenPiecesLeaveTheImage()
    {
        QFETCH(int, broken);
        QFETCH(qint64, newSize);
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        const QByteArray bytes = randomBytes(2 * piece + 5000, 4);
        QVERIFY(writeFile(image, bytes));
        DiskPieces disks;
        disks.split(image, m_temp);
        const QStringList paths = disks.piecePaths(image);
        QCOMPARE(paths.size(), 3);

        if (newSize < 0)
            QVERIFY(QFile::remove(paths.at(broken)));
        else
            QVERIFY(QFile::resize(paths.at(broken), newSize));
        QMap<QString, QByteArray> left;
        for (const QString &path : paths)
            left.insert(path, readFile(path));

        QVERIFY(!disks.join(image));
        QCOMPARE(readFile(image), bytes);
        QCOMPARE(filesIn(m_images), QStringList{QStringLiteral("BIG.DSK")});
        for (const QString &path : paths)
            QCOMPARE(readFile(path), left.value(path));
    }

    void sameImageInBothDrives()
    {
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        QByteArray bytes = randomBytes(2 * piece + 1, 5);
        QVERIFY(writeFile(image, bytes));
        DiskPieces disks;
        const QString a = disks.split(image, m_temp);
        changePiece(disks.piecePaths(image).at(1), 1, 7, bytes); // not undone by the second split
        QCOMPARE(disks.split(m_images + QStringLiteral("/../disks/BIG.DSK"), m_temp), a);
        QCOMPARE(filesIn(m_temp).size(), 3);

        QVERIFY(disks.join(image));
        QCOMPARE(readFile(image), bytes);
        QVERIFY(!disks.join(image));
        QCOMPARE(readFile(image), bytes);
    }

    void twoImagesWhosePiecesMeet_data()
    {
        QTest::addColumn<QString>("pathA");
        QTest::addColumn<QString>("pathB");
        QTest::addColumn<qint64>("sizeA");
        QTest::addColumn<qint64>("sizeB");
        QTest::newRow("one file name") << "A/GAME.DSK" << "B/GAME.DSK" << 3 * piece << 2 * piece + 9;
        QTest::newRow("piece 10 of one is piece 1 of the other")
            << "GAME.DSK" << "0GAME.DSK" << 11 * piece << 2 * piece;
    }

    void twoImagesWhosePiecesMeet()
    {
        QFETCH(QString, pathA);
        QFETCH(QString, pathB);
        QFETCH(qint64, sizeA);
        QFETCH(qint64, sizeB);
        const QString imageA = m_images + QLatin1Char('/') + pathA;
        const QString imageB = m_images + QLatin1Char('/') + pathB;
        QByteArray bytesA = randomBytes(sizeA, 6);
        QByteArray bytesB = randomBytes(sizeB, 7);
        QVERIFY(writeFile(imageA, bytesA));
        QVERIFY(writeFile(imageB, bytesB));

        DiskPieces disks;
        const QString valueA = disks.split(imageA, m_temp);
        const QString valueB = disks.split(imageB, m_temp);
        const QStringList piecesA = disks.piecePaths(imageA);
        const QStringList piecesB = disks.piecePaths(imageB);
        QCOMPARE(valueA, piecesA.join(QLatin1Char(';')));
        QCOMPARE(valueB, piecesB.join(QLatin1Char(';')));
        QCOMPARE(QFileInfo(piecesA.first()).path() + QLatin1Char('/'), m_temp);
        const QFileInfo folderB(QFileInfo(piecesB.first()).path());
        QCOMPARE(folderB.path() + QLatin1Char('/'), m_temp);
        for (int k = 0; k < piecesB.size(); ++k) {
            QCOMPARE(QFileInfo(piecesB.at(k)).fileName(), QString::number(k) + QFileInfo(imageB).fileName());
            QCOMPARE(readFile(piecesB.at(k)), bytesB.mid(k * piece, piece));
        }
        for (int k = 0; k < piecesA.size(); ++k)
            QCOMPARE(readFile(piecesA.at(k)), bytesA.mid(k * piece, piece));

        changePiece(piecesA.last(), piecesA.size() - 1, 1, bytesA);
        changePiece(piecesB.first(), 0, 2, bytesB);
        QVERIFY(disks.join(imageA));
        QVERIFY(disks.join(imageB));
        QCOMPARE(readFile(imageA), bytesA);
        QCOMPARE(readFile(imageB), bytesB);
        QCOMPARE(filesIn(m_temp), QStringList());
    }

    void eachLaunchSplitsAfresh()
    {
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        const QByteArray bytes = randomBytes(2 * piece, 8);
        QVERIFY(writeFile(image, bytes));
        DiskPieces disks;
        disks.split(image, m_temp);
        QByteArray unused = bytes;
        changePiece(disks.piecePaths(image).first(), 0, 0, unused);

        disks.reset(); // the emulator did not start and nothing was joined
        disks.split(image, m_temp);
        QCOMPARE(readFile(disks.piecePaths(image).first()), bytes.left(piece));
        QVERIFY(disks.join(image));
        QCOMPARE(readFile(image), bytes);
    }
};

QTEST_GUILESS_MAIN(DiskSplitTest)
#include "tst_disksplit.moc"
