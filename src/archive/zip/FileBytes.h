#pragma once

#include <cstddef>
#include <cstdint>

/// Whole reads, writes and copies at file offsets, shared by the ZIP back end's writers.
namespace archive::zip::filebytes {

/// Reads exactly `size` bytes at `offset`; false on an error or the end of the file.
bool readAt(int fd, uint8_t *data, size_t size, uint64_t offset);
/// Writes all `size` bytes at `offset`; false on an error.
bool writeAt(int fd, const uint8_t *data, size_t size, uint64_t offset);
/// Copies `length` bytes of `from` at `in` to `to` at `out`: inside the kernel where it can, else through a
/// buffer.
bool copyRange(int from, uint64_t in, int to, uint64_t out, uint64_t length);

} // namespace archive::zip::filebytes
