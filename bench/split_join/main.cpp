// Splits and joins a 20 MB disk image as an fMSX-AT launch does and prints the times as ratios to cp of
// the same file on the same disk, medians of several runs. The split writes pieces that live only for
// the run, so it is held against a plain cp; the join makes the image durable (it flushes it to the
// device before the pieces go), so it is held against cp followed by an fsync of the copy. Each reads and
// writes every byte once, as cp does, so every ratio should come near 1.
//
// Usage: bench_split_join [folder] [runs]   (default: the system's temporary folder, 7 runs)

#include "core/DiskSplit.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 imageSize = 20 * 1024 * 1024;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool makeImage(const QString &path)
{
    QByteArray bytes(imageSize, Qt::Uninitialized);
    QRandomGenerator gen(20);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double millisecondsOf(QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

bool copyFile(const QString &from, const QString &to, bool sync)
{
    QFile::remove(to);
    if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0)
        return false;
    if (!sync)
        return true;
    QFile copy(to);
    return copy.open(QIODevice::ReadWrite) && platform::syncToDisk(copy);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = args.size() > 1 ? args.at(1) : QDir::tempPath();
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 7;

    QTemporaryDir dir(base + QStringLiteral("/bench_split_join-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    const QString image = dir.filePath(QStringLiteral("BIG.DSK"));
    const QString copy = dir.filePath(QStringLiteral("COPY.DSK"));
    const QString pieces = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    if (!makeImage(image) || !QDir().mkpath(pieces)) {
        std::fprintf(stderr, "cannot write the image\n");
        return 1;
    }
    const QByteArray original = [&image] {
        QFile f(image);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    std::vector<double> cpTimes, cpSyncTimes, splitTimes, joinTimes, bothTimes, cpBothTimes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const bool copied = copyFile(image, copy, false);
        cpTimes.push_back(millisecondsOf(timer));
        timer.restart();
        const bool synced = copyFile(image, copy, true);
        cpSyncTimes.push_back(millisecondsOf(timer));
        cpBothTimes.push_back(cpTimes.back() + cpSyncTimes.back());
        if (!copied || !synced) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }

        DiskPieces disks;
        timer.restart();
        const QString value = disks.split(image, pieces);
        splitTimes.push_back(millisecondsOf(timer));
        timer.restart();
        const DiskPieces::JoinResult joined = disks.join(image);
        joinTimes.push_back(millisecondsOf(timer));
        bothTimes.push_back(splitTimes.back() + joinTimes.back());
        if (value.count(QLatin1Char(';')) != 28 || joined != DiskPieces::JoinResult::Joined) {
            std::fprintf(stderr, "split or join failed\n");
            return 1;
        }
    }
    QFile check(image);
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != original) {
        std::fprintf(stderr, "the image changed\n");
        return 1;
    }

    const double cp = median(cpTimes);
    const double cpSync = median(cpSyncTimes);
    std::printf("image %lld bytes in %s, %d runs, medians\n", static_cast<long long>(imageSize), qPrintable(base),
                runs);
    std::printf("cp               %8.1f ms\n", cp);
    std::printf("cp + fsync       %8.1f ms\n", cpSync);
    std::printf("split            %8.1f ms  ratio to cp           %.2f\n", median(splitTimes), median(splitTimes) / cp);
    std::printf("join             %8.1f ms  ratio to cp + fsync   %.2f\n", median(joinTimes),
                median(joinTimes) / cpSync);
    std::printf("split + join     %8.1f ms  ratio to both cps     %.2f  (goal: near 1)\n", median(bothTimes),
                median(bothTimes) / median(cpBothTimes));
    return 0;
}
