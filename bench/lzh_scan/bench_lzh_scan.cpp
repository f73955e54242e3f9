// Opens 9 MB files that do not begin with an LZH header, as the reader does (the header walk, which looks for
// the first header through the leading bytes): files of a repeated 32-byte pattern that looks like a base
// header of each level at every repetition, against a file of zeros of the same size. Prints each one's time
// (min / median / max of several runs, the files in the page cache) and its ratio to the zeros' median.
//
// Usage: bench_lzh_scan [folder] [runs]   (default: the current folder, 9 runs)

#include "ByteSource.h"
#include "HeaderWalker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace unlha32;

namespace {

constexpr size_t kSize = 9u << 20;

void putLe(std::vector<uint8_t> &b, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// As in the reader's tests: a base header of the level at every 32 bytes, its extended headers chained on.
std::vector<uint8_t> pattern(int level)
{
    std::vector<uint8_t> p(32, 0);
    if (level < 0)
        return std::vector<uint8_t>(1, 0);
    std::memcpy(p.data() + 2, "-lh5-", 5);
    putLe(p, 7, 1000, 4);
    p[19] = 0x20;
    p[20] = static_cast<uint8_t>(level);
    switch (level) {
    case 0:
        p[0] = 30;
        p[1] = 1;
        p[21] = 8;
        break;
    case 1: {
        p[0] = 25;
        p[24] = 'U';
        putLe(p, 25, 32, 2);
        unsigned sum = 0;
        for (int i = 2; i < 27; ++i)
            sum += p[i];
        p[1] = static_cast<uint8_t>(sum);
        break;
    }
    case 2:
        putLe(p, 0, 0xFFFF, 2);
        p[23] = 'U';
        putLe(p, 24, 32, 2);
        break;
    default:
        putLe(p, 0, 4, 2);
        p[23] = 'U';
        putLe(p, 24, 0xFFFF0, 4);
        putLe(p, 28, 32, 4);
        break;
    }
    return p;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &unit)
{
    std::vector<uint8_t> bytes(kSize);
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = unit[i % unit.size()];
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// min, median, max in milliseconds of opening the file and walking its headers.
std::vector<double> timeWalks(const std::string &path, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        FileSource source;
        if (!source.open(path))
            return {};
        HeaderWalker::walk(source);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char **argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    double loads[3] = {};
    if (getloadavg(loads, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", loads[0], loads[1], loads[2]);
    std::printf("files of %zu MB, %d runs each: min / median / max ms, median against zeros\n", kSize >> 20, runs);
    double zeros = 0;
    const char *const names[] = {"zeros", "level 0, wrong checksums", "level 1, chained extended headers",
                                 "level 2, 64 KB headers claimed", "level 3, 1 MB headers claimed"};
    for (int level = -1; level <= 3; ++level) {
        const std::string path = folder + "/bench_lzh_scan.tmp";
        if (!writeFile(path, pattern(level))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const std::vector<double> t = timeWalks(path, runs);
        std::remove(path.c_str());
        if (t.empty())
            return 1;
        if (level < 0)
            zeros = t[1];
        std::printf("%-36s %8.2f %8.2f %8.2f   %.2f\n", names[level + 1], t[0], t[1], t[2],
                    zeros > 0 ? t[1] / zeros : 0.0);
    }
    return 0;
}
