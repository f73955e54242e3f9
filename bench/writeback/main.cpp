// Writes a changed 720 KB disk image back into LZH archives of 1 MB to 100 MB (1 GB with --large) and prints
// the time as a ratio to cp + fsync of the same archive (medians of several pairs, with the lowest and highest
// pair), the growth of both with the archive's size (a fixed part and ms per MB, fitted over the sizes), the
// write-back's peak memory and the load average. Two saves: one byte changed inside a file, and a game saving a
// 20 KB file (the FAT, a directory sector and the file's sectors). The image is the disk made with mtools at
// build time (bench/disk): a FAT disk about 90 % full of text and binaries. Its member is coded by our encoder
// (as after an earlier write-back), in the middle of stored members of unpredictable data.
//
// Both sides run as child processes started afresh: cp and coreutils' sync FILE (an fsync of that file only),
// and this program's write-back, the call timed inside the child (which tells through a pipe; the closing of
// the replaced file that follows is not waited for by a launcher either). The reference thus carries the start
// of three small processes (sh, cp, sync: about 2 ms), which the call does not.
//
// Then, in this process: the time to code a save from the old member's blocks against coding the image whole,
// and the sizes of the two.
//
// Usage: bench_writeback [--large] [--recode] [folder] [runs]
//   (default: the system's temporary folder, 9 runs; --large adds a 1 GB archive, --recode runs only the
//   in-process part)

#include "BlockReuse.h"
#include "Crc16.h"
#include "FileIo.h"
#include "Lh5Blocks.h"
#include "Lh5Encoder.h"
#include "MemberUpdater.h"
#include "WriteBackTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace unlha32;
using namespace benchtiming;

namespace {

using Bytes = std::vector<uint8_t>;

bool writeFile(const std::string &path, const Bytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A level-0 record: header, then the data as given.
void appendMember(Bytes &archive, const std::string &name, const char *method, const Bytes &data, const Bytes &original)
{
    Bytes h(24 + name.size(), 0);
    h[0] = static_cast<uint8_t>(22 + name.size());
    std::memcpy(&h[2], method, 5);
    for (int i = 0; i < 4; ++i) {
        h[7 + i] = static_cast<uint8_t>(data.size() >> (8 * i));
        h[11 + i] = static_cast<uint8_t>(original.size() >> (8 * i));
    }
    h[17] = 0x21; // 1980-01-01
    h[19] = 0x20;
    h[21] = static_cast<uint8_t>(name.size());
    std::memcpy(&h[22], name.data(), name.size());
    const uint16_t crc = Crc16::of(original.data(), original.size());
    h[22 + name.size()] = static_cast<uint8_t>(crc);
    h[23 + name.size()] = static_cast<uint8_t>(crc >> 8);
    unsigned sum = 0;
    for (size_t i = 2; i < h.size(); ++i)
        sum += h[i];
    h[1] = static_cast<uint8_t>(sum);
    archive.insert(archive.end(), h.begin(), h.end());
    archive.insert(archive.end(), data.begin(), data.end());
}

// An archive of about `total` bytes: stored members of unpredictable data (up to 1 MB each) around the image's
// member, which lies in the middle.
bool writeArchive(const std::string &path, size_t total, const Bytes &coded, const Bytes &image)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::mt19937 random(3);
    const size_t fillerSize = std::min<size_t>(1 << 20, total / 8);
    const size_t fillers = total > coded.size() ? (total - coded.size()) / fillerSize : 0;
    Bytes filler(fillerSize);
    bool ok = true;
    for (size_t i = 0; i <= fillers && ok; ++i) {
        Bytes record;
        if (i == fillers / 2)
            appendMember(record, "DISK.DSK", "-lh5-", coded, image);
        if (i < fillers) {
            for (auto &b : filler)
                b = static_cast<uint8_t>(random());
            appendMember(record, "FILL" + std::to_string(i) + ".BIN", "-lh0-", filler, filler);
        } else {
            record.push_back(0);
        }
        ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
    }
    return std::fclose(f) == 0 && ok;
}

bool runShell(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// cp + fsync of the archive as a child process, its wall time.
bool timeCopy(const std::string &from, const std::string &to, double &ms)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = runShell("cp " + shellQuote(from) + " " + shellQuote(to) + " && sync " + shellQuote(to));
    ms = msSince(start);
    return ok;
}

// The child: one write-back, then its peak memory (since its start) on the pipe.
int writeBackChild(const char *archive, const char *stage, const char *name, int fd)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = MemberUpdater::replace(archive, stage, name);
    return tellParent(fd, ok, msSince(start));
}

struct Row
{
    double mb = 0;
    double ours = 0;
    double copy = 0;
    double low = 0;  ///< the lowest ratio of a pair
    double high = 0; ///< the highest
    long peakKib = 0;
};

bool benchOne(const std::string &self, const std::string &work, size_t total, const Bytes &coded, const Bytes &image,
              const Bytes &changed, int runs, Row &row)
{
    const std::string dir = work + "/" + std::to_string(total >> 20) + "mb";
    const std::string stage = dir + "/stage/";
    if (!runShell("rm -rf " + shellQuote(dir) + " && mkdir -p " + shellQuote(stage)))
        return false;
    const std::string original = dir + "/original.lzh";
    const std::string target = dir + "/ARCHIVE.LZH";
    const std::string copy = dir + "/copy.lzh";
    if (!writeArchive(original, total, coded, image) || !writeFile(stage + "DISK.DSK", changed))
        return false;
    std::vector<double> ours;
    std::vector<double> copies;
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
        // A fresh archive each time, its bytes in the page cache and on the disk, as an emulator's run leaves
        // them; the copy of the run before is gone.
        if (!runShell("cp " + shellQuote(original) + " " + shellQuote(target) + " && sync " + shellQuote(target) +
                      " && cat " + shellQuote(target) + " > /dev/null && rm -f " + shellQuote(copy)))
            return false;
        double c = 0;
        double o = 0;
        long kib = 0;
        if (!timeCopy(target, copy, c) || !timeChild(self, {"--write-back", target, stage, "DISK.DSK"}, o, kib)) {
            std::printf("a run failed\n");
            return false;
        }
        copies.push_back(c);
        ours.push_back(o);
        ratios.push_back(o / c);
        row.peakKib = std::max(row.peakKib, kib);
    }
    struct stat st
    {
    };
    row.mb = stat(target.c_str(), &st) == 0 ? double(st.st_size) / (1 << 20) : 0;
    row.ours = median(ours);
    row.copy = median(copies);
    std::sort(ratios.begin(), ratios.end());
    row.low = ratios.front();
    row.high = ratios.back();
    return true;
}

bool benchSave(const std::string &self, const std::string &work, const char *title, const std::vector<size_t> &sizes,
               const Bytes &coded, const Bytes &image, const Bytes &changed, int runs)
{
    std::printf("\n%s: write-back / (cp + fsync of the archive), medians of %d pairs (load average %s)\n", title, runs,
                loadAverage().c_str());
    std::printf("%11s  %11s  %11s  %6s  %13s  %11s\n", "archive", "write-back", "cp+fsync", "ratio", "(pairs)",
                "peak memory");
    std::vector<Row> rows;
    for (const size_t mb : sizes) {
        Row row;
        if (!benchOne(self, work, mb << 20, coded, image, changed, runs, row))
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

// In this process: coding a save from the old blocks against coding the image whole, medians of runs.
void benchRecode(const char *title, const Bytes &coded, const Bytes &image, const Bytes &changed, int runs)
{
    std::vector<double> decodeMs, recodeMs, wholeMs;
    Bytes recoded, whole;
    ReuseCount count;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        Bytes was;
        std::vector<CodedBlock> blocks;
        if (!Lh5Blocks::decode(coded.data(), coded.size(), kLh5, image.size(), was, blocks))
            return;
        decodeMs.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        if (!BlockReuse::recode(coded.data(), blocks, was, changed, kLh5, recoded, count)) {
            std::printf("%s: coded whole (more than half changed)\n", title);
            return;
        }
        recodeMs.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        Lh5Encoder encoder;
        whole = encoder.encode(changed.data(), changed.size());
        wholeMs.push_back(msSince(start));
    }
    const double recode = median(recodeMs);
    const double all = median(wholeMs);
    std::printf("%-24s  %6.2f ms  %6.2f ms  %6.2f ms  %6.3f   %6zu B  %7zu B  %7zu B  %+6.2f %%  %3zu\n", title,
                median(decodeMs), recode, all, recode / all, count.codedBytes, recoded.size(), whole.size(),
                100.0 * (double(recoded.size()) / double(whole.size()) - 1), count.reusedBlocks);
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
    const bool recodeOnly = argc > a && std::strcmp(argv[a], "--recode") == 0;
    if (recodeOnly)
        ++a;
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = argc > a ? argv[a] : (tmp && *tmp ? tmp : "/tmp");
    const int runs = argc > a + 1 ? std::max(1, std::atoi(argv[a + 1])) : 9;

    Bytes image;
    Bytes saved;
    if (!FileIo::readAll(std::string(PINORUN_BENCH_DISK) + "/disk.dsk", image) ||
        !FileIo::readAll(std::string(PINORUN_BENCH_DISK) + "/saved.dsk", saved) || image.size() != saved.size()) {
        std::printf("no disk images in %s (made with mtools at build time)\n", PINORUN_BENCH_DISK);
        return 1;
    }
    // One byte inside a file's data: a game that changed a value in place.
    Bytes oneByte = image;
    oneByte[image.size() / 2] ^= 0x01;
    Lh5Encoder encoder;
    const Bytes coded = encoder.encode(image.data(), image.size());

    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/bench_writeback-XXXXXX", base.c_str());
    if (!mkdtemp(pattern))
        return 1;
    const std::string work = pattern;
    const std::string self = argv[0];
    std::vector<size_t> sizes = {1, 2, 10, 100};
    if (large)
        sizes.push_back(1024);
    std::printf("A %zu-byte disk image (mtools, about 90 %% full), coded to %zu bytes\n", image.size(), coded.size());
    bool ok = recodeOnly ||
              (benchSave(self, work, "One byte changed", sizes, coded, image, oneByte, runs) &&
               benchSave(self, work, "A game saved 20 KB (FAT, directory, file)", sizes, coded, image, saved, runs));
    std::system(("rm -rf " + shellQuote(work)).c_str());

    std::printf("\nCoding a save from the old blocks / coding the image whole, medians of %d runs (load average %s)\n",
                runs, loadAverage().c_str());
    std::printf("%-24s  %9s  %9s  %9s  %6s   %8s  %9s  %9s  %8s  %s\n", "save", "decode", "recode", "whole", "ratio",
                "coded", "size", "whole", "size", "kept blocks");
    benchRecode("one byte", coded, image, oneByte, runs);
    benchRecode("a game saved 20 KB", coded, image, saved, runs);
    // The same on one core: the whole encode then has no threads to spread over either.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &set))
            ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        if (sched_setaffinity(0, sizeof set, &set) == 0) {
            benchRecode("one byte, one core", coded, image, oneByte, runs);
            benchRecode("a game saved, one core", coded, image, saved, runs);
        }
    }
    return ok ? 0 : 1;
}
