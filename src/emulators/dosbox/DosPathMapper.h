#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

/// Running DOS programs through DOSBox: host paths in the form a DOS program can open.
namespace dos {

/// True when a DOS program reaches a file of this name as written: one to eight of A-Z, 0-9, "_" and
/// "-" in any case, then optionally a dot and one to three more; and not the name of a DOS device
/// (CON, NUL, COM1 ...), which DOS opens whatever the extension.
bool isShortName(const QString &name);

/// Turns host paths into the DOS form one run of DOSBox reaches them by, with `startDir` mounted as C:
/// and `tempDir` as D:.
///
/// A path under a mounted folder whose every part below the mount is a short name, and the only one of
/// that name ignoring case in its folder, is written as it is: "C:\DISKS\GAME.DSK". Any other path
/// (long names, blanks, non-ASCII names, names that differ only in case, folders outside both mounts)
/// is reached through a symbolic link with a short name of our own in `linkDir`, a folder of the run
/// inside `tempDir`: "D:\RUNxxxxx\M001.DSK". The link keeps the original extension when that is a short
/// one, so a program that looks at extensions sees the same one. Writes through the link land in the
/// host file. DOSBox's own mangled names ("LONGFI~1") are never used: they depend on the host's
/// directory order.
class DosPathMapper
{
public:
    /// `startDir` and `tempDir` are the host folders mounted as C: and D:; `linkDir` exists and lies
    /// directly inside `tempDir` under a short name.
    DosPathMapper(const QString &startDir, const QString &tempDir, const QString &linkDir);

    /// The DOS form of `hostPath`; a relative path counts from `startDir`, the folder DOS programs run
    /// in. The same path gives the same form for the whole run. Empty when a link was needed and could
    /// not be made.
    QString dosPath(const QString &hostPath);

    /// The DOS form of an absolute, clean host path when it is reachable without a link, else empty.
    QString directForm(const QString &path) const;

    /// The links made so far, as host paths.
    const QStringList &links() const { return m_links; }

private:
    QString linkTo(const QString &target);

    QString m_startDir;
    QString m_tempDir;
    QString m_linkDir;
    QHash<QString, QString> m_forms;
    QStringList m_links;
    int m_count = 0;
};

} // namespace dos
