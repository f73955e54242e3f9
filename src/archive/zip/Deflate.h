#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace archive::zip {

/// Raw deflate (as ZIP's method 8 holds it) at zlib's best level, made on several threads for large data.
///
/// The data is cut into pieces of `kDeflatePiece` bytes; each piece is deflated at level 9 with the 32 KB
/// before it as its dictionary, so matches still reach back across the cut, and ends on a byte boundary
/// (a sync flush) so the pieces join into one stream that any inflater reads. The cut depends only on the
/// data's size, so the result is the same whatever number of threads made it. Data of one piece or less
/// gives exactly zlib's single level-9 stream. False when zlib fails.
bool deflateBest(const std::vector<uint8_t> &in, std::vector<uint8_t> &out, unsigned threads = 0);

/// Receives deflated bytes in order; false stops the deflating.
using DeflateSink = std::function<bool(const uint8_t *data, size_t size)>;

/// deflateBest of the first `size` bytes of the file fd, read piece by piece at offsets: the same bytes as
/// deflateBest gives for them, made with at most two pieces per thread in memory, whatever the size. `crc`
/// receives the CRC-32 of the bytes read. False when reading, zlib or the sink fails, or the file is shorter.
bool deflateBestFromFile(int fd, uint64_t size, const DeflateSink &sink, uint32_t &crc, unsigned threads = 0);

inline constexpr size_t kDeflatePiece = 128 * 1024;

} // namespace archive::zip
