#pragma once

#include <QByteArray>
#include <QString>

/// The Japanese ANSI code page, Windows-31J, in which every file and every text given to the archive
/// library is written.
namespace sjis {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

} // namespace sjis
