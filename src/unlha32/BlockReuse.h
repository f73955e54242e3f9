#pragma once

#include "Lh5Blocks.h"
#include "LhFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha32 {

/// What a coding of new content took over from the old coded data.
struct ReuseCount
{
    size_t reusedBlocks = 0; ///< old blocks copied bit for bit
    size_t codedBytes = 0;   ///< bytes of the new content coded afresh
};

/// Codes new content by taking over the old coded stream's blocks whose output and window are unchanged and
/// coding only the stretches around the changes, as blocks of their own (with the window before them given to
/// the match finder). The blocks taken over are copied to their new bit position.
class BlockReuse
{
public:
    /// The old stream (its blocks as Lh5Blocks found them, its decoded bytes) against the new content of the
    /// same size. False when the sizes differ or more than half the content would need coding afresh: the
    /// caller codes it whole then.
    static bool recode(const uint8_t *oldCoded, const std::vector<CodedBlock> &blocks, const std::vector<uint8_t> &was,
                       const std::vector<uint8_t> &now, const LhFormat &format, std::vector<uint8_t> &coded,
                       ReuseCount &count);
};

} // namespace unlha32
