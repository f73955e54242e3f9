// The library's five exported functions.

#include "unlha32.h"

#include "ArchiveFile.h"
#include "ByteOrder.h"
#include "CommandLine.h"
#include "Extractor.h"
#include "MemberPath.h"
#include "MemberUpdater.h"
#include "NativeName.h"
#include "Progress.h"
#include "Wildcard.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace unlha32;

constexpr uint32_t kHandleMagic = 0x4C5A4831; // "1HZL"

// What the caller holds as an opaque pointer. The pattern and the next index are the state of a
// running search, so a handle carries one search at a time and a new UnlhaFindFirst drops the old
// one.
struct ArchiveHandle
{
    uint32_t magic = kHandleMagic;
    ArchiveFile file;
    std::string pattern;
    size_t next = 0;
};

ArchiveHandle *handleOf(void *archive)
{
    auto *h = static_cast<ArchiveHandle *>(archive);
    return h && h->magic == kHandleMagic ? h : nullptr;
}

void fillRecord(const LzhMember &m, uint8_t *record)
{
    // Bytes not written below stay zero, among them the one that ends the name, which is cut to
    // UNLHA32_NAME_SIZE - 1 bytes.
    std::memset(record, 0, UNLHA32_RECORD_SIZE);
    // Sizes too large for four bytes show as 0xFFFFFFFF: a 5 GiB member has that here and its
    // exact original size in the eight bytes at 539.
    writeLe(record + 0, std::min<uint64_t>(m.originalSize, 0xFFFFFFFFu), 4);
    writeLe(record + 4, std::min<uint64_t>(m.dataSize, 0xFFFFFFFFu), 4);
    writeLe(record + 8, m.crc, 2);
    record[10] = static_cast<uint8_t>(m.level);
    record[11] = m.osId;
    writeLe(record + 12, static_cast<uint64_t>(std::max<int64_t>(m.time, 0)), 4);
    record[16] = m.attribute;
    writeLe(record + 18, std::min<uint64_t>(m.headerSize(), 0xFFFFu), 2);
    std::memcpy(record + 20, m.method.data(), std::min<size_t>(m.method.size(), 5));
    const size_t nameLength = std::min<size_t>(m.name.size(), UNLHA32_NAME_SIZE - 1); // longer ones are not offered
    std::memcpy(record + UNLHA32_NAME_OFFSET, m.name.data(), nameLength);
    writeLe(record + 539, m.originalSize, 8);
    writeLe(record + 547, m.offset, 8);
}

int findFrom(ArchiveHandle *h, void *record)
{
    const std::vector<LzhMember> &members = h->file.layout().members;
    while (h->next < members.size()) {
        // The index moves on before the tests, so after a match at 3 the following call starts at
        // 4. Past the last member each further call gives -1 and leaves the record as it was.
        const size_t index = h->next++;
        const LzhMember &m = members[index];
        if (h->file.isOffered(index) && Wildcard::matches(h->pattern, m.name)) {
            fillRecord(m, static_cast<uint8_t *>(record));
            return 0;
        }
    }
    return -1;
}

// Takes exactly three arguments: archive, folder and member name. Only e without switches and f
// with the single switch -c1 are carried out; anything else is a failure.
bool runCommand(const char *text)
{
    CommandLine line;
    if (!CommandLine::parse(text, line) || line.arguments.size() != 3)
        return false;
    // The paths go to the file system in its own encoding; the member's name is matched as the archive
    // stores it and becomes a file name below DIR in the file system's encoding.
    const std::string archivePath = NativeName::fromWindows31J(line.arguments[0]);
    const std::string dir = NativeName::fromWindows31J(line.arguments[1]);
    const std::string &member = line.arguments[2];
    if (member.size() > ArchiveFile::kMaxNameBytes)
        return false;
    if (line.command == "e" && line.switches.empty()) {
        ArchiveFile archive;
        if (!archive.open(archivePath))
            return false;
        const LzhMember *m = archive.find(member);
        // The lookup may match by letter case alone, and the file is named as asked for, not as
        // stored, so the requested name is tested too: asking for README.TXT when the archive
        // holds readme.txt passes README.TXT on.
        return m && MemberPath::isSafe(member) &&
               Extractor::extract(archive.source(), *m, dir, NativeName::fromWindows31J(member));
    }
    if (line.command == "f" && line.switches.size() == 1 && line.switches[0] == "-c1")
        return MemberUpdater::replace(archivePath, dir, member);
    return false;
}

} // namespace

extern "C" {

// No exception leaves the library: an entry point that meets one (memory exhausted) reports a failure.

int Unlha(void *, const char *command, char *output, uint32_t outputSize)
{
    bool ok = false;
    try {
        ok = runCommand(command);
    } catch (...) {
        ok = false;
    }
    if (output && outputSize > 0) {
        const char *message = ok ? "" : "unlha32: the command failed";
        // strncpy writes no ending zero when it cuts the message, so the next line sets it: with
        // an outputSize of 8 the caller gets unlha32 and a zero byte.
        std::strncpy(output, message, outputSize - 1);
        output[outputSize - 1] = '\0';
    }
    return ok ? 0 : 1;
}

void *UnlhaOpenArchive(void *, const char *archivePath, uint32_t)
{
    if (!archivePath)
        return nullptr;
    ArchiveHandle *h = nullptr;
    try {
        h = new ArchiveHandle;
        if (h->file.open(NativeName::fromWindows31J(archivePath)))
            return h;
    } catch (...) {
    }
    // Reached when the open fails or throws; h is still null if the allocation itself threw, and
    // deleting null does nothing.
    delete h;
    return nullptr;
}

int UnlhaFindFirst(void *archive, const char *wildName, void *memberRecord)
{
    ArchiveHandle *h = handleOf(archive);
    if (!h || !memberRecord)
        return -1;
    try {
        h->pattern = wildName ? wildName : "";
        h->next = 0;
        return findFrom(h, memberRecord);
    } catch (...) {
        return -1;
    }
}

int UnlhaFindNext(void *archive, void *memberRecord)
{
    ArchiveHandle *h = handleOf(archive);
    if (!h || !memberRecord)
        return -1;
    try {
        return findFrom(h, memberRecord);
    } catch (...) {
        return -1;
    }
}

int UnlhaSetProgress(UnlhaProgressFunction function, void *context)
{
    Progress::ofThisThread() = Progress{function, context};
    return 0;
}

// Null or a pointer without the magic is left alone, and the result is 0 either way.
int UnlhaCloseArchive(void *archive)
{
    ArchiveHandle *h = handleOf(archive);
    if (h) {
        h->magic = 0;
        delete h;
    }
    return 0;
}

} // extern "C"
