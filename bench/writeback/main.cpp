// Writes one changed 720 KB disk image back into archives of 1, 10 and 100 MB (the image in the middle,
// stored members of incompressible data around it) and prints the time as a ratio to cp + fsync of the same
// archive, medians of several runs, with the write-back's peak memory (maximum resident set). Every run is a
// child process of its own, started afresh.
//
// Usage: bench_writeback [folder] [runs]   (default: the system's temporary folder, 5 runs)

#include "Crc16.h"
#include "FileIo.h"
#include "Lh5Encoder.h"
#include "MemberUpdater.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace unlha32;

namespace {

constexpr size_t kImageSize = 737280;

std::string g_self;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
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
void appendMember(std::vector<uint8_t> &archive, const std::string &name, const char *method,
                  const std::vector<uint8_t> &data, const std::vector<uint8_t> &original)
{
    std::vector<uint8_t> h(24 + name.size(), 0);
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

// Something like an MSX disk image where mtools cannot make one: a boot sector, FAT, text and zeros.
std::vector<uint8_t> syntheticImage(uint32_t seed)
{
    std::vector<uint8_t> out(kImageSize, 0);
    std::mt19937 random(seed);
    for (size_t i = 0; i < 512; ++i)
        out[i] = static_cast<uint8_t>(random());
    const std::string text = "10 SCREEN 1: COLOR 15,4,7\r\n20 PRINT \"HELLO, MSX\": GOTO 20\r\n";
    for (size_t at = 8192; at + text.size() < kImageSize / 2; at += text.size() + (random() % 7))
        std::memcpy(&out[at], text.data(), text.size());
    for (size_t at = kImageSize / 2; at < kImageSize * 5 / 8; ++at)
        out[at] = static_cast<uint8_t>(random());
    return out;
}

// The image and its changed form: a FAT disk of 720 KB made by mtools with a few files, and the same disk
// after one more file was copied onto it (as an emulator saving a game would change it).
bool makeImages(const std::string &dir, std::vector<uint8_t> &image, std::vector<uint8_t> &changed)
{
    const std::string img = dir + "/disk.dsk";
    const std::string cmd = "mformat -C -f 720 -i " + shellQuote(img) + " :: 2>/dev/null && for f in " +
                            "/usr/include/stdio.h /usr/include/stdlib.h /usr/include/string.h; do mcopy -i " +
                            shellQuote(img) + " $f :: 2>/dev/null; done && head -c 60000 /dev/urandom > " +
                            shellQuote(dir + "/game.sav") + " && cp " + shellQuote(img) + " " + shellQuote(img + ".2") +
                            " && mcopy -i " + shellQuote(img + ".2") + " " + shellQuote(dir + "/game.sav") +
                            " ::GAME.SAV";
    if (std::system(cmd.c_str()) == 0 && FileIo::readAll(img, image) && FileIo::readAll(img + ".2", changed) &&
        image.size() == kImageSize)
        return true;
    std::printf("(mtools missing: a synthetic image)\n");
    image = syntheticImage(1);
    changed = image;
    std::mt19937 random(2);
    for (size_t at = 300000; at < 360000; ++at)
        changed[at] = static_cast<uint8_t>(random());
    return true;
}

// An archive of about `total` bytes: stored members of random data (up to 1 MB each) around the image, which
// lies in the middle.
std::vector<uint8_t> makeArchive(size_t total, const std::vector<uint8_t> &image)
{
    Lh5Encoder encoder;
    const std::vector<uint8_t> coded = encoder.encode(image.data(), image.size());
    std::vector<uint8_t> archive;
    std::mt19937 random(3);
    const size_t fillerSize = std::min<size_t>(1 << 20, total / 8);
    const size_t fillers = total > coded.size() ? (total - coded.size()) / fillerSize : 0;
    std::vector<uint8_t> filler(fillerSize);
    for (size_t i = 0; i <= fillers; ++i) {
        if (i == fillers / 2)
            appendMember(archive, "DISK.DSK", "-lh5-", coded, image);
        if (i == fillers)
            break;
        for (auto &b : filler)
            b = static_cast<uint8_t>(random());
        appendMember(archive, "FILL" + std::to_string(i) + ".BIN", "-lh0-", filler, filler);
    }
    archive.push_back(0);
    return archive;
}

// Runs a command line as a child; its wall time in milliseconds and its peak memory in KiB.
bool runChild(const std::vector<std::string> &arguments, double &ms, long &maxRssKib)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    wait4(pid, &status, 0, &usage);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    maxRssKib = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int benchOne(const std::string &work, size_t total, const std::vector<uint8_t> &image,
             const std::vector<uint8_t> &changed, int runs)
{
    const std::string dir = work + "/" + std::to_string(total >> 20) + "mb";
    const std::string stage = dir + "/stage/";
    if (std::system(("rm -rf " + shellQuote(dir) + " && mkdir -p " + shellQuote(stage)).c_str()) != 0)
        return 1;
    const std::string original = dir + "/original.lzh";
    const std::string target = dir + "/ARCHIVE.LZH";
    uint64_t archiveSize = 0;
    {
        // Made and released before any child starts: a child's peak memory counts what it shares at fork.
        std::vector<uint8_t> archive = makeArchive(total, image);
        archiveSize = archive.size();
        if (!writeFile(original, archive) || !writeFile(stage + "DISK.DSK", changed))
            return 1;
    }
    std::vector<double> ours;
    std::vector<double> copies;
    long oursRss = 0;
    for (int r = 0; r < runs; ++r) {
        double ms = 0;
        long rss = 0;
        // A fresh archive each time, its bytes in the page cache as the emulator's run would leave them.
        if (std::system(("cp " + shellQuote(original) + " " + shellQuote(target) + " && cat " + shellQuote(target) +
                         " > /dev/null && rm -f " + shellQuote(dir + "/copy.lzh"))
                            .c_str()) != 0)
            return 1;
        if (!runChild({"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", target, dir + "/copy.lzh"}, ms, rss))
            return 1;
        copies.push_back(ms);
        const std::string peakFile = dir + "/peak";
        if (!runChild({g_self, "--write-back", target, stage, "DISK.DSK", peakFile}, ms, rss)) {
            std::printf("write-back failed\n");
            return 1;
        }
        ours.push_back(ms);
        if (FILE *peak = std::fopen(peakFile.c_str(), "r")) {
            long kib = 0;
            if (std::fscanf(peak, "%ld", &kib) == 1)
                oursRss = std::max(oursRss, kib);
            std::fclose(peak);
        }
    }
    const double o = median(ours);
    const double c = median(copies);
    std::printf("%7.1f MiB  %9.1f ms  %9.1f ms  %6.2f   %7.1f MiB\n", double(archiveSize) / (1 << 20), o, c, o / c,
                double(oursRss) / 1024);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    g_self = argv[0];
    if (argc == 6 && std::strcmp(argv[1], "--write-back") == 0) {
        if (!MemberUpdater::replace(argv[2], argv[3], argv[4]))
            return 1;
        // This program's own peak, since its start: the resource usage of a child would also count the
        // memory of the process it was forked from.
        FILE *status = std::fopen("/proc/self/status", "r");
        FILE *out = std::fopen(argv[5], "w");
        char line[256];
        while (status && out && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                std::fputs(line + 6, out);
        if (status)
            std::fclose(status);
        return out && std::fclose(out) == 0 ? 0 : 1;
    }
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/bench_writeback-XXXXXX", base.c_str());
    if (!mkdtemp(pattern))
        return 1;
    const std::string work = pattern;
    std::vector<uint8_t> image;
    std::vector<uint8_t> changed;
    if (!makeImages(work, image, changed))
        return 1;
    std::printf("Write-back of one changed 720 KB disk image / (cp + fsync of the archive), medians of %d runs\n",
                runs);
    std::printf("%11s  %12s  %12s  %6s   %11s\n", "archive", "write-back", "cp+fsync", "ratio", "peak memory");
    int result = 0;
    for (size_t mb : {1, 10, 100})
        result |= benchOne(work, mb << 20, image, changed, runs);
    std::system(("rm -rf " + shellQuote(work)).c_str());
    return result;
}
