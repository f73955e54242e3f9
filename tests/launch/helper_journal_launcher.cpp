// A launcher with no window for the crash tests: one real launch session with the stand-in emulators and
// the real archive library, which kills itself with SIGKILL at a chosen moment.
//
//     journal_launcher STARTDIR TEMPDIR dos|at|openmsx MOMENT DISKA [DISKB [TAPE]]
//
// MOMENT: "none" (the launch runs to its end), "journal:N" (killed as soon as the journal was written
// for the N-th time: 1 is before the emulator starts, then one write after each join and each put-back),
// "writeback:N" (killed when the N-th write-back command is about to run) or, with openMSX (the real one,
// with the disk interface pinorun_testdisk), "change:MEDIAPATH" (disk A changed to MEDIAPATH as soon as
// openMSX runs, then killed). Every message the launch would show is printed on standard output, one a
// line.
#include "archive/ArchiveLibrary.h"
#include "emulators/EmulatorRunner.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "emulators/openmsx/OpenMsxRunner.h"
#include "launch/LaunchSession.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <memory>

#include <csignal>
#include <cstdio>

namespace {

struct Moment
{
    QString kind;
    int count = 0;
    QString mediaPath;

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
    void runningMediaChanged() override
    {
        if (m_moment.kind != QLatin1String("change") || !session || !session->mediaChangeable() || m_changed)
            return;
        m_changed = true;
        QTimer::singleShot(0, [this] {
            const bool changed = session->changeDuringRun(launch::Medium::DiskA, m_moment.mediaPath);
            QTextStream(stdout) << (changed ? "changed" : "not changed") << Qt::endl;
            std::fflush(stdout);
            std::raise(SIGKILL);
        });
    }
    launch::LaunchSession *session = nullptr;

private:
    bool m_changed = false;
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
    const Variant variant = args.at(3) == QLatin1String("at")        ? Variant::AT
                            : args.at(3) == QLatin1String("openmsx") ? Variant::OpenMsx
                                                                     : Variant::Dos;
    const QString momentText = args.at(4);
    const QString momentKind = momentText.section(QLatin1Char(':'), 0, 0);
    const QString momentArgument = momentText.section(QLatin1Char(':'), 1);
    const Moment kill{momentKind, momentArgument.toInt(), momentArgument};

    LaunchSettings settings;
    settings.diskA = args.value(5);
    settings.diskB = args.value(6);
    settings.tape = args.value(7);
    if (variant == Variant::OpenMsx)
        settings.openmsxDiskExtension = QStringLiteral("pinorun_testdisk");

    PrintingHost host(kill);
    std::unique_ptr<launch::EmulatorRunner> runner;
    if (variant == Variant::OpenMsx)
        runner = std::make_unique<launch::OpenMsxRunner>(openmsx::findProgram());
    else
        runner = std::make_unique<launch::DirectRunner>();
    int writeBacks = 0;
    launch::LaunchSession session(host, *runner, settings, variant, startdir, tempdir, [&](const QString &command) {
        if (command.startsWith(QLatin1String("f ")))
            kill.reached(QStringLiteral("writeback"), writeBacks);
        return archive::runCommand(nullptr, command);
    });
    host.session = &session;
    return session.run() ? 0 : 1;
}
