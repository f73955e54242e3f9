#pragma once

#include <QString>

namespace platform {

/// A shared library loaded by its Windows name ("UNLHA32.DLL").
///
/// On POSIX the name maps to "lib<base>.so" in lower case (UNLHA32.DLL -> libunlha32.so), looked for
/// beside the executable first and then on the system's library path; the current directory is never
/// searched. The library is freed when the object goes out of scope.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    bool load(const QString &windowsName);
    bool isLoaded() const { return m_handle != nullptr; }
    /// The address of an exported function, or nullptr.
    void *resolve(const char *symbol) const;
    void unload();

    /// The folder searched first; defaults to the executable's folder. Tests point it elsewhere to
    /// simulate a missing library.
    static void setLibraryDirectory(const QString &dir);
    static QString libraryDirectory();
    /// The file name that a Windows library name maps to on this platform.
    static QString platformFileName(const QString &windowsName);

private:
    void *m_handle = nullptr;
};

} // namespace platform
