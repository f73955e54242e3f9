/*
 * Loads a shared library under a name derived from its Windows one and hands out symbol addresses
 * from it. Each object owns at most one library handle, while the search directory is shared by
 * the whole process. An overriding directory also switches off the system search, so a library
 * absent there counts as missing.
 */
#include "DynamicLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

namespace {
QString &libraryDirOverride()
{
    static QString dir;
    return dir;
}
} // namespace

DynamicLibrary::~DynamicLibrary()
{
    unload();
}

void DynamicLibrary::setLibraryDirectory(const QString &dir)
{
    libraryDirOverride() = dir;
}

QString DynamicLibrary::libraryDirectory()
{
    if (!libraryDirOverride().isEmpty())
        return libraryDirOverride();
    return QCoreApplication::applicationDirPath();
}

// "UNLHA32.DLL" loses its last four characters, giving "libunlha32.so"; a name without that ending
// is kept whole.
QString DynamicLibrary::platformFileName(const QString &windowsName)
{
    QString base = windowsName;
    if (base.endsWith(QLatin1String(".DLL"), Qt::CaseInsensitive))
        base.chop(4);
    return QStringLiteral("lib") + base.toLower() + QStringLiteral(".so");
}

bool DynamicLibrary::load(const QString &windowsName)
{
    // Clears the handle first, so a failed load leaves nothing loaded instead of the previous
    // library.
    unload();
    const QString fileName = platformFileName(windowsName);
    const QString beside = QDir(libraryDirectory()).filePath(fileName);
    if (QFileInfo::exists(beside))
        m_handle = dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_LOCAL);
    // A bare name (no slash) makes dlopen search only the system's library path.
    if (!m_handle && libraryDirOverride().isEmpty())
        m_handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void *DynamicLibrary::resolve(const char *symbol) const
{
    if (!m_handle)
        return nullptr;
    return dlsym(m_handle, symbol);
}

// Addresses from `resolve` must not be used after this. Nulling the handle makes a repeated call
// do nothing.
void DynamicLibrary::unload()
{
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace platform
