#pragma once

#include "Lh5Blocks.h"
#include "LhFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unlha32 {

/// One part of a stream coded from old blocks: an old block copied bit for bit, or blocks made afresh (a
/// stretch coded anew, and parts of old blocks under a new count).
struct ReusePiece
{
    uint64_t bitBegin = 0; ///< in the new stream
    uint64_t bitEnd = 0;
    size_t outBegin = 0;
    size_t outEnd = 0;
    bool copied = false;
    size_t oldBlock = 0; ///< the block copied
};

/// What a coding of new content took over from the old coded data.
struct ReuseCount
{
    size_t reusedBlocks = 0;        ///< old blocks copied bit for bit, or in part
    size_t codedBytes = 0;          ///< bytes of the new content coded afresh
    std::vector<ReusePiece> pieces; ///< the new stream, part by part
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

    /// Whether the coded stream decodes to now, checked in a fraction of a whole decode: the parts made afresh
    /// are decoded (with now before them as their window) and must give now's bytes; a copied part must hold
    /// the old block's bits exactly, and the old block's output and window must be the same in was and now. The
    /// old block decoded from the same bits with the same window to was's bytes, and a block's output depends
    /// on nothing else, so it gives now's bytes. The parts must follow each other without a gap from the first
    /// bit and the first byte to the last byte of now.
    static bool proves(const std::vector<uint8_t> &coded, const ReuseCount &count, const uint8_t *oldCoded,
                       const std::vector<CodedBlock> &blocks, const std::vector<uint8_t> &was,
                       const std::vector<uint8_t> &now, const LhFormat &format);
};

} // namespace unlha32
