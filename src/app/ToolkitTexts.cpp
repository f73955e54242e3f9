/*
 * Looks up Japanese for a few of Qt's own strings in a small fixed table. What the table lacks
 * yields a null QString, which Qt takes as "no translation" and then asks the next translator.
 */
#include "ToolkitTexts.h"

#include <cstring>

namespace {

struct Text
{
    const char *context;
    const char *source;
    const char *japanese;
};

constexpr Text texts[] = {
    {"QAbstractFileIconProvider", "Folder", "フォルダー"},
    {"QAbstractFileIconProvider", "File", "ファイル"},
    {"QAbstractFileIconProvider", "%1 File", "%1 ファイル"},
    {"QAbstractFileIconProvider", "Drive", "ドライブ"},
    {"QAbstractFileIconProvider", "Alias", "エイリアス"},
    {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
    {"QAbstractFileIconProvider", "Unknown", "不明"},
    {"QFileSystemModel", "Unknown", "不明"},
    {"QLocale", "%1 bytes", "%1 バイト"},
};

} // namespace

QString ToolkitTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!context || !sourceText)
        return QString();
    for (const Text &t : texts) {
        // Both texts must match exactly: "Unknown" stands under two contexts, and the source keeps
        // its placeholder, as in "%1 File".
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, sourceText) == 0)
            return QString::fromUtf8(t.japanese);
    }
    return QString();
}
