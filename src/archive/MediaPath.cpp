/*
 * Splits media paths at their last asterisk, so a*b*c yields a*b and c.
 */
#include "MediaPath.h"

namespace media {

int FindLZH(const QString &path, QString &archivePart)
{
    const int index = path.lastIndexOf(QLatin1Char('*'));
    if (index < 0) {
        archivePart = path;
        return 0;
    }
    archivePart = path.left(index);
    // Counting from 1 keeps 0 free to mean no asterisk.
    return index + 1;
}

QString memberPart(const QString &path)
{
    const int index = path.lastIndexOf(QLatin1Char('*'));
    return index < 0 ? QString() : path.mid(index + 1);
}

} // namespace media
