#include "RecoveryQuestion.h"

#include "launch/Recovery.h"
#include "platform/MessageBox.h"

#include <QApplication>

namespace {

using platform::MessageBox::Button;
using platform::MessageBox::Icon;

// The buttons of the question: write back, keep (also Escape and the close box), discard.
constexpr Button writeBack = Button::Yes;
constexpr Button keep = Button::Cancel;
constexpr Button discard = Button::No;

Button ask(QWidget *parent, const std::vector<archive::Journal> &journals)
{
    const QString caption = QApplication::applicationDisplayName();
    for (;;) {
        const Button answer = platform::MessageBox::show(
            parent, caption, archive::recoveryQuestion(journals), Icon::Warning, {writeBack, keep, discard},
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
    if (journals.empty())
        return;
    const Button answer = ask(parent, journals);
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
}
