/*
 * Runs commands and lists members through a library loaded at run time. Each job loads it anew
 * through loadLibrary, looks up its functions by name and checks them before use, so a library
 * lacking some of them still serves in part. Texts cross the boundary as Windows-31J, converted by
 * sjis::encode and sjis::decode. The message shower is shared by the whole process, while the
 * progress receiver belongs to the thread that set it.
 */
#include "ArchiveLibrary.h"

#include "archive/LongOperation.h"
#include "core/Sjis.h"
#include "platform/DynamicLibrary.h"
#include "unlha32.h"

#include <cstring>

namespace archive {

namespace {

// The library is loaded by name at run time; its header gives the functions' types and the record's layout.
using UnlhaFn = decltype(&Unlha);
using OpenArchiveFn = decltype(&UnlhaOpenArchive);
using FindFirstFn = decltype(&UnlhaFindFirst);
using FindNextFn = decltype(&UnlhaFindNext);
using CloseArchiveFn = decltype(&UnlhaCloseArchive);
using SetProgressFn = decltype(&UnlhaSetProgress);

constexpr int memberRecordSize = UNLHA32_RECORD_SIZE;
constexpr int nameOffset = UNLHA32_NAME_OFFSET;
constexpr int nameSize = UNLHA32_NAME_SIZE;

QString nameOf(const unsigned char *record)
{
    const char *name = reinterpret_cast<const char *>(record + nameOffset);
    // The length is capped at nameSize, so a name that fills its field without a terminating zero
    // is not read past the end.
    return sjis::decode(QByteArray(name, static_cast<int>(strnlen(name, nameSize))));
}

std::function<void(const QString &)> &messageShower()
{
    static std::function<void(const QString &)> show;
    return show;
}

// One pointer per thread: a command on a worker thread reports only to the receiver set on that
// same thread.
thread_local const CommandProgress *commandProgress = nullptr;

// A plain function is needed for the library's callback, so the CommandProgress travels through
// the context pointer that runCommand hands over.
void tellProgress(uint64_t done, uint64_t total, void *context)
{
    (*static_cast<const CommandProgress *>(context))(done, total);
}

bool loadLibrary(platform::DynamicLibrary &lib)
{
    if (lib.load(QString::fromLatin1(libraryName)))
        return true;
    // A command running on a thread of its own shows its message where the windows are.
    if (messageShower())
        onApplicationThread([] { messageShower()(missingLibraryMessage()); });
    return false;
}

} // namespace

void setCommandProgress(const CommandProgress *progress)
{
    commandProgress = progress;
}

void setMessageShower(std::function<void(const QString &)> show)
{
    messageShower() = std::move(show);
}

QString missingLibraryMessage()
{
    return QStringLiteral("UNLHA32.DLLが存在しません。");
}

int runCommand(void *hwnd, const QString &command)
{
    platform::DynamicLibrary lib;
    if (!loadLibrary(lib))
        return -1;
    auto unlha = reinterpret_cast<UnlhaFn>(lib.resolve("Unlha"));
    if (!unlha)
        return -1;
    const QByteArray bytes = sjis::encode(command);
    char output[1] = {0};
    // A library without the function tells nothing.
    auto setProgress = reinterpret_cast<SetProgressFn>(lib.resolve("UnlhaSetProgress"));
    // Progress is hooked up only when the library offers the function and this thread has a
    // receiver.
    if (setProgress && commandProgress)
        setProgress(&tellProgress, const_cast<CommandProgress *>(commandProgress));
    const int result = unlha(hwnd, bytes.constData(), output, 0);
    // The library is unhooked right after the command, so it keeps no pointer to a receiver that
    // the caller may later destroy.
    if (setProgress && commandProgress)
        setProgress(nullptr, nullptr);
    return result;
}

Listing listMembers(void *hwnd, const QString &archivePath)
{
    // The flags are set one by one as each stage succeeds, so an early return tells the caller how
    // far the job came.
    Listing listing;
    platform::DynamicLibrary lib;
    if (!loadLibrary(lib))
        return listing;
    listing.libraryLoaded = true;
    auto open = reinterpret_cast<OpenArchiveFn>(lib.resolve("UnlhaOpenArchive"));
    auto close = reinterpret_cast<CloseArchiveFn>(lib.resolve("UnlhaCloseArchive"));
    if (!open)
        return listing;
    listing.canOpen = true;
    void *handle = open(hwnd, sjis::encode(archivePath).constData(), 0);
    if (!handle)
        return listing;
    listing.opened = true;
    auto findFirst = reinterpret_cast<FindFirstFn>(lib.resolve("UnlhaFindFirst"));
    auto findNext = reinterpret_cast<FindNextFn>(lib.resolve("UnlhaFindNext"));
    // If either search function is missing, the listing counts as opened but has no members.
    if (findFirst && findNext) {
        alignas(8) unsigned char record[memberRecordSize];
        std::memset(record, 0, sizeof record);
        if (findFirst(handle, "*.*", record) == 0) {
            do {
                listing.members << nameOf(record);
                // The record is cleared before each search call, so nothing of the previous
                // member's name remains in it.
                std::memset(record, 0, sizeof record);
            } while (findNext(handle, record) == 0);
        }
    }
    if (close)
        close(handle);
    return listing;
}

} // namespace archive
