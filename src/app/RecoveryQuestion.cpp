/*
 * Settles what earlier launches left behind, as recorded in their journals. A scan of a temporary
 * folder yields journals that can be settled, unreadable ones and ones still waiting for an
 * emulator; the first two go through one question, whose single answer is applied to each journal
 * in turn. LeftOverWatch keeps the waiting ones and polls their locks with a timer. When one comes
 * free it scans the folder again instead of acting on its stored list, which serves only to tell
 * when to look.
 */
#include "RecoveryQuestion.h"

#include "launch/LaunchSession.h"
#include "launch/Recovery.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

using platform::MessageBox::Button;
using platform::MessageBox::Icon;

// The buttons of the question: write back, keep (also Escape and the close box), discard.
constexpr Button writeBack = Button::Yes;
// Any answer other than write back or discard is handled like this one in the loops below, so
// nothing is removed by default.
constexpr Button keep = Button::Cancel;
constexpr Button discard = Button::No;

// Returns only once the answer is settled: write back and keep leave at once, discard only after
// its confirmation.
Button ask(QWidget *parent, const std::vector<archive::Journal> &journals,
           const std::vector<archive::UnreadableJournal> &unreadable)
{
    const QString caption = QApplication::applicationDisplayName();
    const QString question =
        unreadable.empty() ? archive::recoveryQuestion(journals) : archive::recoveryQuestion(journals, unreadable);
    for (;;) {
        const Button answer = platform::MessageBox::show(
            parent, caption, question, Icon::Warning, {writeBack, keep, discard},
            {archive::recoveryWriteBackButton(), archive::recoveryKeepButton(), archive::recoveryDiscardButton()});
        if (answer != discard)
            return answer;
        // Nothing is deleted without a second word; without it the question comes again.
        if (platform::MessageBox::show(parent, caption, archive::recoveryDiscardConfirmation(), Icon::Warning,
                                       {Button::No, Button::Yes}) == Button::Yes)
            return discard;
    }
}

} // namespace

void recoverLeftOvers(QWidget *parent, const std::vector<archive::Journal> &journals, archive::Staging::Command unlha)
{
    recoverLeftOvers(parent, journals, {}, std::move(unlha));
}

void recoverLeftOvers(QWidget *parent, const std::vector<archive::Journal> &journals,
                      const std::vector<archive::UnreadableJournal> &unreadable, archive::Staging::Command unlha)
{
    // With nothing to settle, no question appears, so callers may pass empty lists.
    if (journals.empty() && unreadable.empty())
        return;
    const Button answer = ask(parent, journals, unreadable);
    // A report is made for each journal, and an empty message means there is nothing to tell, so a
    // smooth recovery shows no box.
    for (const archive::Journal &journal : journals) {
        archive::RecoveryReport report;
        if (answer == writeBack)
            report = archive::recoverByWritingBack(journal, unlha);
        else if (answer == discard)
            report = archive::recoverByDiscarding(journal);
        else
            report = archive::recoverByKeeping(journal);
        const QString message = archive::recoveryReportMessage(report);
        if (!message.isEmpty())
            platform::MessageBox::plain(message);
    }
    for (const archive::UnreadableJournal &journal : unreadable) {
        // Keeping passes false for both flags.
        const QString message =
            archive::recoveryReportMessage(archive::settleUnreadable(journal, answer == discard, answer == writeBack));
        if (!message.isEmpty())
            platform::MessageBox::plain(message);
    }
}

void offerEarlierLeftOvers(QWidget *parent)
{
    const QString earlier = platform::earlierTempDirectory();
    // The name is appended without a separator, so the folder's path has to bring its own at the
    // end.
    const QString marker = earlier + QStringLiteral("pinorun-offered");
    if (earlier.isEmpty() || QFileInfo::exists(marker))
        return;
    const archive::JournalScan scan = archive::scanJournals(earlier);
    // No marker is written when nothing was found, so the next call scans again.
    if (scan.pending.empty() && scan.unreadable.empty())
        return;
    recoverLeftOvers(parent, scan.pending, scan.unreadable);
    // Written after the question, whatever the answer was: journals kept here are not offered a
    // second time. If the marker cannot be created, the question returns at the next call.
    QFile offered(marker);
    if (offered.open(QIODevice::WriteOnly))
        offered.write("The journals of this folder were offered for recovery once.\n");
}

LeftOverWatch::LeftOverWatch(QWidget *window, const QString &tempdir)
    : QObject(window)
    , m_window(window)
    , m_tempdir(tempdir)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &LeftOverWatch::check);
}

void LeftOverWatch::start()
{
    if (m_tempdir.isEmpty())
        return;
    // Declared outside the block because these journals must outlive the scan they are moved from.
    std::vector<archive::Journal> waiting;
    {
        // The claims of this scan go with it: no one else is kept from these journals during the wait.
        archive::JournalScan scan = archive::scanJournals(m_tempdir);
        recoverLeftOvers(m_window, scan.pending, scan.unreadable);
        waiting = std::move(scan.waiting);
    }
    if (waiting.empty())
        return;
    platform::MessageBox::plain(archive::emulatorStillRunningMessage(waiting));
    m_waiting = std::move(waiting);
    m_timer.start();
}

// Runs at each tick; a tick that comes at a bad moment just returns, and the still active timer
// tries again a second later.
void LeftOverWatch::check()
{
    // Not in the middle of a launch, whose own window then waits.
    if (!m_window || !m_window->isEnabled() || QApplication::activeModalWidget() || launch::LaunchSession::anyRunning())
        return;
    // One free lock is enough to go on. With two emulators waiting and one ended, the new scan
    // sorts them out and the other stays watched.
    const bool ended = std::any_of(m_waiting.cbegin(), m_waiting.cend(), [this](const archive::Journal &journal) {
        return archive::journallock::stateOf(m_tempdir, journal.pid, journal.started) ==
               archive::journallock::State::Free;
    });
    if (!ended)
        return;
    // The question below runs its own event loop, in which further ticks would otherwise arrive.
    m_timer.stop();
    {
        archive::JournalScan scan = archive::scanJournals(m_tempdir);
        recoverLeftOvers(m_window, scan.pending, scan.unreadable);
        m_waiting = std::move(scan.waiting);
    }
    // The timer runs only while something is waiting, which is what `watching()` reports;
    // `recovered` is emitted after each such round, not just the last.
    if (!m_waiting.empty())
        m_timer.start();
    emit recovered();
}
