// Prints, for each input, our -lh5- size as a ratio to jlha's -lh5- and to gzip -9, our encode time as a ratio
// to gzip -9 and to jlha on the same input, our processor time against gzip -9's with both pinned to one core,
// our encode time against pigz -9 with as many threads as ours, and our decode time as a ratio to jlha's (wall
// time of one process each, the way a user runs them, best of three; the processor times as the median of
// pairs run back to back; below 1.00 means smaller or faster than the reference), with the load average.
//
//   bench_lh5 [file...]          the standard inputs when no file is given
//   bench_lh5 --inputs DIR       writes the standard inputs into DIR and prints their paths
//   bench_lh5 --sizes FILE...    in-process: our coded size and encode processor time per file (of all the
//                                encoder's threads together; best of BENCH_REPEAT runs, 3 by default), each
//                                checked by decoding it; runs no other program
//   bench_lh5 --encode IN OUT / --decode ARCHIVE DIR   one run of ours, timed by the parent

#include "ArchiveFile.h"
#include "ByteSource.h"
#include "Crc16.h"
#include "Extractor.h"
#include "FileIo.h"
#include "Lh5Encoder.h"
#include "MemberDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace unlha32;

namespace {

std::string g_self;

bool writeFile(const std::string &path, const std::vector<uint8_t> &data)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = FileIo::writeAll(fd, data.data(), data.size());
    return close(fd) == 0 && ok;
}

// The processor time (user + system) of one run of the command and its children; negative when it failed.
double runCpu(const std::string &command)
{
    struct rusage before
    {
    };
    struct rusage after
    {
    };
    getrusage(RUSAGE_CHILDREN, &before);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        return -1;
    }
    getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
}

// The processor time of command a over command b's: the median of pairs, each pair run back to back, so that
// a machine whose speed drifts from one second to the next (a virtual one) moves both alike.
double pairedCpuRatio(const std::string &a, const std::string &b, int pairs = 7)
{
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double ta = runCpu(a);
        const double tb = runCpu(b);
        if (ta < 0 || tb <= 0)
            return -1;
        ratios.push_back(ta / tb);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// "taskset -c N " for the first CPU this process may use, so that a command runs on that core alone.
std::string pinnedToOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return {};
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            return "taskset -c " + std::to_string(c) + " ";
    return {};
}

// The encoder's threads: the CPUs this process may use, at most 8.
int encoderThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::min(8, CPU_COUNT(&set)) : 1;
}

std::string loadAverage()
{
    std::vector<uint8_t> bytes;
    if (!FileIo::readAll("/proc/loadavg", bytes))
        return "?";
    const std::string s(bytes.begin(), bytes.end());
    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

double runTimed(const std::string &command, int repeat = 3)
{
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            return -1;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

long fileSize(const std::string &path)
{
    std::vector<uint8_t> bytes;
    return FileIo::readAll(path, bytes) ? static_cast<long>(bytes.size()) : -1;
}

// A level-0 archive holding one -lh5- member named "F".
std::vector<uint8_t> archiveOf(const std::vector<uint8_t> &content, const std::vector<uint8_t> &coded)
{
    std::vector<uint8_t> a(25, 0);
    a[0] = 23;
    std::memcpy(&a[2], "-lh5-", 5);
    for (int i = 0; i < 4; ++i) {
        a[7 + i] = static_cast<uint8_t>(coded.size() >> (8 * i));
        a[11 + i] = static_cast<uint8_t>(content.size() >> (8 * i));
    }
    a[17] = 0x21;
    a[19] = 0x20;
    a[21] = 1;
    a[22] = 'F';
    const uint16_t crc = Crc16::of(content.data(), content.size());
    a[23] = static_cast<uint8_t>(crc);
    a[24] = static_cast<uint8_t>(crc >> 8);
    unsigned sum = 0;
    for (size_t i = 2; i < a.size(); ++i)
        sum += a[i];
    a[1] = static_cast<uint8_t>(sum);
    a.insert(a.end(), coded.begin(), coded.end());
    a.push_back(0);
    return a;
}

int encodeMode(const char *in, const char *out)
{
    std::vector<uint8_t> content;
    if (!FileIo::readAll(in, content))
        return 1;
    Lh5Encoder encoder;
    return writeFile(out, archiveOf(content, encoder.encode(content.data(), content.size()))) ? 0 : 1;
}

int decodeMode(const char *archivePath, const char *dir)
{
    ArchiveFile archive;
    if (!archive.open(archivePath) || archive.layout().members.empty())
        return 1;
    const LzhMember &m = archive.layout().members[0];
    return Extractor::extract(archive.source(), m, dir, m.name) ? 0 : 1;
}

// Whether liblhasa decodes the coded data to the content, CRC included.
bool decodesTo(const std::vector<uint8_t> &coded, const std::vector<uint8_t> &content)
{
    LzhMember member;
    member.dataSize = coded.size();
    member.originalSize = content.size();
    member.method = "-lh5-";
    member.hasCrc = true;
    member.crc = Crc16::of(content.data(), content.size());
    std::vector<uint8_t> decoded;
    member.dataOffset = 0;
    const MemorySource source(coded);
    const bool ok = MemberDecoder::decode(source, member, [&](const uint8_t *data, size_t size) {
        decoded.insert(decoded.end(), data, data + size);
        return true;
    });
    return ok && decoded == content;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int sizesMode(int argc, char **argv)
{
    double totalTime = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<uint8_t> content;
        if (!FileIo::readAll(argv[i], content)) {
            std::printf("cannot read %s\n", argv[i]);
            return 1;
        }
        Lh5Encoder encoder;
        double best = 1e30;
        size_t coded = 0;
        // Processor time rather than wall time: steadier on a shared machine.
        const char *repeat = std::getenv("BENCH_REPEAT");
        for (int r = 0; r < (repeat ? std::atoi(repeat) : 3); ++r) {
            const double start = cpuSeconds();
            coded = encoder.encode(content.data(), content.size()).size();
            best = std::min(best, cpuSeconds() - start);
        }
        totalTime += best;
        std::printf("%-40s %9zu %9zu %8.1f ms%s\n", argv[i], content.size(), coded, best * 1000,
                    decodesTo(encoder.encode(content.data(), content.size()), content) ? "" : "  DECODED DIFFERENTLY");
    }
    std::printf("total %.1f ms\n", totalTime * 1000);
    return 0;
}

std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Bytes that do not compress, the same on every run.
std::vector<uint8_t> noise(size_t n, uint64_t seed)
{
    std::vector<uint8_t> out(n);
    uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
    for (auto &b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<uint8_t>(x >> 32);
    }
    return out;
}

void benchOne(const std::string &work, const std::string &label, const std::string &path)
{
    std::vector<uint8_t> content;
    if (!FileIo::readAll(path, content)) {
        std::printf("%-18s (cannot read %s)\n", label.c_str(), path.c_str());
        return;
    }
    const std::string dir = work + "/run";
    runTimed("rm -rf " + shellQuote(dir) + " && mkdir -p " + shellQuote(dir) + "/j " + shellQuote(dir) + "/o", 1);
    const std::string input = dir + "/j/F";
    writeFile(input, content);

    // Ours.
    const std::string ourArchive = dir + "/ours.lzh";
    const double ourEncode =
        runTimed(shellQuote(g_self) + " --encode " + shellQuote(input) + " " + shellQuote(ourArchive));
    const double ourDecode =
        runTimed(shellQuote(g_self) + " --decode " + shellQuote(ourArchive) + " " + shellQuote(dir + "/o"));
    ArchiveFile ours;
    ours.open(ourArchive);
    const double ourSize = ours.layout().members.empty() ? 0 : double(ours.layout().members[0].dataSize);
    std::vector<uint8_t> decoded;
    const bool same = FileIo::readAll(dir + "/o/F", decoded) && decoded == content;

    // jlha, -lh5-, level 0.
    const std::string jlhaArchive = dir + "/jlha.lzh";
    const double jlhaEncode =
        runTimed("cd " + shellQuote(dir + "/j") + " && rm -f ../jlha.lzh && jlha ao50q ../jlha.lzh F");
    const double jlhaDecode = runTimed("mkdir -p " + shellQuote(dir + "/x") + " && cd " + shellQuote(dir + "/x") +
                                       " && jlha xfq ../jlha.lzh");
    ArchiveFile theirs;
    theirs.open(jlhaArchive);
    const double jlhaSize = theirs.layout().members.empty() ? 0 : double(theirs.layout().members[0].dataSize);

    const double gzipEncode = runTimed("gzip -9 -c " + shellQuote(input) + " > " + shellQuote(dir + "/F.gz"));
    const double gzipSize = double(fileSize(dir + "/F.gz"));

    // Processor time on one core, ours (one thread there) against gzip -9; and wall time with as many threads
    // as ours may use against pigz -9 with as many.
    const std::string pin = pinnedToOneCore();
    const double cpuRatio =
        pairedCpuRatio(pin + shellQuote(g_self) + " --encode " + shellQuote(input) + " " + shellQuote(ourArchive),
                       pin + "gzip -9 -c " + shellQuote(input) + " > " + shellQuote(dir + "/F.gz"));
    const double pigzEncode = runTimed("pigz -9 -p " + std::to_string(encoderThreads()) + " -c " + shellQuote(input) +
                                       " > " + shellQuote(dir + "/F.pz"));

    std::printf("%-18s %9zu %9.0f %9.0f %9.0f   %6.3f %6.3f   %6.3f %6.3f %6.3f %6.3f   %6.3f%s\n", label.c_str(),
                content.size(), ourSize, jlhaSize, gzipSize, ourSize / jlhaSize, ourSize / gzipSize,
                ourEncode / gzipEncode, ourEncode / jlhaEncode, cpuRatio, pigzEncode > 0 ? ourEncode / pigzEncode : 0.0,
                ourDecode / jlhaDecode, same ? "" : "   DECODED DIFFERENTLY");
    std::fflush(stdout);
}

// A FAT disk image of the given geometry holding files of several kinds, partly filled.
std::string makeDiskImage(const std::string &work, const std::string &name, const std::string &geometry,
                          const std::vector<std::pair<std::string, std::string>> &files)
{
    const std::string img = work + "/" + name;
    const std::string q = shellQuote(img);
    std::string cmd = "rm -f " + q + " && mformat -C " + geometry + " -i " + q + " ::";
    for (const auto &[from, to] : files) {
        cmd += " && mcopy -i " + q + " " + shellQuote(from) + " ::";
        cmd += to;
    }
    runTimed(cmd, 1);
    return img;
}

std::vector<std::pair<std::string, std::string>> makeInputs(const std::string &work)
{
    std::vector<std::pair<std::string, std::string>> inputs;
    writeFile(work + "/noise60k.bin", noise(60000, 1));
    writeFile(work + "/noise200k.bin", noise(200000, 2));

    // About 8 MB of real text: the system's C and C++ headers in a fixed order.
    const std::string text = work + "/text8m.txt";
    runTimed("find /usr/include -type f -name '*.h' | LC_ALL=C sort | xargs cat 2>/dev/null | head -c 8388608 > " +
                 shellQuote(text),
             1);
    inputs.push_back({"text 8 MB", text});
    inputs.push_back({"bash", "/bin/bash"});
    std::string library = "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6";
    if (access(library.c_str(), R_OK) != 0)
        library = "/usr/lib/x86_64-linux-gnu/libstdc++.so.6";
    inputs.push_back({"library 7.5 MB", library});

    const std::string img720 = makeDiskImage(work, "disk720.dsk", "-f 720",
                                             {{"/usr/share/common-licenses/GPL-3", "GPL3.TXT"},
                                              {"/usr/bin/ls", "LS.COM"},
                                              {"/usr/include/stdio.h", "STDIO.H"},
                                              {work + "/noise60k.bin", "GAME.DAT"}});
    inputs.push_back({"FAT 720 KB image", img720});
    const std::string img2m = makeDiskImage(work, "disk2m.dsk", "-t 64 -h 2 -s 32",
                                            {{"/usr/share/common-licenses/GPL-3", "GPL3.TXT"},
                                             {"/usr/share/common-licenses/GPL-2", "GPL2.TXT"},
                                             {"/usr/bin/ls", "LS.COM"},
                                             {"/usr/bin/cp", "CP.COM"},
                                             {"/usr/bin/tar", "TAR.COM"},
                                             {"/usr/include/stdio.h", "STDIO.H"},
                                             {"/usr/include/stdlib.h", "STDLIB.H"},
                                             {work + "/noise200k.bin", "GAME.DAT"}});
    inputs.push_back({"FAT 2 MB image", img2m});

    // 20 MB of all of the above one after another, then noise.
    const std::string mixed = work + "/mixed20m.bin";
    std::string cmd = "cat";
    for (const auto &[label, path] : inputs) {
        cmd += ' ';
        cmd += shellQuote(path);
    }
    writeFile(work + "/noise1m.bin", noise(1 << 20, 3));
    runTimed(cmd + " " + shellQuote(work + "/noise1m.bin") + " | head -c 20971520 > " + shellQuote(mixed), 1);
    inputs.push_back({"mixed 20 MB", mixed});
    // The write-back benchmarks' disk: text and binaries of the repository, archives and unpredictable bytes.
    const std::string realistic = std::string(PINORUN_BENCH_DISK) + "/disk.dsk";
    if (access(realistic.c_str(), R_OK) == 0)
        inputs.push_back({"realistic disk", realistic});
    return inputs;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return encodeMode(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0)
        return decodeMode(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "--sizes") == 0)
        return sizesMode(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) {
        for (const auto &[label, path] : makeInputs(argv[2]))
            std::printf("%s\n", path.c_str());
        return 0;
    }

    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
    char work[] = "/tmp/bench_lh5-XXXXXX";
    if (!mkdtemp(work))
        return 1;

    std::printf("load average %s; %d encoder threads\n", loadAverage().c_str(), encoderThreads());
    std::printf("%-18s %9s %9s %9s %9s   %6s %6s   %6s %6s %6s %6s   %6s\n", "input", "bytes", "ours", "jlha", "gzip-9",
                "/jlha", "/gzip", "enc/gz", "/jlha", "cpu/gz", "/pigz", "dec/jl");
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            benchOne(work, "file" + std::to_string(i), argv[i]);
    } else {
        for (const auto &[label, path] : makeInputs(work))
            benchOne(work, label, path);
    }
    std::printf(
        "sizes: compressed bytes; /jlha, /gzip: our size over theirs; enc/gz, /jlha: our encode time over\n"
        "gzip -9's and jlha's; cpu/gz: our processor time over gzip -9's, both pinned to one core (median of 7\n"
        "pairs run back to back); /pigz: our encode time over pigz -9's with as many threads; dec/jl: our\n"
        "decode time over jlha's\n");
    std::printf("load average %s\n", loadAverage().c_str());
    runTimed("rm -rf " + shellQuote(work), 1);
    return 0;
}
