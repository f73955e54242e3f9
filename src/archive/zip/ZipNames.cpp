/*
 * Turns stored member names into texts with '/' between folders and answers questions about them:
 * whether they stay below a folder, name a file or match another name. decode() ends in
 * normalized(), and the safety tests and components() normalize their argument again, so they take
 * either separator. No state is kept between calls.
 */
#include "ZipNames.h"

#include "core/Sjis.h"

#include <QStringDecoder>
#include <QStringList>

namespace archive::zip {

QString ZipNames::decode(const QByteArray &raw, const QByteArray &strict)
{
    if (raw == strict)
        return normalized(QString::fromUtf8(raw));
    // Unflagged: Windows-31J, unless the bytes are not Windows-31J but are UTF-8 (with a character beyond
    // ASCII, as they are here), as archivers on Linux store names without saying so.
    if (!sjis::isValid(raw)) {
        // Stateless makes a sequence cut off at the end count as an error instead of waiting for a
        // next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(raw);
        if (!utf8.hasError())
            return normalized(text);
    }
    return normalized(sjis::decode(raw));
}

QString ZipNames::normalized(const QString &name)
{
    QString out = name;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

bool ZipNames::isSafe(const QString &name)
{
    const QString n = normalized(name);
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || n.contains(QChar(0)))
        return false;
    // Both "C:/x" and "C:x" are refused, while "1:x" passes.
    if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].unicode() < 128 && n[0].isLetter())
        return false;
    const QStringList parts = components(n);
    // Only a whole component counts: "a/../b" is refused and "a..b" passes. "./" leaves no
    // components and is refused too.
    return !parts.isEmpty() && !parts.contains(QStringLiteral(".."));
}

bool ZipNames::isFileName(const QString &name)
{
    return isSafe(name) && !normalized(name).endsWith(QLatin1Char('/'));
}

QStringList ZipNames::components(const QString &name)
{
    QStringList parts = normalized(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

// Separators are not normalized here, so the caller does that first.
bool ZipNames::equalIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') ? char16_t(u - 'A' + 'a') : u;
    };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace archive::zip
