#include "MemberDecoder.h"

#include "Crc16.h"

#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace unlha32 {

namespace {

bool isStored(const std::string &method)
{
    return method == "-lh0-" || method == "-lz4-" || method == "-pm0-";
}

LHADecoderType *decoderType(const std::string &method)
{
    std::string name = method;
    // liblhasa takes the name as a non-const C string.
    return lha_decoder_for_name(name.data());
}

struct Input
{
    const uint8_t *data;
    size_t left;
};

size_t readInput(void *buf, size_t length, void *userData)
{
    auto *in = static_cast<Input *>(userData);
    const size_t n = std::min(length, in->left);
    std::memcpy(buf, in->data, n);
    in->data += n;
    in->left -= n;
    return n;
}

} // namespace

bool MemberDecoder::canDecode(const std::string &method)
{
    return isStored(method) || decoderType(method) != nullptr;
}

bool MemberDecoder::decode(const uint8_t *archive, const LzhMember &member, const Sink &sink)
{
    if (member.truncated || !member.isFile())
        return false;
    const uint8_t *data = archive + member.dataOffset;
    Crc16 crc;
    if (isStored(member.method)) {
        if (member.dataSize != member.originalSize)
            return false;
        crc.update(data, static_cast<size_t>(member.dataSize));
        if (!sink(data, static_cast<size_t>(member.dataSize)))
            return false;
        return !member.hasCrc || crc.value() == member.crc;
    }
    LHADecoderType *type = decoderType(member.method);
    if (!type)
        return false;
    Input input{data, static_cast<size_t>(member.dataSize)};
    LHADecoder *decoder = lha_decoder_new(type, readInput, &input, static_cast<size_t>(member.originalSize));
    if (!decoder)
        return false;
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t remaining = member.originalSize;
    bool ok = true;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, buffer.size()));
        const size_t got = lha_decoder_read(decoder, buffer.data(), want);
        if (got == 0 || got > want) {
            ok = false;
            break;
        }
        crc.update(buffer.data(), got);
        if (!sink(buffer.data(), got)) {
            ok = false;
            break;
        }
        remaining -= got;
    }
    lha_decoder_free(decoder);
    return ok && (!member.hasCrc || crc.value() == member.crc);
}

} // namespace unlha32
