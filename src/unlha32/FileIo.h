#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace unlha32 {

/// Small POSIX file helpers that report failure instead of throwing.
class FileIo
{
public:
    static bool readAll(const std::string &path, std::vector<uint8_t> &out);
    static bool readAllFd(int fd, std::vector<uint8_t> &out);
    /// Writes every byte, retrying after interruptions; false on any error (a full disk included).
    static bool writeAll(int fd, const uint8_t *data, size_t size);
    /// A fresh file opened for writing inside the folder dirFd, named prefix + random suffix (O_EXCL, never
    /// following a link). Returns the descriptor, or -1; name receives the file's name.
    static int createTemporary(int dirFd, const std::string &prefix, int mode, std::string &name);
};

} // namespace unlha32
