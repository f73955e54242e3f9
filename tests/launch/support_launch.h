#pragma once

// A launcher folder with the stand-in emulators; the windows made there, every message box answered.
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct AppWindows;
class MainWindow;

/// One start of the stand-in, as its log records it.
struct StandinStart
{
    QString program; ///< the program file started (GO32.EXE, FMSX-DOS.EXE)
    QString argv0;   ///< the name it was started as
    QStringList args;
    QString cwd;
    QStringList diska; ///< the disk option values, split at ";"
    QStringList diskb;
    bool hasCfg = false;
    QByteArray cfg; ///< FMSX.CFG as the stand-in found it
    QStringList pokes;
};

/// A launcher folder (the current directory, `startdir`) with the stand-in emulators and an old FMSX.CFG,
/// a folder for media, and TMPDIR and the staging folder (PINORUN_TEMP) in a folder of its own; no window.
/// The current directory and both variables are restored at the end.
class StandinFolder
{
public:
    /// `programs`: the stand-in's names in the launcher's folder.
    explicit StandinFolder(const QStringList &programs = {QStringLiteral("FMSX-DOS.EXE"), QStringLiteral("FMSXAT.EXE"),
                                                          QStringLiteral("GO32.EXE")});
    ~StandinFolder();
    StandinFolder(const StandinFolder &) = delete;
    StandinFolder &operator=(const StandinFolder &) = delete;

    /// Empty when the folder is usable, else what went wrong.
    QString problem() const { return m_problem; }

    /// The launcher's folder (`startdir`).
    QString dir() const { return m_start.path(); }
    QString path(const QString &name) const { return m_start.filePath(name); }
    /// A folder for media, apart from the launcher's folder.
    QString mediaPath(const QString &name) const { return m_media.filePath(name); }

    /// Writes the stand-in's requests (standin.ctl).
    void control(const QStringList &lines) const;
    QList<StandinStart> starts() const;

    static QByteArray oldCfg() { return QByteArrayLiteral("old\r\n"); }

protected:
    QString m_problem;

private:
    QTemporaryDir m_root;  ///< TMPDIR for the launcher
    QTemporaryDir m_start; ///< the launcher's folder
    QTemporaryDir m_media;
    QString m_previousDir;
    QByteArray m_previousTmp;
    QByteArray m_previousStaging;
};

/// The stand-in folder with the windows made there and every message box answered.
class LaunchFixture : public StandinFolder
{
public:
    explicit LaunchFixture(const QStringList &programs = {QStringLiteral("FMSX-DOS.EXE"), QStringLiteral("FMSXAT.EXE"),
                                                          QStringLiteral("GO32.EXE")});
    ~LaunchFixture();

    MainWindow *form() const;
    AppWindows &windows() const { return *m_windows; }
    QString tempdir() const;

    /// The message boxes shown, in order.
    QList<platform::MessageBox::Shown> boxes;
    QStringList boxTexts() const;
    /// Called for each box as it is shown, before it is answered.
    std::function<void(const platform::MessageBox::Shown &)> onBox;

private:
    std::unique_ptr<AppWindows> m_windows;
};
