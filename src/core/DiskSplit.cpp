#include "DiskSplit.h"

#include "platform/PathIdentity.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 pieceSize = DiskPieces::pieceSize;

qint64 pieceCount(qint64 imageSize)
{
    return (imageSize + pieceSize - 1) / pieceSize;
}

qint64 expectedPieceSize(qint64 k, qint64 imageSize)
{
    return std::min(pieceSize, imageSize - k * pieceSize);
}

// An image that may be split and joined: an existing file that opens for reading and writing and is
// not marked read-only. The owner's write permission stands for the read-only mark, which holds for an
// administrator too.
bool openImage(QFile &file)
{
    const QFileInfo info(file.fileName());
    if (!info.isFile() || !info.permission(QFileDevice::WriteOwner))
        return false;
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered);
}

qint64 readFully(QFile &file, char *data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 n = file.read(data + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Reads piece `k` whole into `buffer`: exactly the bytes it must hold, no more.
bool readPiece(QFile &piece, qint64 length, QByteArray &buffer)
{
    return readFully(piece, buffer.data(), length) == length && piece.atEnd();
}

// Creates the piece as a new file: an existing file (or a link) of that name is never written through.
// `created` tells whether a file was made, so that a failure removes only what this split made.
bool writePiece(const QString &path, const char *data, qint64 length, bool &created)
{
    QFile piece(path);
    created = piece.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    if (!created)
        return false;
    const bool written = piece.write(data, length) == length;
    piece.close();
    return written && piece.error() == QFileDevice::NoError;
}

// A name someone already uses, as a file, a folder or a link (a dangling one too).
bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A sub-folder of `base` that did not exist before, so that no one else's files are in it.
QString makeOwnFolder(const QString &base)
{
    QDir dir(base);
    for (int n = 1; n < 1000; ++n) {
        const QString name = QStringLiteral("pieces-%1").arg(n);
        if (dir.mkdir(name))
            return dir.filePath(name);
    }
    return QString();
}

QStringList piecePathsIn(const QString &folder, const QString &imageFileName, qint64 count)
{
    QStringList paths;
    for (qint64 k = 0; k < count; ++k)
        paths << folder + QLatin1Char('/') + DiskPieces::pieceName(k, imageFileName);
    return paths;
}

void removeFiles(const QStringList &paths, const QString &ownFolder)
{
    for (const QString &path : paths)
        QFile::remove(path);
    if (!ownFolder.isEmpty())
        QDir().rmdir(ownFolder);
}

} // namespace

QString DiskPieces::pieceName(qint64 k, const QString &imageFileName)
{
    return QString::number(k) + imageFileName;
}

QString DiskPieces::joinFailureMessage(const QString &image, const QString &pieceFolder)
{
    return QStringLiteral("ディスクイメージの結合に失敗しました。\n") + QDir::toNativeSeparators(image) +
           QLatin1Char('\n') + QDir::toNativeSeparators(pieceFolder);
}

QString DiskPieces::Split::folder() const
{
    if (!ownFolder.isEmpty())
        return ownFolder;
    return pieces.isEmpty() ? QString() : QFileInfo(pieces.first()).path();
}

void DiskPieces::reset()
{
    m_splits.clear();
    m_kept.clear();
}

bool DiskPieces::sameImage(const Split &split, const QString &image)
{
    // An image that is gone since the split is still known by the path it was given as.
    const QString canonical = QFileInfo(image).canonicalFilePath();
    return canonical.isEmpty() ? platform::cleanAbsolute(image) == split.given : canonical == split.image;
}

const DiskPieces::Split *DiskPieces::find(const std::vector<Split> &splits, const QString &image) const
{
    if (image.isEmpty())
        return nullptr;
    const auto it =
        std::find_if(splits.begin(), splits.end(), [&image](const Split &s) { return sameImage(s, image); });
    return it == splits.end() ? nullptr : &*it;
}

bool DiskPieces::piecesIntact(const Split &split)
{
    if (pieceCount(split.size) != split.pieces.size())
        return false;
    for (qsizetype k = 0; k < split.pieces.size(); ++k) {
        const QFileInfo info(split.pieces.at(k));
        if (!info.isFile() || info.size() != expectedPieceSize(k, split.size))
            return false;
    }
    return true;
}

QString DiskPieces::split(const QString &image, const QString &pieceDir)
{
    const QString unsplit = platform::fileExists(image) ? platform::shortPath(image) : image;
    QFile in(image);
    if (!openImage(in))
        return unsplit;
    const qint64 size = in.size();
    if (size <= pieceSize)
        return unsplit;

    // The same image in the other drive: its pieces are already there.
    if (const Split *done = find(m_splits, image))
        return done->optionValue;

    const QString base = pieceDir.isEmpty() ? QString() : QDir(pieceDir).canonicalPath();
    if (base.isEmpty())
        return unsplit;
    const QString fileName = QFileInfo(image).fileName();
    const qint64 count = pieceCount(size);

    Split made;
    made.image = QFileInfo(image).canonicalFilePath();
    made.given = platform::cleanAbsolute(image);
    made.size = size;
    made.pieces = piecePathsIn(base, fileName, count);
    if (std::any_of(made.pieces.cbegin(), made.pieces.cend(), taken)) {
        made.ownFolder = makeOwnFolder(base);
        if (made.ownFolder.isEmpty())
            return unsplit;
        made.pieces = piecePathsIn(made.ownFolder, fileName, count);
    }

    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (qint64 k = 0; k < count; ++k) {
        const qint64 n = expectedPieceSize(k, size);
        bool created = false;
        if (readFully(in, buffer.data(), n) != n || !writePiece(made.pieces.at(k), buffer.constData(), n, created)) {
            // Half a set of pieces is no disk: the emulator gets the image itself and nothing is joined.
            removeFiles(made.pieces.mid(0, created ? k + 1 : k), made.ownFolder);
            // A name taken meanwhile (another launcher splitting an image of the same name): the pieces
            // go again into a new folder of their own.
            const bool takenMeanwhile = !created && made.ownFolder.isEmpty() && taken(made.pieces.at(k));
            if (!takenMeanwhile || !in.seek(0))
                return unsplit;
            made.ownFolder = makeOwnFolder(base);
            if (made.ownFolder.isEmpty())
                return unsplit;
            made.pieces = piecePathsIn(made.ownFolder, fileName, count);
            k = -1;
        }
    }

    QStringList shortPaths;
    for (const QString &piece : std::as_const(made.pieces))
        shortPaths << platform::shortPath(piece);
    made.optionValue = shortPaths.join(QLatin1Char(';'));
    m_splits.push_back(made);
    return made.optionValue;
}

// The joined image goes to a new file beside the image and takes its place only when complete.
// `pieceUnreadable` tells a piece that could not be read from a new file that could not be written.
bool DiskPieces::writeBeside(const Split &split, bool &pieceUnreadable)
{
    QSaveFile out(split.image);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (qsizetype k = 0; k < split.pieces.size(); ++k) {
        const qint64 n = expectedPieceSize(k, split.size);
        QFile piece(split.pieces.at(k));
        if (!piece.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !readPiece(piece, n, buffer)) {
            pieceUnreadable = true;
            out.cancelWriting();
            return false;
        }
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

// The pieces written over the image itself, for an image whose folder takes no new file. Every piece
// is opened first, so that a piece that cannot be read stops the join before the image is touched.
bool DiskPieces::writeInPlace(const Split &split)
{
    std::vector<std::unique_ptr<QFile>> pieces;
    for (const QString &path : split.pieces) {
        auto piece = std::make_unique<QFile>(path);
        if (!piece->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        pieces.push_back(std::move(piece));
    }
    QFile out(split.image);
    if (!openImage(out) || out.size() != split.size)
        return false;
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const qint64 n = expectedPieceSize(static_cast<qint64>(k), split.size);
        if (!readPiece(*pieces[k], n, buffer) || out.write(buffer.constData(), n) != n)
            return false;
    }
    return platform::syncToDisk(out);
}

DiskPieces::JoinResult DiskPieces::join(const QString &image)
{
    const Split *found = find(m_splits, image);
    if (!found)
        return JoinResult::NothingToJoin;
    const Split split = *found;
    std::erase_if(m_splits, [&split](const Split &s) { return s.given == split.given; });

    QFile probe(split.image);
    const bool joinable = openImage(probe) && probe.size() == split.size && piecesIntact(split);
    probe.close();
    bool pieceUnreadable = false;
    if (!joinable || (!writeBeside(split, pieceUnreadable) && (pieceUnreadable || !writeInPlace(split)))) {
        // The pieces hold the emulator's changes: they stay, and no later split writes over them.
        m_kept.push_back(split);
        return JoinResult::Failed;
    }
    removeFiles(split.pieces, split.ownFolder);
    return JoinResult::Joined;
}

QStringList DiskPieces::piecePaths(const QString &image) const
{
    const Split *split = find(m_splits, image);
    return split ? split->pieces : QStringList();
}

QString DiskPieces::keptFolder(const QString &image) const
{
    const Split *split = find(m_kept, image);
    return split ? split->folder() : QString();
}
