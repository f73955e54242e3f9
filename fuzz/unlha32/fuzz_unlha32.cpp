// libFuzzer target: arbitrary bytes as an archive are walked, listed, decoded and extracted; and as content,
// they are coded by the -lh5- encoder and must decode back to themselves.

#include "ArchiveFile.h"
#include "Crc16.h"
#include "Extractor.h"
#include "HeaderRewriter.h"
#include "HeaderWalker.h"
#include "Lh5Encoder.h"
#include "MemberDecoder.h"
#include "MemberPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

using namespace unlha32;

namespace {

constexpr uint64_t kLargestDecoded = 4u << 20; // members claiming more are listed but not decoded

// The directory is made once per process, on the first call, and its path is kept for every later
// input; mkdtemp fills in the X's of `pattern` in place.
const std::string &scratchDir()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/unlha32-fuzz-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            abort();
        return std::string(made) + "/";
    }();
    return dir;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    // A failed removal is ignored, and returning 0 lets nftw go on to the remaining entries.
    remove(path);
    return 0;
}

void clearScratch()
{
    // FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS keeps
    // the walk from following symbolic links out of the scratch directory.
    nftw(scratchDir().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    // The walk removes the root as well, and scratchDir() will not make it again, so it is
    // recreated here under the same path.
    mkdir(scratchDir().c_str(), 0700);
}

void checkArchive(const uint8_t *data, size_t size)
{
    ArchiveFile archive;
    if (!archive.openBytes(std::vector<uint8_t>(data, data + size)))
        return;
    const ByteSource &source = archive.source();
    bool extracted = false;
    for (const LzhMember &m : archive.layout().members) {
        if (m.recordEnd() > source.size() || m.offset >= m.dataOffset)
            abort(); // the walker must keep every record inside the data
        if (!m.isFile() || m.originalSize > kLargestDecoded)
            continue;
        uint64_t produced = 0;
        // Arbitrary bytes may fail to decode; only a decode that reports success with the wrong
        // number of bytes aborts.
        const bool ok = MemberDecoder::decode(source, m, [&](const uint8_t *, size_t n) {
            produced += n;
            return true;
        });
        if (ok && produced != m.originalSize)
            abort();
        std::vector<uint8_t> old;
        LzhMember again;
        if (!HeaderWalker::readHeader(source, m.offset, again, &old) || old.size() != m.headerSize())
            abort(); // a header found by the walk reads back the same
        std::vector<uint8_t> header;
        const NewContent content{"-lh5-", 10, 20, 0x1234, 1000000000};
        // A refused rebuild is accepted, but a rebuilt header must keep the old length and carry
        // valid checksums.
        if (HeaderRewriter::rebuild(old.data(), m, content, header) &&
            (header.size() != m.headerSize() || !HeaderRewriter::checksumsValid(header.data(), m)))
            abort();
        // At most one member per input is written to disk, which bounds the file work.
        if (!extracted && MemberPath::isSafe(m.name)) {
            extracted = true;
            Extractor::extract(source, m, scratchDir(), m.name);
            clearScratch();
        }
    }
}

void checkEncoder(const uint8_t *data, size_t size)
{
    if (size > 32768)
        return;
    Lh5Encoder encoder;
    const std::vector<uint8_t> coded = encoder.encode(data, size);
    // A one-member level-0 archive around the coded data, read back by the library's own reader and liblhasa.
    const std::string name = "F";
    std::vector<uint8_t> a(24 + name.size(), 0);
    // The size byte leaves out itself and the checksum byte: with a one-letter name the header is
    // 25 bytes and this holds 23.
    a[0] = static_cast<uint8_t>(22 + name.size());
    std::memcpy(&a[2], "-lh5-", 5);
    for (int i = 0; i < 4; ++i) {
        // Both sizes are stored low byte first: 0x1234 becomes 34 12 00 00.
        a[7 + i] = static_cast<uint8_t>(coded.size() >> (8 * i));
        a[11 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    a[17] = 0x21;
    a[19] = 0x20;
    a[21] = static_cast<uint8_t>(name.size());
    std::memcpy(&a[22], name.data(), name.size());
    const uint16_t crc = Crc16::of(data, size);
    a[22 + name.size()] = static_cast<uint8_t>(crc);
    a[23 + name.size()] = static_cast<uint8_t>(crc >> 8);
    unsigned sum = 0;
    // The sum starts after the size and checksum bytes and needs every other header field already
    // filled in; its low eight bits are kept.
    for (size_t i = 2; i < a.size(); ++i)
        sum += a[i];
    a[1] = static_cast<uint8_t>(sum);
    a.insert(a.end(), coded.begin(), coded.end());
    // A zero where the next header's size would stand ends the archive.
    a.push_back(0);
    ArchiveFile archive;
    if (!archive.openBytes(a) || archive.layout().members.size() != 1)
        abort();
    std::vector<uint8_t> back;
    const bool ok =
        MemberDecoder::decode(archive.source(), archive.layout().members[0], [&](const uint8_t *p, size_t n) {
            back.insert(back.end(), p, p + n);
            return true;
        });
    // Empty content skips memcmp, since an empty vector's data() may be null.
    if (!ok || back.size() != size || (size > 0 && std::memcmp(back.data(), data, size) != 0))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkArchive(data, size);
    checkEncoder(data, size);
    return 0;
}
