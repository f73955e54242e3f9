// Writes one changed 720 KB disk image back into a 40 MB ZIP of disk images and prints the time as ratios to
// `cp` of the ZIP followed by `sync`, and to Info-ZIP's `zip -u` updating the same member in the same ZIP
// (also with a `sync` after it, since zip -u leaves its writes in the page cache while the write-back
// flushes them). Median of several runs; the ZIP is restored and the disk synced before each run.
//
// Usage: bench_zip_writeback [folder] [runs]   (default: a folder under the current one, 7 runs)

#include "archive/zip/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qsizetype kImage = 737280;
constexpr int kImages = 80;
constexpr int kChanged = kImages / 2;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A disk image: mostly data that does not compress, some text, some empty sectors.
QByteArray diskImage(quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(kImage, char(0xE5));
    const qsizetype random = kImage * 6 / 10, text = kImage * 2 / 10;
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), random / 4);
    static const char words[] = "10 SCREEN 1:COLOR 15,4,4:PRINT \"MSX DISK BASIC\":GOTO 10\r\n";
    for (qsizetype i = 0; i < text; ++i)
        bytes[random + i] = words[(i + gen.bounded(3)) % (sizeof words - 1)];
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString imageName(int i)
{
    return QString("DISKS/D%1.DSK").arg(i, 3, 10, QChar('0'));
}

bool sh(const QString &command, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("/bin/sh", {"-c", command});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double timed(const std::function<bool()> &prepare, const std::function<bool()> &run, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (!prepare())
            return -1;
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = args.size() > 1 ? args[1] : QDir::currentPath();
    const int runs = args.size() > 2 ? args[2].toInt() : 7;
    QTemporaryDir dir(base + "/bench_zip_writeback-XXXXXX");
    if (!dir.isValid() || !QDir(dir.path()).mkpath("DISKS"))
        return 1;
    const QString d = dir.path();

    for (int i = 0; i < kImages; ++i)
        if (!writeFile(d + "/" + imageName(i), diskImage(quint32(i + 1))))
            return 1;
    if (!sh("zip -q -9 -r original.zip DISKS", d))
        return 1;
    QByteArray changed = diskImage(kChanged + 1);
    for (qsizetype at = 0; at < 20 * 512; at += 7)
        changed[1024 + at] = char(changed[1024 + at] ^ 0x33);
    if (!writeFile(d + "/changed.dsk", changed) || !writeFile(d + "/" + imageName(kChanged), changed))
        return 1;
    const qint64 zipSize = QFileInfo(d + "/original.zip").size();

    auto restore = [&] { return sh("cp original.zip games.zip && rm -f copy.zip && sync", d); };
    const double cp = timed(
        restore, [&] { return sh("cp games.zip copy.zip && sync", d); }, runs);
    // zip -u takes the file's newer time as the sign of a change.
    auto restoreForZip = [&] { return restore() && sh("touch " + imageName(kChanged), d); };
    const double zipU = timed(
        restoreForZip, [&] { return sh("zip -q -u games.zip " + imageName(kChanged), d); }, runs);
    const double zipUSync = timed(
        restoreForZip, [&] { return sh("zip -q -u games.zip " + imageName(kChanged) + " && sync", d); }, runs);
    const double ours = timed(
        restore,
        [&] {
            const auto r = archive::zip::writeBack(d + "/games.zip", imageName(kChanged), d + "/changed.dsk");
            return r.error == archive::zip::Error::Ok && r.rewritten;
        },
        runs);
    // One more run, to tell where the write-back's time goes.
    std::vector<std::pair<archive::zip::WriteStage, double>> stages;
    if (!restore())
        return 1;
    QElapsedTimer timer;
    timer.start();
    archive::zip::writeBack(d + "/games.zip", imageName(kChanged), d + "/changed.dsk",
                            [&](archive::zip::WriteStage stage, uint64_t) {
                                if (stages.empty() || stages.back().first != stage)
                                    stages.emplace_back(stage, 0);
                                stages.back().second = double(timer.nsecsElapsed()) / 1e6;
                            });
    const double total = double(timer.nsecsElapsed()) / 1e6;
    if (cp <= 0 || zipU <= 0 || zipUSync <= 0 || ours <= 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("ZIP of %.1f MB, %d disk images; member %d of %d changed; median of %d runs\n", zipSize / 1e6, kImages,
                kChanged + 1, kImages, runs);
    std::printf("cp + sync          %8.1f ms\n", cp);
    std::printf("zip -u             %8.1f ms\n", zipU);
    std::printf("zip -u + sync      %8.1f ms\n", zipUSync);
    std::printf("write-back         %8.1f ms\n", ours);
    static const char *const stageNames[] = {"written", "flushed", "verified", "renamed"};
    std::printf("  one write-back, time reached at each stage:");
    for (const auto &[stage, at] : stages)
        std::printf(" %s %.1f,", stageNames[int(stage)], at);
    std::printf(" returned %.1f ms\n", total);
    std::printf("write-back / (cp + sync)      %.2f  (goal <= 1.5)\n", ours / cp);
    std::printf("write-back / zip -u           %.2f  (goal < 1)\n", ours / zipU);
    std::printf("write-back / (zip -u + sync)  %.2f\n", ours / zipUSync);
    return 0;
}
