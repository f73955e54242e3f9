/*
 * Opens the folder, the current one for an empty name, and removes stale temporaries through its
 * descriptor; an unopenable folder is silently skipped.
 */
#include "StaleTemporaries.h"

#include "platform/FileDescriptor.h"
#include "platform/OwnTemporary.h"

#include <QFile>

#include <fcntl.h>

namespace archive {

void removeStaleTemporaries(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const platform::UniqueFd dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        platform::temporaries::removeAllStale(dir.get());
}

} // namespace archive
