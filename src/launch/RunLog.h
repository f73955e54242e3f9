#pragma once

#include <QString>

namespace launch {

/// The user's log of launches: each launch appends its lines (its time, configuration, emulator and
/// arguments, each staging and write-back with its result, how the emulator ended and what went wrong).
/// Only for the user to read: nothing of it is needed for recovery (the journal is). Each line goes to
/// the file at once, so that a launcher that dies keeps what it wrote. After a launch the file is kept to
/// `limit` bytes: a longer one keeps its newest half, cut at a line start. Failures to write go unreported.
class RunLog
{
public:
    static constexpr qint64 limit = 1024 * 1024;

    /// The log in `path`; empty: the user's log, defaultPath().
    explicit RunLog(const QString &path = QString());

    /// `$XDG_STATE_HOME/pinorun/launch.log` (`~/.local/state/pinorun/launch.log`); empty without either.
    static QString defaultPath();

    QString path() const { return m_path; }

    /// The head of one launch's entries: a blank line, then the local time and the configuration's name
    /// ("(なし)" without one).
    void begin(const QString &configuration);
    /// One line of the launch: "  " and `text`, each of its own lines indented alike.
    void add(const QString &text);
    /// Ends the launch's entries and keeps the file to its bound.
    void end();

    /// Keeps the file in `path` to `bound` bytes (see the class). False when a trim was due and failed.
    static bool keepBounded(const QString &path, qint64 bound = limit);

private:
    void append(const QByteArray &bytes);

    QString m_path;
};

} // namespace launch
