#pragma once

#include <cstddef>

namespace unlha32 {

/// The constants of the -lh5- family of formats, in one place. -lh6- and -lh7- are the same format with a
/// larger dictionary and more position symbols; one encoder body serves them all.
struct LhFormat
{
    const char *method;
    int dictionaryBits;
    int positionSymbols;
    int positionCountBits;

    constexpr size_t maxDistance() const { return (size_t(1) << dictionaryBits) - 1; }
};

inline constexpr LhFormat kLh5{"-lh5-", 13, 14, 4};
inline constexpr LhFormat kLh6{"-lh6-", 15, 16, 5};
inline constexpr LhFormat kLh7{"-lh7-", 16, 17, 5};

namespace lh {
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 256;
inline constexpr int kCodeSymbols = 510; ///< 256 literals, then match lengths 3 to 256
inline constexpr int kCodeCountBits = 9;
inline constexpr int kPreSymbols = 19; ///< the table that codes the code lengths
inline constexpr int kPreCountBits = 5;
inline constexpr int kPreSkipAfter = 3; ///< the pre-table's 2-bit zero-skip field follows its third length
inline constexpr int kMaxCodeLength = 16;
inline constexpr size_t kMaxBlockCodes = 65535;
} // namespace lh

} // namespace unlha32
