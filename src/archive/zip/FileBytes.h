#pragma once

#include <cstddef>
#include <cstdint>

/// Whole reads, writes and copies at file offsets, shared by the ZIP back end's writers.
namespace archive::zip::filebytes {

/// Reads exactly `size` bytes at `offset`; false on an error or the end of the file.
bool readAt(int fd, uint8_t *data, size_t size, uint64_t offset);
/// Writes all `size` bytes at `offset`; false on an error.
bool writeAt(int fd, const uint8_t *data, size_t size, uint64_t offset);
/// Copies `length` bytes of `from` at `in` to `to` at `out`: inside the kernel where it can and both offsets
/// lie at the same place within a page, else through a buffer.
bool copyRange(int from, uint64_t in, int to, uint64_t out, uint64_t length);
/// copyRange in pieces of a few megabytes, each handed to the disk as soon as it is copied (without waiting
/// for it), so that a later fsync finds most of the file already written.
bool copyRangeWriting(int from, uint64_t in, int to, uint64_t out, uint64_t length);
/// Closes a descriptor on a thread of its own, for the last descriptor of a file that has just been replaced:
/// freeing its blocks can take the file system a while (longest where it discards them on the disk as they are
/// freed), and nothing waits for it. Closes at once when no thread can be started.
void closeInBackground(int fd);

} // namespace archive::zip::filebytes
