#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace archive::zip {

/// What a deflate made from an old stream took over from it.
struct DeflateReuseCount
{
    size_t reusedBlocks = 0; ///< old blocks copied bit for bit (or, stored ones, rewritten as they were)
    size_t codedBytes = 0;   ///< bytes of the new data deflated afresh
};

/// Raw deflate of new data that takes over the old stream's blocks whose output and 32 KB window are
/// unchanged, copied to their new bit position, and deflates only the stretches around the changes (at level
/// 9, with the window before them as the dictionary, in pieces side by side, each ending on a sync flush and
/// beginning on a byte boundary, after an empty stored block where needed). The old stream is inflated
/// once with Z_BLOCK, which tells where its blocks begin and end. False when the old stream does not inflate
/// to data of the new size, when more than half the data would be deflated afresh, or when the result does
/// not inflate back to the new data: the caller deflates it whole then. Without inflateBack the result is
/// not inflated here: for a caller that reads the member back from what it wrote, and deflates it whole when
/// that fails.
bool deflateReusing(const std::vector<uint8_t> &oldStream, const std::vector<uint8_t> &data, std::vector<uint8_t> &out,
                    DeflateReuseCount &count, bool inflateBack = true);

/// The largest member (old stream and new data each) deflateReusingFiles takes into memory; larger ones are
/// deflated whole, streamed.
inline constexpr uint64_t kReuseLimit = uint64_t(64) << 20;

/// deflateReusing with the old stream read from the archive fd (oldSize bytes at oldAt) and the new data from
/// sourceFd (its first sourceSize bytes), whose CRC-32 goes to crc. False when either is larger than
/// kReuseLimit, a read fails, or deflateReusing declines.
bool deflateReusingFiles(int fd, uint64_t oldAt, uint64_t oldSize, int sourceFd, uint64_t sourceSize,
                         std::vector<uint8_t> &out, uint32_t &crc, DeflateReuseCount &count, bool inflateBack = true);

} // namespace archive::zip
