#pragma once

#include "LzhMember.h"

#include <string>

namespace unlha32 {

/// Writes one member below a folder: only inside it, creating the folders of the name's folder part, never
/// through a symbolic link, under a temporary name renamed into place once the whole content is written and
/// its CRC matched. On failure nothing is left behind (folders already created stay).
class Extractor
{
public:
    static bool extract(const uint8_t *archive, const LzhMember &member, const std::string &dir,
                        const std::string &name);
};

} // namespace unlha32
