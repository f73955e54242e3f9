// A launcher with no window for the crash tests: one real launch session with the stand-in emulators and
// the real archive library, which kills itself with SIGKILL at a chosen moment.
//
//     journal_launcher STARTDIR TEMPDIR dos|at MOMENT DISKA [DISKB [TAPE]]
//
// MOMENT: "none" (the launch runs to its end), "journal:N" (killed as soon as the journal was written
// for the N-th time: 1 is before the emulator starts, then one write after each join and each put-back)
// or "writeback:N" (killed when the N-th write-back command is about to run). Every message the launch
// would show is printed on standard output, one a line.
#include "archive/ArchiveLibrary.h"
#include "emulators/EmulatorRunner.h"
#include "launch/LaunchSession.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

struct Moment
{
    QString kind;
    int count = 0;

    void reached(const QString &what, int &seen) const
    {
        if (what == kind && ++seen == count) {
            std::fflush(stdout);
            std::raise(SIGKILL);
        }
    }
};

class PrintingHost final : public launch::LaunchHost
{
public:
    explicit PrintingHost(const Moment &moment)
        : m_moment(moment)
    {
    }

    void showMessage(const QString &text) override
    {
        QTextStream(stdout) << QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')) << Qt::endl;
    }
    void setMainWindowEnabled(bool) override {}
    bool controlKeyHeld() const override { return false; }
    void journalWritten() override { m_moment.reached(QStringLiteral("journal"), m_written); }

private:
    const Moment &m_moment;
    int m_written = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fputs("usage: journal_launcher STARTDIR TEMPDIR dos|at MOMENT DISKA [DISKB [TAPE]]\n", stderr);
        return 2;
    }
    const QString startdir = args.at(1);
    const QString tempdir = args.at(2);
    const Variant variant = args.at(3) == QLatin1String("at") ? Variant::AT : Variant::Dos;
    const QStringList moment = args.at(4).split(QLatin1Char(':'));
    const Moment kill{moment.value(0), moment.value(1).toInt()};

    LaunchSettings settings;
    settings.diskA = args.value(5);
    settings.diskB = args.value(6);
    settings.tape = args.value(7);

    PrintingHost host(kill);
    launch::DirectRunner runner;
    int writeBacks = 0;
    launch::LaunchSession session(host, runner, settings, variant, startdir, tempdir, [&](const QString &command) {
        if (command.startsWith(QLatin1String("f ")))
            kill.reached(QStringLiteral("writeback"), writeBacks);
        return archive::runCommand(nullptr, command);
    });
    return session.run() ? 0 : 1;
}
