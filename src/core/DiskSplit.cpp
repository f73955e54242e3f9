#include "DiskSplit.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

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

QString imageKey(const QString &image)
{
    return QFileInfo(image).canonicalFilePath();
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

bool writePiece(const QString &path, const char *data, qint64 length)
{
    QFile piece(path);
    if (!piece.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    const bool written = piece.write(data, length) == length;
    piece.close();
    return written && piece.error() == QFileDevice::NoError;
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

void DiskPieces::reset()
{
    m_splits.clear();
}

const DiskPieces::Split *DiskPieces::find(const QString &imageKey) const
{
    if (imageKey.isEmpty())
        return nullptr;
    const auto it = std::find_if(m_splits.begin(), m_splits.end(),
                                 [&imageKey](const Split &s) { return QFileInfo(s.image) == QFileInfo(imageKey); });
    return it == m_splits.end() ? nullptr : &*it;
}

void DiskPieces::forget(QString imageKey)
{
    std::erase_if(m_splits, [&imageKey](const Split &s) { return s.image == imageKey; });
}

bool DiskPieces::collides(const QStringList &pieces, const QString &imageKey) const
{
    for (const Split &other : m_splits) {
        if (other.image == imageKey)
            continue;
        for (const QString &piece : pieces) {
            const QFileInfo info(piece);
            if (info == QFileInfo(other.image))
                return true;
            for (const QString &taken : other.pieces) {
                if (info == QFileInfo(taken))
                    return true;
            }
        }
    }
    return false;
}

bool DiskPieces::piecesIntact(const Split &split) const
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
    const QString key = imageKey(image);
    if (const Split *done = find(key)) {
        if (done->size == size && piecesIntact(*done))
            return done->optionValue;
        forget(done->image);
    }

    const QString base = pieceDir.isEmpty() ? QString() : QDir(pieceDir).canonicalPath();
    if (base.isEmpty())
        return unsplit;
    const QString fileName = QFileInfo(image).fileName();
    const qint64 count = pieceCount(size);

    Split made;
    made.image = key;
    made.size = size;
    made.pieces = piecePathsIn(base, fileName, count);
    if (collides(made.pieces, key)) {
        made.ownFolder = makeOwnFolder(base);
        if (made.ownFolder.isEmpty())
            return unsplit;
        made.pieces = piecePathsIn(made.ownFolder, fileName, count);
    }

    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (qint64 k = 0; k < count; ++k) {
        const qint64 n = expectedPieceSize(k, size);
        if (readFully(in, buffer.data(), n) != n || !writePiece(made.pieces.at(k), buffer.constData(), n)) {
            // Half a set of pieces is no disk: the emulator gets the image itself and nothing is joined.
            removeFiles(made.pieces.mid(0, k + 1), made.ownFolder);
            return unsplit;
        }
    }

    QStringList shortPaths;
    for (const QString &piece : std::as_const(made.pieces))
        shortPaths << platform::shortPath(piece);
    made.optionValue = shortPaths.join(QLatin1Char(';'));
    m_splits.push_back(made);
    return made.optionValue;
}

bool DiskPieces::join(const QString &image)
{
    const Split *found = find(imageKey(image));
    if (!found)
        return false;
    const Split split = *found;

    QFile probe(image);
    if (!openImage(probe))
        return false;
    const qint64 size = probe.size();
    probe.close();
    if (size != split.size || !piecesIntact(split))
        return false;

    // The joined image goes to a new file beside the image and takes its place only when complete.
    QSaveFile out(split.image);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (qsizetype k = 0; k < split.pieces.size(); ++k) {
        const qint64 n = expectedPieceSize(k, size);
        QFile piece(split.pieces.at(k));
        if (!piece.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || readFully(piece, buffer.data(), n) != n
            || !piece.atEnd() || out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;

    removeFiles(split.pieces, split.ownFolder);
    forget(split.image);
    return true;
}

QStringList DiskPieces::piecePaths(const QString &image) const
{
    const Split *split = find(imageKey(image));
    return split ? split->pieces : QStringList();
}
