// From the launch to openMSX running, against openMSX's own start-up, and the launcher's CPU while
// openMSX runs, against waiting for an idle process. Headless: no window, a home of its own.
//
// Goals: the launcher adds at most 0.2 s to openMSX's start-up; while openMSX runs, the launcher
// uses at most 0.005 core-seconds per second.

#include "emulators/openmsx/OpenMsxArguments.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

const QStringList headless{QStringLiteral("-command"), QStringLiteral("set renderer none")};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// openMSX started directly with the machine and nothing else, ending as soon as it runs; like the
// launcher's runs it saves no settings on exit.
double directStart(const QString &program, const QString &dir)
{
    QElapsedTimer t;
    t.start();
    platform::Process p;
    if (!p.startProgram(program,
                        QStringList{QStringLiteral("-machine"), QStringLiteral("C-BIOS_MSX2+_JP")} + headless +
                            QStringList{QStringLiteral("-command"), QStringLiteral("set save_settings_on_exit off"),
                                        QStringLiteral("-command"), QStringLiteral("exit")},
                        dir, QDir(dir).filePath(QStringLiteral("direct.err"))))
        return -1;
    p.waitForFinished();
    return t.nsecsElapsed() / 1e9;
}

// The launcher's way: find the program, check the media, build the arguments from the settings, run
// with its standard error kept and judged.
double launcherStart(const QString &startdir, const QString &tempdir, const QStringList &tail, bool *ok)
{
    QElapsedTimer t;
    t.start();
    const QString program = openmsx::findProgram();
    const LaunchSettings s;
    const openmsx::OpenMsxExtras extras;
    *ok = openmsx::mediaCheck(s, extras).isEmpty();
    QStringList args = openmsx::arguments(s, option::StagedPaths{}, extras, startdir);
    args << headless << tail;
    *ok = *ok && openmsx::run(program, args, startdir, tempdir).success;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = openmsx::findProgram();
    if (program.isEmpty()) {
        std::printf("openMSX not found: nothing to measure\n");
        return 0;
    }
    QTemporaryDir home, startdir, tempdir;
    qputenv("OPENMSX_HOME", QFile::encodeName(home.path()));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    const QString temp = tempdir.path() + QLatin1Char('/');

    constexpr int runs = 7;
    std::vector<double> direct, launcher;
    bool allOk = true;
    directStart(program, startdir.path()); // warm the caches for both
    for (int i = 0; i < runs; ++i) {
        direct.push_back(directStart(program, startdir.path()));
        bool ok = false;
        launcher.push_back(
            launcherStart(startdir.path(), temp, {QStringLiteral("-command"), QStringLiteral("exit")}, &ok));
        allOk = allOk && ok;
    }
    const double d = median(direct), l = median(launcher);
    std::printf("start-up (median of %d): openMSX directly %.3f s, through the launcher %.3f s\n", runs, d, l);
    std::printf("  launcher adds %.3f s (goal <= 0.200 s), ratio %.2f%s\n", l - d, l / d, allOk ? "" : "  RUN FAILED");

    // The launcher's CPU while openMSX runs in real time for a few seconds, against an idle child.
    constexpr double seconds = 4.0;
    const QString tail = QStringLiteral("after realtime %1 exit").arg(seconds);
    double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bool ok = false;
    launcherStart(startdir.path(), temp, {QStringLiteral("-command"), tail}, &ok);
    const double openMsxRate = (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);

    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    cpu0 = cpuSeconds();
    wall.restart();
    platform::Process idle;
    idle.startProgram(sleep, {QString::number(seconds)}, startdir.path());
    idle.waitForFinished();
    const double idleRate = (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    std::printf("launcher CPU while openMSX runs %.1f s: %.5f core-s/s (goal <= 0.005); waiting for sleep: %.5f "
                "core-s/s%s\n",
                seconds, openMsxRate, idleRate, ok ? "" : "  RUN FAILED");
    return 0;
}
