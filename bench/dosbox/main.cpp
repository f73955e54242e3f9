// The launcher's side of a DOSBox run, measured:
//   - its CPU (getrusage of this process) while DOSBox runs a DOS program that waits three seconds,
//     against the same wait on a plain "sleep 3"; goal: at most 0.005 core-seconds per second;
//   - the time from the start of a run to the DOS program running (its log file appears), against
//     DOSBox's own start-up and end with the same configuration ("dosbox -conf ... -c exit");
//     goal: at most 0.2 s more.
#include "emulators/dosbox/DosBoxRun.h"
#include "platform/DosBox.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int rounds = 5;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct Fixture
{
    QString dosBox;
    QString start;
    QString temp;
    QString image;
};

// One run of the stand-in; `watch` is called every millisecond while DOSBox runs.
bool runStandIn(const Fixture &fx, const QByteArray &control, const std::function<void()> &started,
                const std::function<void()> &watch)
{
    write(fx.start + QStringLiteral("/STANDIN.CTL"), control);
    QFile::remove(fx.start + QStringLiteral("/FMSXLOG.TXT"));
    dos::DosBoxRun run(fx.dosBox, fx.start, fx.temp);
    if (!run.prepare())
        return false;
    write(fx.start + QStringLiteral("/FMSX.CFG"), "-rom 1,1 -diska " + run.dosPath(fx.image).toLatin1() + " \r\n");
    if (!run.start(QStringLiteral("FMSX-DOS.EXE @FMSX.CFG")))
        return false;
    started();
    QTimer poll;
    if (watch) {
        QObject::connect(&poll, &QTimer::timeout, watch);
        poll.start(1);
    }
    run.waitForFinished();
    return run.exitLevel() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("SDL_VIDEODRIVER"))
        qputenv("SDL_VIDEODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");

    const QString standIns = QCoreApplication::applicationDirPath() + QStringLiteral("/dos");
    Fixture fx;
    fx.dosBox = platform::findDosBox();
    if (fx.dosBox.isEmpty() || !QFile::exists(standIns + QStringLiteral("/FMSX-DOS.EXE"))) {
        std::fprintf(stderr, "needs dosbox and the DOS stand-ins (nasm)\n");
        return 1;
    }
    QTemporaryDir root;
    fx.start = root.filePath(QStringLiteral("emulators"));
    fx.temp = root.filePath(QStringLiteral("temp"));
    fx.image = root.filePath(QStringLiteral("A long-named disk.dsk"));
    QDir().mkpath(fx.start);
    QDir().mkpath(fx.temp);
    QFile::copy(standIns + QStringLiteral("/FMSX-DOS.EXE"), fx.start + QStringLiteral("/FMSX-DOS.EXE"));
    write(fx.image, QByteArray(737280, 0));
    const QString baseConfig = root.filePath(QStringLiteral("base.cnf"));
    write(baseConfig, dos::DosBoxRun::baseConfiguration());

    // DOSBox's own start-up and end.
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        platform::Process p;
        if (!p.startProgram(fx.dosBox,
                            {QStringLiteral("-conf"), baseConfig, QStringLiteral("-noautoexec"), QStringLiteral("-c"),
                             QStringLiteral("exit")},
                            fx.start))
            return 1;
        p.waitForFinished();
        bare.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }

    // From the start of a run to the DOS program running.
    std::vector<double> toRunning;
    std::vector<double> whole;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        double running = -1;
        const QString log = fx.start + QStringLiteral("/FMSXLOG.TXT");
        if (!runStandIn(
                fx, "exit 0\r\n", [] {},
                [&] {
                    if (running < 0 && QFile::exists(log))
                        running = static_cast<double>(t.nsecsElapsed()) / 1e9;
                }))
            return 1;
        whole.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
        toRunning.push_back(running);
    }

    // The launcher's CPU while DOSBox runs a program that waits, and while a plain child sleeps.
    double cpuStart = 0;
    QElapsedTimer wall;
    if (!runStandIn(fx, "wait 3000\r\nexit 0\r\n",
                    [&] {
                        cpuStart = cpuSeconds();
                        wall.start();
                    },
                    {}))
        return 1;
    const double dosCpu = (cpuSeconds() - cpuStart) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
    platform::Process sleeper;
    if (!sleeper.startProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("3")}, fx.start))
        return 1;
    cpuStart = cpuSeconds();
    wall.start();
    sleeper.waitForFinished();
    const double idleCpu = (cpuSeconds() - cpuStart) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);

    const double bareS = median(bare);
    const double runningS = median(toRunning);
    std::printf("DOSBox start-up and end (dosbox -c exit), median of %d: %.3f s\n", rounds, bareS);
    std::printf("start of a run -> DOS program running, median of %d:  %.3f s  (%+.3f s; goal <= +0.200 s)\n", rounds,
                runningS, runningS - bareS);
    std::printf("whole run (start, program, DOSBox ends, cleanup):   %.3f s\n", median(whole));
    std::printf("launcher CPU while DOSBox runs:  %.5f core-s/s  (goal <= 0.005)\n", dosCpu);
    std::printf("launcher CPU while 'sleep' runs: %.5f core-s/s  (ratio %.2f)\n", idleCpu,
                idleCpu > 0 ? dosCpu / idleCpu : 0.0);
    return 0;
}
