/*
 * Exercises DiskPieces on real files: split() copies a large disk image into numbered pieces and
 * returns the text naming them, a test changes pieces as an emulator would, and join() puts them
 * back into the image. Tests that change a piece keep a byte array in step through changePiece()
 * and compare it with the files afterwards. The same DiskPieces object has to be used from split()
 * to join(), because it remembers which pieces belong to which image; pieces it did not make are
 * not joined. The failure tests check that a refused join leaves the pieces as they were.
 */
#include "core/DiskSplit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 piece = DiskPieces::pieceSize;
using Join = DiskPieces::JoinResult;

// No file of this process may grow past `bytes` while it lives, as on a file system that is nearly full.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered; the hard limit stays, so the destructor may raise it again
    // without special rights. A write past the limit would end the process through SIGXFSZ; with
    // the signal ignored it fails with an error that the code under test gets to see. The limit
    // holds for the whole process, so the tests keep the object in a small block.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

// The seed fixes the bytes, so a failure can be repeated. Random content also shows pieces put
// back in the wrong order or at the wrong place, which a uniform fill would hide.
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

// The marker text keeps a file that cannot be opened apart from an empty one, so a missing file
// does not pass as empty content.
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
    // The text has 23 bytes; near the end of a piece it is cut so that the piece does not grow,
    // since join() refuses a piece of the wrong size. With 10 bytes left, just `written by` is
    // written.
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

    // Folders are listed as well, so a leftover piece folder shows up, and QDir::System brings in
    // links whose target is missing. Hidden names are not listed.
    QStringList filesIn(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
        // Both folders are made anew for the next row, so pieces kept by a failed join do not take
        // names there.
        QVERIFY(QDir(m_images).removeRecursively());
        QVERIFY(QDir(m_temp).removeRecursively());
    }

    void splitAndJoin_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("pieces");
        // A size of exactly one piece means no split, marked by 0: the value is then the image's
        // own path. One byte more gives a full piece and a second one of 1 byte.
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
        // By name `10BIG.DSK` comes before `1BIG.DSK`, so with eleven pieces the names need
        // sorting to match the listing. `paths` stays in piece order, which the returned value has
        // to follow.
        names.sort();
        QCOMPARE(filesIn(m_temp), names);
        if (pieces == 0) {
            QCOMPARE(value, image);
            QCOMPARE(disks.join(image), Join::NothingToJoin);
            QCOMPARE(readFile(image), bytes);
            return;
        }
        QCOMPARE(value, paths.join(QLatin1Char(';')));
        for (int k = 0; k < pieces; ++k)
            QCOMPARE(readFile(paths.at(k)), bytes.mid(k * piece, piece));

        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(image, mode));
        changePiece(paths.first(), 0, 100, bytes);
        // The last change ends at the image's last byte. With 10 * piece + 4096 bytes the last
        // piece has 4096, so the offset is 4086 and 10 bytes change. With piece + 1 the difference
        // is -9, max() makes it 0 and the single byte is changed.
        changePiece(paths.last(), pieces - 1, std::max<qint64>(0, size - (pieces - 1) * piece - 10), bytes);
        QCOMPARE(disks.join(image), Join::Joined);
        QCOMPARE(readFile(image), bytes);
        QCOMPARE(filesIn(m_temp), QStringList());
        QCOMPARE(filesIn(m_images), QStringList{QStringLiteral("BIG.DSK")});
        // The masked bits are those for the current user, which Qt adds to the owner, group and
        // other bits when it reads permissions.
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
        // Neither a missing nor a read-only image is cut up: the caller gets the path of the image
        // itself, and nothing appears in the piece folder.
        QCOMPARE(disks.split(image, m_temp), image);
        QCOMPARE(filesIn(m_temp), QStringList());

        // Pieces left by someone else are not joined into it.
        QVERIFY(writeFile(m_temp + QStringLiteral("0RO.DSK"), QByteArray(piece, 'x')));
        QVERIFY(writeFile(m_temp + QStringLiteral("1RO.DSK"), QByteArray(piece, 'x')));
        QCOMPARE(disks.join(image), Join::NothingToJoin);
        QCOMPARE(QFileInfo::exists(image), exists);
        if (exists)
            QCOMPARE(readFile(image), bytes);
        QVERIFY(QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !exists);
    }

    // A piece that cannot be written (the file system is full): the emulator gets the image itself, and of
    // the pieces nothing is left, while a file that was there before (pieces kept by an earlier launch)
    // stays as it was.
    void failedSplitLeavesNoPieces()
    {
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        const QByteArray bytes = randomBytes(3 * piece, 3);
        QVERIFY(writeFile(image, bytes));
        const QByteArray kept = randomBytes(piece, 30);
        // The name of the first piece is taken, so the split has to use a folder of its own, and
        // that folder must be gone too after the failure.
        QVERIFY(writeFile(m_temp + QStringLiteral("0BIG.DSK"), kept));

        DiskPieces disks;
        {
            // Half a piece is too little for the first piece already. The image and the kept file
            // were written before, as the limit would stop them too, and the block lifts the limit
            // before the results are checked.
            const FileSizeLimit limit(piece / 2);
            QVERIFY(limit.isSet());
            QCOMPARE(disks.split(image, m_temp), image);
        }
        QCOMPARE(filesIn(m_temp), QStringList{QStringLiteral("0BIG.DSK")});
        QCOMPARE(readFile(m_temp + QStringLiteral("0BIG.DSK")), kept);
        QCOMPARE(disks.join(image), Join::NothingToJoin);
        QCOMPARE(readFile(image), bytes);
    }

    void brokenPiecesLeaveTheImage_data()
    {
        QTest::addColumn<int>("broken");
        QTest::addColumn<qint64>("newSize"); // -1: the piece is deleted
        // The image is cut into pieces of piece, piece and 5000 bytes, and these rows give one of
        // them another size or delete it. A single byte too few or too many is enough for the join
        // to be refused.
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
        // A deleted piece is recorded as the marker text of readFile(), so the comparison at the
        // end also notices if join() makes it anew.
        QMap<QString, QByteArray> left;
        for (const QString &path : paths)
            left.insert(path, readFile(path));

        QCOMPARE(disks.join(image), Join::Failed);
        QCOMPARE(disks.keptFolder(image) + QLatin1Char('/'), m_temp);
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
        // The second path takes a detour through `..` but means the same file, so the first split
        // is reused and the same value comes back. Cutting the image again into the same names
        // would overwrite the change just made to piece 1.
        QCOMPARE(disks.split(m_images + QStringLiteral("/../disks/BIG.DSK"), m_temp), a);
        QCOMPARE(filesIn(m_temp).size(), 3);

        QCOMPARE(disks.join(image), Join::Joined);
        QCOMPARE(readFile(image), bytes);
        // A successful join ends the record of the image, so the join for the second drive finds
        // nothing and leaves the file alone.
        QCOMPARE(disks.join(image), Join::NothingToJoin);
        QCOMPARE(readFile(image), bytes);
    }

    void twoImagesWhosePiecesMeet_data()
    {
        QTest::addColumn<QString>("pathA");
        QTest::addColumn<QString>("pathB");
        QTest::addColumn<qint64>("sizeA");
        QTest::addColumn<qint64>("sizeB");
        QTest::newRow("one file name") << "A/GAME.DSK"
                                       << "B/GAME.DSK" << 3 * piece << 2 * piece + 9;
        // Piece 10 of GAME.DSK is `10` + `GAME.DSK`, and piece 1 of 0GAME.DSK is `1` +
        // `0GAME.DSK`: both give 10GAME.DSK. Eleven pieces are the fewest that reach index 10.
        QTest::newRow("piece 10 of one is piece 1 of the other") << "GAME.DSK"
                                                                 << "0GAME.DSK" << 11 * piece << 2 * piece;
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
        // The first image gets the piece folder itself, the second a folder one level below it,
        // although in the second row just one name is in the way.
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
        QCOMPARE(disks.join(imageA), Join::Joined);
        QCOMPARE(disks.join(imageB), Join::Joined);
        QCOMPARE(readFile(imageA), bytesA);
        QCOMPARE(readFile(imageB), bytesB);
        QCOMPARE(filesIn(m_temp), QStringList());
    }

    // Names that someone already uses (another medium's staged copy, a folder, a dangling link, which
    // would take the piece's bytes somewhere else): all the pieces go to a new folder, and what was there
    // stays as it was.
    void takenPieceNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("staged copy") << "file";
        QTest::newRow("folder") << "folder";
        QTest::newRow("dangling link") << "link";
    }

    void takenPieceNames()
    {
        QFETCH(QString, kind);
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        QByteArray bytes = randomBytes(3 * piece, 9);
        QVERIFY(writeFile(image, bytes));
        const QString takenName = m_temp + QStringLiteral("1BIG.DSK");
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        if (kind == QLatin1String("file"))
            QVERIFY(writeFile(takenName, "staged"));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(takenName));
        else
            QVERIFY(QFile::link(elsewhere, takenName));

        DiskPieces disks;
        const QString value = disks.split(image, m_temp);
        const QStringList pieces = disks.piecePaths(image);
        QCOMPARE(value, pieces.join(QLatin1Char(';')));
        QCOMPARE(pieces.size(), 3);
        // Only 1BIG.DSK is taken, while 0BIG.DSK and 2BIG.DSK are free, yet the three pieces must
        // share one new folder directly below m_temp.
        const QString folder = QFileInfo(pieces.first()).path();
        QCOMPARE(QFileInfo(folder).path() + QLatin1Char('/'), m_temp);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(pieces.at(k), folder + QLatin1Char('/') + QString::number(k) + QStringLiteral("BIG.DSK"));
            QCOMPARE(readFile(pieces.at(k)), bytes.mid(k * piece, piece));
        }
        // exists() follows links, so in the link row this would be true if a piece had been
        // written through the link to its target.
        QVERIFY(!QFileInfo::exists(elsewhere));
        if (kind == QLatin1String("file"))
            QCOMPARE(readFile(takenName), QByteArray("staged"));

        changePiece(pieces.at(1), 1, 5, bytes);
        QCOMPARE(disks.join(image), Join::Joined);
        QCOMPARE(readFile(image), bytes);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(filesIn(m_temp), QStringList{QStringLiteral("1BIG.DSK")});
        QVERIFY(!QFileInfo::exists(elsewhere));
    }

    // A join that cannot put the pieces back: the pieces, with the emulator's changes, stay where they
    // are, the image is not cut short, and the next launch splits into a folder of its own, so the kept
    // pieces are never written over.
    void failedJoinKeepsThePieces_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("image marked read-only") << "read-only";
        QTest::newRow("image removed") << "removed";
        QTest::newRow("file system full") << "full";
    }

    void failedJoinKeepsThePieces()
    {
        QFETCH(QString, cause);
        const QString image = m_images + QStringLiteral("/BIG.DSK");
        const QByteArray bytes = randomBytes(2 * piece + 100, 10);
        QVERIFY(writeFile(image, bytes));
        DiskPieces disks;
        disks.split(image, m_temp);
        const QStringList pieces = disks.piecePaths(image);
        QCOMPARE(pieces.size(), 3);
        QByteArray changed = bytes;
        changePiece(pieces.at(0), 0, 10, changed);
        changePiece(pieces.at(2), 2, 20, changed);

        Join result = Join::Joined;
        if (cause == QLatin1String("full")) {
            // Whether a new file or the image itself is written, the bytes past this limit are
            // refused, so the join fails on the way.
            const FileSizeLimit limit(piece / 2);
            QVERIFY(limit.isSet());
            result = disks.join(image);
        } else {
            if (cause == QLatin1String("read-only"))
                QVERIFY(QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            else
                QVERIFY(QFile::remove(image));
            result = disks.join(image);
        }
        QCOMPARE(result, Join::Failed);
        QCOMPARE(disks.keptFolder(image) + QLatin1Char('/'), m_temp);
        // A failed set is not tried a second time, although its pieces are still on the disk.
        QCOMPARE(disks.join(image), Join::NothingToJoin);
        QByteArray inPieces;
        for (const QString &path : pieces)
            inPieces += readFile(path);
        QCOMPARE(inPieces, changed);
        if (cause == QLatin1String("read-only"))
            QCOMPARE(readFile(image), bytes);
        // For a full file system the promise is the length: the image is not cut short. Its
        // content is not compared, which is why `now` is read afresh below.
        if (cause == QLatin1String("full"))
            QCOMPARE(QFileInfo(image).size(), bytes.size());
        if (cause == QLatin1String("removed"))
            QVERIFY(writeFile(image, bytes));
        // split() leaves a read-only image whole, so the next launch needs the write permission
        // back.
        QVERIFY(QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        // The next launch.
        disks.reset();
        const QByteArray now = readFile(image);
        disks.split(image, m_temp);
        const QStringList fresh = disks.piecePaths(image);
        QCOMPARE(fresh.size(), 3);
        QVERIFY(QFileInfo(fresh.first()).path() + QLatin1Char('/') != m_temp);
        QCOMPARE(disks.join(image), Join::Joined);
        QCOMPARE(readFile(image), now);
        inPieces.clear();
        for (const QString &path : pieces)
            inPieces += readFile(path);
        QCOMPARE(inPieces, changed);
    }

    // No new file can be made beside the image (its folder takes none, or the temporary name is too long
    // for the file system), while the image itself may be written: the pieces are written over it.
    void joinInPlace_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("name too long for a new file") << "long name";
        QTest::newRow("folder not writable") << "folder";
    }

    void joinInPlace()
    {
        QFETCH(QString, cause);
        if (cause == QLatin1String("folder") && geteuid() == 0)
            QSKIP("every folder takes new files of the administrator");
        // 246 + 4 characters make a name of 250 bytes, which fits the usual limit of 255, and so
        // does a piece name with its digit in front. A temporary name that adds more than 5
        // characters does not.
        const QString name = cause == QLatin1String("long name")
                                 ? QString(246, QLatin1Char('L')) + QStringLiteral(".DSK")
                                 : QStringLiteral("BIG.DSK");
        const QString image = m_images + QLatin1Char('/') + name;
        QByteArray bytes = randomBytes(2 * piece + 7, 11);
        QVERIFY(writeFile(image, bytes));
        // A second name of the image's file: it sees the join only when the file itself is written.
        const QString alias = m_dir.filePath(QStringLiteral("alias"));
        QCOMPARE(::link(QFile::encodeName(image).constData(), QFile::encodeName(alias).constData()), 0);

        DiskPieces disks;
        disks.split(image, m_temp);
        const QStringList pieces = disks.piecePaths(image);
        QCOMPARE(pieces.size(), 3);
        changePiece(pieces.at(1), 1, 30, bytes);
        const QFileDevice::Permissions open = QFile::permissions(m_images);
        // Without write permission on the folder no entry can be made or renamed in it, while the
        // file's own mode still lets its content be written.
        if (cause == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(m_images, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const Join result = disks.join(image);
        // The mode goes back before the checks: a failed check leaves the test at once, and
        // cleanup() could not empty the folder then.
        QVERIFY(QFile::setPermissions(m_images, open));

        QCOMPARE(result, Join::Joined);
        QCOMPARE(readFile(image), bytes);
        QCOMPARE(readFile(alias), bytes);
        QCOMPARE(filesIn(m_images), QStringList{name});
        QCOMPARE(filesIn(m_temp), QStringList());
        // The alias lies in m_dir itself, outside the two folders that cleanup() removes; left
        // there, it would make link() fail in the next row.
        QVERIFY(QFile::remove(alias));
    }
};

QTEST_GUILESS_MAIN(DiskSplitTest)
#include "tst_disksplit.moc"
