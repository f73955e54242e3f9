#pragma once

#include <QString>
#include <QStringList>

#include <vector>

/// The pieces of the large disk images of one fMSX-AT launch.
///
/// fMSX-AT takes a disk image larger than one piece (737,280 bytes) as a list of pieces. `split` cuts
/// an image into pieces named by the decimal piece number before the image's file name ("0BIG.DSK",
/// "1BIG.DSK", ...) and gives the emulator's disk option value; `join` puts the pieces, as the emulator
/// left them, back into the image.
///
/// The object remembers which image's pieces are where during a launch:
/// - the same image named in both drives is split once and both drives get the same pieces;
/// - an image whose pieces would take the place of pieces made earlier in the launch for another image
///   (two images of one file name in different folders) gets a sub-folder of the piece folder of its own;
/// - `join` rebuilds only an image that was split, and only when every piece is there with the size it
///   must have; it writes a new file beside the image and puts it in place of the image when complete,
///   so on any failure the image keeps its bytes and the pieces stay where they are.
class DiskPieces
{
public:
    static constexpr qint64 pieceSize = 737280;

    /// Starts a new launch: forgets the images split so far. Their pieces are left where they are.
    void reset();

    /// The disk option value for `image`: the list of the pieces' short paths joined by ";" when the
    /// image is larger than one piece and was split into `pieceDir`; else the image's short path when
    /// the file exists, or `image` unchanged. A missing or read-only image is not split.
    QString split(const QString &image, const QString &pieceDir);

    /// Joins the pieces of an image split in this launch back into it and deletes them. True when the
    /// image was rebuilt; false, with the image and the pieces untouched, when there is nothing to join
    /// or a piece is missing, has the wrong size or cannot be read, or the new image cannot be written.
    bool join(const QString &image);

    /// The paths of the pieces made for `image` in this launch, in piece order; empty when none.
    QStringList piecePaths(const QString &image) const;

    /// The file name of piece `k` of an image whose file name is `imageFileName`.
    static QString pieceName(qint64 k, const QString &imageFileName);

private:
    struct Split
    {
        QString image;      ///< canonical path of the image
        QString ownFolder;  ///< the sub-folder made for these pieces, or empty
        QStringList pieces; ///< absolute paths, in piece order
        QString optionValue;
        qint64 size = 0;
    };

    const Split *find(const QString &imageKey) const;
    bool collides(const QStringList &pieces, const QString &imageKey) const;
    bool piecesIntact(const Split &split) const;
    void forget(QString imageKey);

    std::vector<Split> m_splits;
};
