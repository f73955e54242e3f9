#pragma once

#include <string>

namespace unlha32 {

/// Texts reach the library as Windows-31J bytes (the archive's path, the folder, a member's name), while the
/// file system takes its own encoding: UTF-8 on POSIX. A file name is converted on its way to a system call.
class NativeName
{
public:
    /// The file-system form of a Windows-31J text. ASCII passes as it is; bytes that are not valid Windows-31J
    /// are kept as they are, so such a name still names one fixed file.
    static std::string fromWindows31J(const std::string &text);
};

} // namespace unlha32
