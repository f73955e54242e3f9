/*
 * Translates host paths into DOS paths on two mounted drives. A path is first made absolute and
 * clean, then looked up among the forms already given; failing that it is checked part by part for
 * a direct spelling, and only when that fails does a numbered symbolic link stand in for it. The
 * checks read the host's folders, so the form depends on what exists at the first successful call
 * and stays the same afterwards.
 */
#include "emulators/dosbox/DosPathMapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dos {

namespace {

const QRegularExpression &shortNamePattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Z0-9_-]{1,8}(\\.[A-Z0-9_-]{1,3})?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isDeviceName(const QString &base)
{
    static const QRegularExpression re(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]|EMMXXXX0)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(base).hasMatch();
}

// Gives absolute paths without "." parts or doubled slashes, so that below() can compare them as
// plain text.
QString cleanDir(const QString &dir)
{
    return QDir::cleanPath(QDir(dir).absolutePath());
}

// The part of `path` below `root`, or a null text when `path` does not lie inside it ("" for the root).
QString below(const QString &path, const QString &root)
{
    if (path == root)
        return QStringLiteral("");
    // The closing slash keeps "/games2/A.DSK" from counting as inside "/games"; a root of "/" has
    // it already.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

// How many entries of `folder` have the name `name`, ignoring case.
int sameNames(const QString &folder, const QString &name)
{
    // Hidden and system entries are listed too, since they can clash with a name that differs only
    // in case.
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int n = 0;
    for (const QString &e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    }
    return n;
}

} // namespace

bool isShortName(const QString &name)
{
    if (!shortNamePattern().match(name).hasMatch())
        return false;
    // The device check takes the text before the first dot, so "NUL.DSK" is refused although it
    // fits the pattern.
    return !isDeviceName(name.section(QLatin1Char('.'), 0, 0));
}

DosPathMapper::DosPathMapper(const QString &startDir, const QString &tempDir, const QString &linkDir)
    : m_startDir(cleanDir(startDir))
    , m_tempDir(cleanDir(tempDir))
    , m_linkDir(cleanDir(linkDir))
{
}

QString DosPathMapper::directForm(const QString &path) const
{
    // The deeper mount wins when one lies inside the other.
    QString root = m_startDir;
    QChar drive = QLatin1Char('C');
    QString rest = below(path, m_startDir);
    const QString inTemp = below(path, m_tempDir);
    // With "/u" as C: and "/u/tmp" as D:, "/u/tmp/R1/M001.DSK" lies below both; the longer root
    // wins and the form is "D:\R1\M001.DSK".
    if (!inTemp.isNull() && (rest.isNull() || m_tempDir.size() > m_startDir.size())) {
        root = m_tempDir;
        drive = QLatin1Char('D');
        rest = inTemp;
    }
    if (rest.isNull())
        return QString();

    QString form = QString(drive) + QStringLiteral(":\\");
    if (rest.isEmpty())
        return form;
    const QStringList parts = rest.split(QLatin1Char('/'));
    QString folder = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (!isShortName(part))
            return QString();
        const QString host = folder + QLatin1Char('/') + part;
        // exists() follows links, so a link whose target is missing needs the second test to count
        // as present.
        const bool exists = QFileInfo(host).exists() || QFileInfo(host).isSymLink();
        const int same = sameNames(folder, part);
        // An existing part must be the only entry of its name: with "GAME.DSK" and "game.dsk" side
        // by side the count is 2 and the path needs a link. A missing part must clash with
        // nothing.
        if (exists ? same != 1 : same != 0)
            return QString();
        // A file the program creates gets an upper-case name on the host: only such a name lands
        // where the host path says.
        if (!exists && part != part.toUpper())
            return QString();
        if (i > 0)
            form += QLatin1Char('\\');
        form += part;
        folder = host;
    }
    return form;
}

QString DosPathMapper::dosPath(const QString &hostPath)
{
    if (hostPath.isEmpty())
        return QString();
    // The cleaned path is the key, so "A.DSK" and "./A.DSK" share one form and at most one link.
    const QString path = QDir::cleanPath(QDir(m_startDir).absoluteFilePath(hostPath));
    const auto known = m_forms.constFind(path);
    if (known != m_forms.constEnd())
        return *known;
    QString form = directForm(path);
    if (form.isEmpty())
        form = linkTo(path);
    // A failure is not stored, so a later call for the same path tries again.
    if (!form.isEmpty())
        m_forms.insert(path, form);
    return form;
}

QString DosPathMapper::linkTo(const QString &target)
{
    // Asks directForm() and not dosPath(): a link folder that itself needed a link would lead back
    // here without end.
    const QString folderForm = directForm(m_linkDir);
    if (folderForm.isEmpty())
        return QString();
    const QString suffix = QFileInfo(target).suffix();
    // The "M." in front lets isShortName() judge the suffix alone: "Long Game.dsk" gives
    // "M001.DSK", while a suffix of four letters is dropped and leaves "M001".
    const QString extension = !suffix.isEmpty() && isShortName(QStringLiteral("M.") + suffix)
                                  ? QLatin1Char('.') + suffix.toUpper()
                                  : QString();
    // The counter runs on across calls and also passes over names already taken; stopping at 999
    // keeps the number at three digits.
    for (int tries = 0; tries < 1000 && m_count < 999; ++tries) {
        const QString name = QStringLiteral("M%1").arg(++m_count, 3, 10, QLatin1Char('0')) + extension;
        const QString link = m_linkDir + QLatin1Char('/') + name;
        if (sameNames(m_linkDir, name) != 0)
            continue;
        if (!QFile::link(target, link))
            return QString();
        m_links.append(link);
        return folderForm.endsWith(QLatin1Char('\\')) ? folderForm + name : folderForm + QLatin1Char('\\') + name;
    }
    return QString();
}

} // namespace dos
