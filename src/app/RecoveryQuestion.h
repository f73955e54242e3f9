#pragma once

#include "launch/LaunchJournal.h"
#include "launch/Staging.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

class QWidget;

/// Asks the user, in one message box, what becomes of the copies and pieces that the journals of dead
/// launchers name: written back (the default), kept (the question comes again at the next start) or,
/// after a confirmation, discarded. Does it and tells what could not be done as asked. Journals that
/// cannot be acted on are named in the same question; discarding removes only those journal files.
void recoverLeftOvers(QWidget *parent, const std::vector<archive::Journal> &journals,
                      archive::Staging::Command unlha = {});
void recoverLeftOvers(QWidget *parent, const std::vector<archive::Journal> &journals,
                      const std::vector<archive::UnreadableJournal> &unreadable, archive::Staging::Command unlha = {});

/// What an earlier version left in its temporary folder (`/tmp/pinorun-UID`, which may not survive a
/// reboot): its journals go to the same question, once; a file left there marks them offered.
void offerEarlierLeftOvers(QWidget *parent);

/// The recovery at start-up: the journals in `tempdir` left by launchers that are gone are recovered at
/// once. Those whose emulator still runs are named in a message and recovered, with the same question,
/// once it has ended: the watch looks at their locks once a second, and waits while `window` is disabled
/// (during a launch).
class LeftOverWatch : public QObject
{
    Q_OBJECT

public:
    LeftOverWatch(QWidget *window, const QString &tempdir);

    /// Recovers what can be now and starts watching the rest.
    void start();
    bool watching() const { return m_timer.isActive(); }

signals:
    /// A recovery after the wait has been done.
    void recovered();

private:
    void check();

    QPointer<QWidget> m_window;
    QString m_tempdir;
    QTimer m_timer;
    std::vector<archive::Journal> m_waiting;
};
