#include "MemberDecoder.h"

#include "Crc16.h"

#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace unlha32 {

namespace {

constexpr size_t kChunk = 64 * 1024;

bool isStored(const std::string &method)
{
    return method == "-lh0-" || method == "-lz4-" || method == "-pm0-";
}

LHADecoderType *decoderType(const std::string &method)
{
    // liblhasa knows no directory "method"; -lhd- members hold no data to decode.
    if (method == "-lhd-")
        return nullptr;
    std::string name = method;
    // liblhasa takes the name as a non-const C string.
    return lha_decoder_for_name(name.data());
}

// The member's compressed bytes, handed to liblhasa as it asks for them (a few bytes at a time), read from
// the archive a chunk at a time.
struct Input
{
    const ByteSource *source;
    uint64_t at;   ///< the next byte to read from the archive
    uint64_t left; ///< of the member's data not read from the archive yet
    std::vector<uint8_t> buffer;
    size_t next = 0;
    size_t end = 0;
    bool failed = false;
};

// Every byte asked for while the member's data lasts: some of liblhasa's decoders take a short read for the end.
size_t readInput(void *buf, size_t length, void *userData)
{
    auto *in = static_cast<Input *>(userData);
    auto *out = static_cast<uint8_t *>(buf);
    size_t done = 0;
    while (done < length && !in->failed) {
        if (in->next == in->end) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(in->buffer.size(), in->left));
            if (n == 0)
                break;
            if (!in->source->readAt(in->at, in->buffer.data(), n)) {
                in->failed = true;
                return 0;
            }
            in->at += n;
            in->left -= n;
            in->next = 0;
            in->end = n;
        }
        const size_t n = std::min(length - done, in->end - in->next);
        std::memcpy(out + done, in->buffer.data() + in->next, n);
        in->next += n;
        done += n;
    }
    return done;
}

} // namespace

bool MemberDecoder::canDecode(const std::string &method)
{
    return isStored(method) || decoderType(method) != nullptr;
}

bool MemberDecoder::decode(const ByteSource &archive, const LzhMember &member, const Sink &sink)
{
    if (member.truncated || !member.isFile() || member.dataOffset > archive.size() ||
        member.dataSize > archive.size() - member.dataOffset)
        return false;
    std::vector<uint8_t> buffer(kChunk);
    if (isStored(member.method)) {
        Crc16 crc;
        if (member.dataSize != member.originalSize)
            return false;
        for (uint64_t done = 0; done < member.dataSize;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, member.dataSize - done));
            if (!archive.readAt(member.dataOffset + done, buffer.data(), n))
                return false;
            crc.update(buffer.data(), n);
            if (!sink(buffer.data(), n))
                return false;
            done += n;
        }
        return !member.hasCrc || crc.value() == member.crc;
    }
    LHADecoderType *type = decoderType(member.method);
    if (!type)
        return false;
    Input input{&archive, member.dataOffset, member.dataSize,
                std::vector<uint8_t>(static_cast<size_t>(std::min<uint64_t>(kChunk, member.dataSize)))};
    // The decoder is told the stated size, so it never produces more; each read below asks for no more than
    // what is left of it.
    LHADecoder *decoder = lha_decoder_new(type, readInput, &input, static_cast<size_t>(member.originalSize));
    if (!decoder)
        return false;
    uint64_t remaining = member.originalSize;
    bool ok = true;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(remaining, buffer.size()));
        const size_t got = lha_decoder_read(decoder, buffer.data(), want);
        if (got == 0 || got > want || input.failed) {
            ok = false;
            break;
        }
        if (!sink(buffer.data(), got)) {
            ok = false;
            break;
        }
        remaining -= got;
    }
    // liblhasa keeps the CRC of what it produced.
    const uint16_t crc = lha_decoder_get_crc(decoder);
    lha_decoder_free(decoder);
    return ok && (!member.hasCrc || crc == member.crc);
}

} // namespace unlha32
