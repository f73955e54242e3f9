#pragma once

#include <QString>
#include <QStringList>

/// The history files `disklog`, `romlog` and `taplog`: one path per line, in Windows-31J, every line
/// ended by CR LF, oldest first.
namespace history {

/// The entries of a history file. A missing file (or a folder of that name) gives no entries. An
/// existing file always gives at least one: an empty or unreadable file gives one empty entry, as the
/// reading takes one line before it looks for the end. Lines end at CR LF or LF; empty lines and
/// repeats stay.
QStringList read(const QString &fileName);

/// Replaces the file's content with the entries, each followed by CR LF (an empty list gives an empty
/// file). The new content is written whole or not at all: a file that cannot be written keeps its
/// old content. Returns false then; callers go on without telling the user.
bool write(const QString &fileName, const QStringList &entries);

/// The bytes `write` puts in a file.
QByteArray encode(const QStringList &entries);

} // namespace history
