#pragma once

#include "ByteSource.h"
#include "LzhMember.h"

#include <string>

namespace unlha32 {

/// Writes one member below a folder: only inside it (leading separators of the name dropped), creating the
/// folders of the name's folder part, never through a symbolic link, under a temporary name of ours renamed
/// into place once the whole content is written and its CRC matched. On failure nothing is left behind
/// (folders already created stay); a temporary file that an earlier, killed extraction of the same name left
/// there is removed.
class Extractor
{
public:
    static bool extract(const ByteSource &archive, const LzhMember &member, const std::string &dir,
                        const std::string &name);
};

} // namespace unlha32
