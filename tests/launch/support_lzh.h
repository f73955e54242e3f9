#pragma once

// LZH archives for tests, made with the archiver `lha` and read back with the independent reader `lhasa`; ZIP
// archives made and read with Info-ZIP's zip and unzip.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lzh {

using Members = QList<QPair<QString, QByteArray>>;

/// Patterned bytes that tell one image from another (`seed`) and one offset from another.
inline QByteArray image(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u ^ static_cast<quint32>(seed * 977);
    for (qsizetype i = 0; i < size; ++i) {
        // Runs of repeated bytes, so the archive compresses, with a varying value, so offsets differ.
        if (i % 64 == 0) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
        }
        bytes[i] = static_cast<char>((x >> ((i / 64) % 4 * 8)) & 0xff);
    }
    return bytes;
}

inline bool runLha(const QStringList &args, const QString &workingDirectory)
{
    QProcess lha;
    lha.setWorkingDirectory(workingDirectory);
    lha.start(QStringLiteral("lha"), args);
    return lha.waitForFinished(120000) && lha.exitStatus() == QProcess::NormalExit && lha.exitCode() == 0;
}

/// Creates `archivePath` (absolute) holding the members, made with `lha a`.
inline bool make(const QString &archivePath, const Members &members)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    QStringList args{QStringLiteral("aq"), archivePath};
    for (const auto &[name, bytes] : members) {
        const QString path = scratch.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
        args << name;
    }
    return runLha(args, scratch.path());
}

/// A member's content as the independent reader `lhasa` extracts it; a null array when the archive
/// lacks it or cannot be read. (lhasa gives the all-capital names of DOS archives in lower case.)
inline QByteArray member(const QString &archivePath, const QString &name)
{
    QTemporaryDir out;
    QProcess lhasa;
    lhasa.setWorkingDirectory(out.path());
    lhasa.start(QStringLiteral("lhasa"), {QStringLiteral("xqfw=") + out.path(), archivePath});
    if (!lhasa.waitForFinished(120000) || lhasa.exitStatus() != QProcess::NormalExit || lhasa.exitCode() != 0)
        return QByteArray();
    for (const QString &candidate : {name, name.toLower()}) {
        QFile f(out.filePath(candidate));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return QByteArray();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

/// `bytes` with `text` written over it at `offset`.
inline QByteArray poked(QByteArray bytes, qsizetype offset, const QByteArray &text)
{
    bytes.replace(offset, text.size(), text);
    return bytes;
}

/// Every file and folder under `dir`, relative to it.
inline QStringList entriesUnder(const QString &dir)
{
    QStringList entries;
    QDir base(dir);
    const QFileInfoList infos = base.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &info : infos) {
        entries << info.fileName();
        if (info.isDir()) {
            for (const QString &inner : entriesUnder(info.absoluteFilePath()))
                entries << info.fileName() + QLatin1Char('/') + inner;
        }
    }
    return entries;
}

/// A ZIP archive made by Info-ZIP's zip from the members (without extra fields), beside the LZH ones.
inline bool makeZip(const QString &archivePath, const Members &members)
{
    QTemporaryDir scratch;
    QStringList args{QStringLiteral("-q"), QStringLiteral("-X"), archivePath};
    for (const auto &[name, bytes] : members) {
        if (!writeFile(scratch.filePath(name), bytes))
            return false;
        args << name;
    }
    QProcess zip;
    zip.setWorkingDirectory(scratch.path());
    zip.start(QStringLiteral("zip"), args);
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

/// A member of a ZIP archive as Info-ZIP's unzip reads it; null when it cannot.
inline QByteArray zipMember(const QString &archive, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

} // namespace lzh
