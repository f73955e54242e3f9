// Splits and joins a 20 MB disk image as an fMSX-AT launch does and prints the time as a ratio to
// cp of the same file on the same disk, median of several runs. Split and join each read and write
// every byte once, as cp does, so split plus join should come near 2.
//
// Usage: bench_split_join [folder] [runs]   (default: the system's temporary folder, 7 runs)

#include "core/DiskSplit.h"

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

    std::vector<double> cpTimes, splitTimes, joinTimes, bothTimes;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(copy);
        QElapsedTimer timer;
        timer.start();
        const int rc = QProcess::execute(QStringLiteral("cp"), {image, copy});
        cpTimes.push_back(millisecondsOf(timer));
        if (rc != 0) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }

        DiskPieces disks;
        timer.restart();
        const QString value = disks.split(image, pieces);
        splitTimes.push_back(millisecondsOf(timer));
        timer.restart();
        const bool joined = disks.join(image);
        joinTimes.push_back(millisecondsOf(timer));
        bothTimes.push_back(splitTimes.back() + joinTimes.back());
        if (value.count(QLatin1Char(';')) != 28 || !joined) {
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
    std::printf("image %lld bytes in %s, %d runs, medians\n", static_cast<long long>(imageSize), qPrintable(base),
                runs);
    std::printf("cp          %8.1f ms\n", cp);
    std::printf("split       %8.1f ms  ratio to cp %.2f\n", median(splitTimes), median(splitTimes) / cp);
    std::printf("join        %8.1f ms  ratio to cp %.2f\n", median(joinTimes), median(joinTimes) / cp);
    std::printf("split+join  %8.1f ms  ratio to cp %.2f  (goal: near 2)\n", median(bothTimes), median(bothTimes) / cp);
    return 0;
}
