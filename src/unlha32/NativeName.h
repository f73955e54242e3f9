#pragma once

#include <string>

namespace unlha32 {

/// Texts reach the library as Windows-31J bytes (the archive's path, the folder, a member's name), while the
/// file system takes its own encoding: UTF-8 on POSIX. A file name is converted on its way to a system call.
class NativeName
{
public:
    /// The file-system form of a Windows-31J text. ASCII passes as it is. What is not valid Windows-31J keeps
    /// its bytes as private-use characters, as the launcher's own conversion does, so that the launcher finds
    /// the file under the name it expects: a byte that is no character on its own (0x80, 0xA0, 0xFD-0xFF, a
    /// lead byte without its trail byte) becomes U+F0000 plus the byte, an undefined double-byte code
    /// U+F0000 plus its 16-bit value.
    static std::string fromWindows31J(const std::string &text);
};

} // namespace unlha32
