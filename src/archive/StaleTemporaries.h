#pragma once

#include <QString>

namespace archive {

/// Removes from `folder` the temporary files that write-backs and extractions of killed launchers left there
/// (ZIP and LZH alike: named with the writer's process id and start time, see platform/OwnTemporary.h).
/// Files of running processes and every other file stay. Called wherever the launcher touches a folder of
/// archives or copies: staging, write-back, recovery, and at start-up for the archives the journals name.
void removeStaleTemporaries(const QString &folder);

} // namespace archive
