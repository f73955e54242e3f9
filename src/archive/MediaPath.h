#pragma once

#include <QString>

/// Media paths: a plain image path, or an archive's path, "*", and a member's name. The last
/// asterisk separates the two.
namespace media {

/// The position (from 1) of the last asterisk in `path`, 0 when there is none; `archivePart` receives
/// the text before that asterisk, or the whole path when there is none.
int FindLZH(const QString &path, QString &archivePart);

/// The text after the last asterisk; empty for a plain path.
QString memberPart(const QString &path);

} // namespace media
