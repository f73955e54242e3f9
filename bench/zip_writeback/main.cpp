// Writes a changed 720 KB disk image back into ZIP archives of 1 MB to 100 MB (40 MB being the goal's case)
// and prints the time as a ratio to cp + fsync of the same archive (medians of several pairs, with the lowest
// and highest pair), the growth of both with the archive's size (a fixed part and ms per MB), the write-back's
// peak memory and the load average. Two saves: one byte changed inside a file, and a game saving a 20 KB file.
// The image is the disk made with mtools at build time (bench/disk), deflated by Info-ZIP's zip -9 among
// members of unpredictable data (stored by zip), the image in the middle.
//
// Both sides run as child processes started afresh: cp and coreutils' sync FILE (an fsync of that file only),
// and this program's write-back, the call timed inside the child (which tells through a pipe). The reference
// thus carries the start of three small processes (sh, cp, sync: about 2 ms), which the call does not.
//
// Usage: bench_zip_writeback [--large] [folder] [runs]   (default: the current folder, 9 runs; --large adds
// a 1 GB archive)

#include "archive/zip/ZipArchive.h"
#include "WriteBackTiming.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace benchtiming;

constexpr qint64 kFillerBytes = 1 << 20;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool sh(const QString &command, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("/bin/sh", {"-c", command});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int writeBackChild(const char *archive, const char *member, const char *image, int fd)
{
    const QString archivePath = QString::fromLocal8Bit(archive);
    const QString memberName = QString::fromLocal8Bit(member);
    const QString imagePath = QString::fromLocal8Bit(image);
    const auto start = std::chrono::steady_clock::now();
    const auto r = archive::zip::writeBack(archivePath, memberName, imagePath);
    return tellParent(fd, r.error == archive::zip::Error::Ok && r.rewritten, msSince(start));
}

struct Row
{
    double mb = 0;
    double ours = 0;
    double copy = 0;
    double low = 0;
    double high = 0;
    long peakKib = 0;
};

// A ZIP of about `total` bytes: the image deflated by zip -9 in the middle of stored members of unpredictable
// data.
bool makeZip(const QString &dir, qint64 total, const QByteArray &image)
{
    const qint64 fillers = std::max<qint64>(1, (total - 300000 + kFillerBytes / 2) / kFillerBytes);
    QStringList names;
    QRandomGenerator random(3);
    QByteArray filler(kFillerBytes, '\0');
    for (qint64 i = 0; i < fillers; ++i) {
        random.fillRange(reinterpret_cast<quint32 *>(filler.data()), filler.size() / 4);
        const QString name = QString("FILL%1.BIN").arg(i, 4, 10, QChar('0'));
        if (!writeFile(dir + "/" + name, filler))
            return false;
        names << name;
    }
    if (!writeFile(dir + "/DISK.DSK", image))
        return false;
    names.insert(int(names.size() / 2), "DISK.DSK");
    return sh("rm -f original.zip && zip -q -9 original.zip " + names.join(' ') + " && rm -f FILL*.BIN", dir);
}

bool benchOne(const std::string &self, const QString &work, qint64 total, const QByteArray &image,
              const QByteArray &changed, int runs, Row &row)
{
    const QString dir = work + QString("/%1mb").arg(total >> 20);
    if (!QDir().mkpath(dir) || !makeZip(dir, total, image) || !writeFile(dir + "/changed.dsk", changed))
        return false;
    std::vector<double> ours, copies, ratios;
    for (int r = 0; r < runs; ++r) {
        // A fresh archive each time, its bytes in the page cache and on the disk; the copy of the run before gone.
        if (!sh("cp original.zip games.zip && sync games.zip && cat games.zip > /dev/null && rm -f copy.zip", dir))
            return false;
        auto start = std::chrono::steady_clock::now();
        if (!sh("cp games.zip copy.zip && sync copy.zip", dir))
            return false;
        const double c = msSince(start);
        double o = 0;
        long kib = 0;
        if (!timeChild(
                self,
                {"--write-back", (dir + "/games.zip").toStdString(), "DISK.DSK", (dir + "/changed.dsk").toStdString()},
                o, kib)) {
            std::printf("a write-back failed\n");
            return false;
        }
        copies.push_back(c);
        ours.push_back(o);
        ratios.push_back(o / c);
        row.peakKib = std::max(row.peakKib, kib);
    }
    row.mb = double(QFileInfo(dir + "/games.zip").size()) / (1 << 20);
    row.ours = median(ours);
    row.copy = median(copies);
    std::sort(ratios.begin(), ratios.end());
    row.low = ratios.front();
    row.high = ratios.back();
    sh("rm -f original.zip games.zip copy.zip", dir);
    return true;
}

bool benchSave(const std::string &self, const QString &work, const char *title, const std::vector<qint64> &sizes,
               const QByteArray &image, const QByteArray &changed, int runs)
{
    std::printf("\n%s: write-back / (cp + fsync of the archive), medians of %d pairs (load average %s)\n", title, runs,
                loadAverage().c_str());
    std::printf("%11s  %11s  %11s  %6s  %13s  %11s\n", "archive", "write-back", "cp+fsync", "ratio", "(pairs)",
                "peak memory");
    std::vector<Row> rows;
    for (const qint64 mb : sizes) {
        Row row;
        if (!benchOne(self, work, mb << 20, image, changed, runs, row))
            return false;
        std::printf("%7.1f MiB  %8.1f ms  %8.1f ms  %6.2f  (%4.2f-%4.2f)  %7.1f MiB\n", row.mb, row.ours, row.copy,
                    row.ours / row.copy, row.low, row.high, double(row.peakKib) / 1024);
        std::fflush(stdout);
        rows.push_back(row);
    }
    double fixedOurs = 0, perMbOurs = 0, fixedCopy = 0, perMbCopy = 0;
    fit(rows, &Row::ours, fixedOurs, perMbOurs);
    fit(rows, &Row::copy, fixedCopy, perMbCopy);
    std::printf("growth: write-back %.1f ms + %.3f ms/MB, cp+fsync %.1f ms + %.3f ms/MB (load average %s)\n", fixedOurs,
                perMbOurs, fixedCopy, perMbCopy, loadAverage().c_str());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--write-back") == 0)
        return writeBackChild(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    int a = 1;
    const bool large = argc > a && std::strcmp(argv[a], "--large") == 0;
    if (large)
        ++a;
    const QString base = argc > a ? QString::fromLocal8Bit(argv[a]) : QDir::currentPath();
    const int runs = argc > a + 1 ? std::max(1, std::atoi(argv[a + 1])) : 9;

    const QByteArray image = readFile(QStringLiteral(PINORUN_BENCH_DISK) + "/disk.dsk");
    const QByteArray saved = readFile(QStringLiteral(PINORUN_BENCH_DISK) + "/saved.dsk");
    if (image.isEmpty() || image.size() != saved.size()) {
        std::printf("no disk images in %s (made with mtools at build time)\n", PINORUN_BENCH_DISK);
        return 1;
    }
    QByteArray oneByte = image;
    oneByte[image.size() / 2] = char(oneByte[image.size() / 2] ^ 0x01);
    QTemporaryDir dir(base + "/bench_zip_writeback-XXXXXX");
    if (!dir.isValid())
        return 1;
    std::vector<qint64> sizes = {1, 10, 40, 100};
    if (large)
        sizes.push_back(1024);
    const std::string self = argv[0];
    std::printf("A %lld-byte disk image (mtools, about 90 %% full), deflated by zip -9\n", qlonglong(image.size()));
    const bool ok = benchSave(self, dir.path(), "One byte changed", sizes, image, oneByte, runs) &&
                    benchSave(self, dir.path(), "A game saved 20 KB (FAT, directory, file)", sizes, image, saved, runs);
    return ok ? 0 : 1;
}
