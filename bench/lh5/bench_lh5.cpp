// Prints, for a text, an executable and a 720 KB FAT disk image: our -lh5- size as a ratio to jlha's -lh5-
// and to gzip -9, and our encode and decode speed as a ratio to jlha's (wall time of one process each, the
// way a user runs them; below 1.00 means smaller or faster than the reference).
//
//   bench_lh5 [file...]      the three standard inputs when no file is given
//   bench_lh5 --encode IN OUT / --decode ARCHIVE DIR   one run of ours, timed by the parent

#include "ArchiveFile.h"
#include "Crc16.h"
#include "Extractor.h"
#include "FileIo.h"
#include "Lh5Encoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace unlha32;

namespace {

std::string g_self;
std::string g_work;

bool writeFile(const std::string &path, const std::vector<uint8_t> &data)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = FileIo::writeAll(fd, data.data(), data.size());
    return close(fd) == 0 && ok;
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

std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void benchOne(const std::string &label, const std::string &path)
{
    std::vector<uint8_t> content;
    if (!FileIo::readAll(path, content)) {
        std::printf("%-22s (cannot read %s)\n", label.c_str(), path.c_str());
        return;
    }
    const std::string dir = g_work + "/" + label;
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

    // jlha, -lh5-, level 0.
    const std::string jlhaArchive = dir + "/jlha.lzh";
    const double jlhaEncode =
        runTimed("cd " + shellQuote(dir + "/j") + " && rm -f ../jlha.lzh && jlha ao50q ../jlha.lzh F");
    const double jlhaDecode = runTimed("mkdir -p " + shellQuote(dir + "/x") + " && cd " + shellQuote(dir + "/x") +
                                       " && jlha xfq ../jlha.lzh");
    ArchiveFile theirs;
    theirs.open(jlhaArchive);
    const double jlhaSize = theirs.layout().members.empty() ? 0 : double(theirs.layout().members[0].dataSize);

    runTimed("gzip -9 -c " + shellQuote(input) + " > " + shellQuote(dir + "/F.gz"), 1);
    const double gzipSize = double(fileSize(dir + "/F.gz"));

    std::printf("%-22s %9zu %9.0f %9.0f %9.0f   %6.3f %6.3f   %6.3f %6.3f\n", label.c_str(), content.size(), ourSize,
                jlhaSize, gzipSize, ourSize / jlhaSize, ourSize / gzipSize, ourEncode / jlhaEncode,
                ourDecode / jlhaDecode);
}

std::string makeText()
{
    // About 1.2 MB of real text: the system's C headers, then its licence texts.
    const std::string path = g_work + "/text.txt";
    runTimed("cat /usr/share/common-licenses/* /usr/include/*.h 2>/dev/null | head -c 1200000 > " + shellQuote(path),
             1);
    return path;
}

std::string makeDiskImage()
{
    // A 720 KB MS-DOS disk holding a few files of several kinds, the rest unused.
    const std::string img = g_work + "/disk720.dsk";
    const std::string q = shellQuote(img);
    std::string cmd = "rm -f " + q + " && mformat -C -f 720 -i " + q + " :: && mcopy -i " + q +
                      " /usr/share/common-licenses/GPL-3 ::GPL3.TXT && mcopy -i " + q + " /usr/bin/ls ::LS.COM && " +
                      "mcopy -i " + q + " /usr/include/stdio.h ::STDIO.H && head -c 60000 /dev/urandom > " +
                      shellQuote(g_work + "/rnd.bin") + " && mcopy -i " + q + " " + shellQuote(g_work + "/rnd.bin") +
                      " ::GAME.DAT";
    runTimed(cmd, 1);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return encodeMode(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0)
        return decodeMode(argv[2], argv[3]);

    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
    char work[] = "/tmp/bench_lh5-XXXXXX";
    if (!mkdtemp(work))
        return 1;
    g_work = work;

    std::printf("%-22s %9s %9s %9s %9s   %6s %6s   %6s %6s\n", "input", "bytes", "ours", "jlha", "gzip-9", "/jlha",
                "/gzip", "enc", "dec");
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            benchOne("file" + std::to_string(i), argv[i]);
    } else {
        benchOne("text GPL-3", "/usr/share/common-licenses/GPL-3");
        benchOne("text 1.2 MB", makeText());
        benchOne("executable bash", "/bin/bash");
        benchOne("FAT 720 KB image", makeDiskImage());
    }
    std::printf("sizes: compressed bytes; /jlha, /gzip: our size over theirs; enc, dec: our time over jlha's\n");
    runTimed("rm -rf " + shellQuote(g_work), 1);
    return 0;
}
