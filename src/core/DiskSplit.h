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
/// - a piece never takes the place of a file that exists (another medium's staged copy, another image's
///   pieces, pieces kept after a failed join): when any piece name is taken, all the pieces go to a new
///   sub-folder of the piece folder;
/// - `join` rebuilds only an image that was split, and only when every piece is there with the size it
///   must have. It writes a new file beside the image and puts it in place of the image when complete;
///   when no new file can be written there, it writes the pieces over the image itself. The pieces are
///   deleted only after the image holds them; on a failure they stay where they are.
class DiskPieces
{
public:
    static constexpr qint64 pieceSize = 737280;

    enum class JoinResult {
        NothingToJoin, ///< the image was not split in this launch (or was joined already)
        Joined,        ///< the image holds the pieces again; they are deleted
        Failed,        ///< the image could not take the pieces back; they are kept, see `keptFolder`
    };

    /// Starts a new launch: forgets the images split so far. Their pieces are left where they are.
    void reset();

    /// The disk option value for `image`: the list of the pieces' short paths joined by ";" when the
    /// image is larger than one piece and was split into `pieceDir` (or a new sub-folder of it); else the
    /// image's short path when the file exists, or `image` unchanged. A missing or read-only image is not
    /// split.
    QString split(const QString &image, const QString &pieceDir);

    /// Joins the pieces of an image split in this launch back into it and deletes them.
    JoinResult join(const QString &image);

    /// The paths of the pieces made for `image` in this launch and not joined yet, in piece order.
    QStringList piecePaths(const QString &image) const;

    /// The folder holding the pieces of `image` after its join failed in this launch; empty otherwise.
    QString keptFolder(const QString &image) const;

    /// The file name of piece `k` of an image whose file name is `imageFileName`.
    static QString pieceName(qint64 k, const QString &imageFileName);

    /// What the user is told when a join failed: the image and the folder where its pieces are.
    static QString joinFailureMessage(const QString &image, const QString &pieceFolder);

private:
    struct Split
    {
        QString image;      ///< canonical path of the image at the split
        QString given;      ///< the absolute, cleaned path given to `split`
        QString ownFolder;  ///< the sub-folder made for these pieces, or empty
        QStringList pieces; ///< absolute paths, in piece order
        QString optionValue;
        qint64 size = 0;
        QString folder() const;
    };

    static bool sameImage(const Split &split, const QString &image);
    const Split *find(const std::vector<Split> &splits, const QString &image) const;
    static bool piecesIntact(const Split &split);
    static bool writeBeside(const Split &split, bool &pieceUnreadable);
    static bool writeInPlace(const Split &split);

    std::vector<Split> m_splits;
    std::vector<Split> m_kept; ///< splits whose join failed in this launch
};
