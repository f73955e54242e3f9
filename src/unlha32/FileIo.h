#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace unlha32 {

/// Small POSIX file helpers that report failure instead of throwing.
class FileIo
{
public:
    /// Reads a regular file whole (a FIFO or device is refused without blocking); false on any error and for
    /// a file larger than maxSize.
    static bool readAll(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize = UINT32_MAX);
    /// Writes every byte, retrying after interruptions; false on any error (a full disk included).
    static bool writeAll(int fd, const uint8_t *data, size_t size);
    /// Copies size bytes from inFd at offset to outFd at outOffset: in the kernel in one call where both
    /// offsets lie at the same place within a page (more only when it copies less), else, and where the kernel
    /// cannot, through a buffer of a megabyte; false on any error or when the input ends early. With
    /// startWriting, the disk is set to work on each piece as soon as it is copied (an fsync after waits for
    /// less). `copied`, when given, hears the bytes of the range copied so far after each piece.
    static bool copyRange(int inFd, uint64_t offset, uint64_t size, int outFd, uint64_t outOffset,
                          bool startWriting = false, const std::function<void(uint64_t copied)> &copied = {});

    /// A fresh file of ours opened for writing inside the folder dirFd (O_EXCL, never following a link), named
    /// so that a user sees what it is and whose it is: base + ".unlha32-" + purpose + "-" + this process's id
    /// + "-" + its start time + "-" + a random part + ".tmp". A write past the file size limit fails from then
    /// on rather than ending the process. Returns the descriptor, or -1; name receives the file's name.
    static int createTemporary(int dirFd, const std::string &base, const std::string &purpose, int mode,
                               std::string &name);
    /// Removes the files createTemporary made in dirFd for this base and purpose whose process is gone (one
    /// that was killed before it could clean up). Files of running processes and every other file stay.
    static void removeStaleTemporaries(int dirFd, const std::string &base, const std::string &purpose);
};

} // namespace unlha32
