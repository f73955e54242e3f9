/*
 * Tests the file itself for being a ZIP and otherwise falls back to LZH; command is used only on
 * the LZH path.
 */
#include "archive/ArchiveBackend.h"

#include "archive/LzhBackend.h"
#include "archive/zip/ZipArchive.h"
#include "archive/ZipBackend.h"

namespace archive {

std::unique_ptr<ArchiveBackend> backendFor(const QString &archivePath, LibraryCommand command)
{
    if (zip::isZip(archivePath))
        return std::make_unique<ZipBackend>(archivePath);
    return std::make_unique<LzhBackend>(archivePath, std::move(command));
}

} // namespace archive
