#include "NativeName.h"

#include "platform/Windows31JBytes.h"

#include <algorithm>
#include <cstdint>
#include <iconv.h>

namespace unlha32 {

namespace {

using platform::windows31j::isLeadByte;
using platform::windows31j::isTrailByte;

// The UTF-8 form of the private-use character that keeps `value` (a byte or a double-byte code).
void appendKept(std::string &out, uint16_t value)
{
    const uint32_t cp = 0xF0000u + value;
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Converts in[0, size) whole; false when iconv refuses any of it.
bool convert(iconv_t cd, const char *in, size_t size, std::string &out)
{
    std::string source(in, size);
    std::string target(size * 3 + 4, '\0'); // one byte or two of Windows-31J give at most three of UTF-8
    char *inPtr = source.data();
    size_t inLeft = source.size();
    char *outPtr = target.data();
    size_t outLeft = target.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    out.append(target.data(), target.size() - outLeft);
    return true;
}

} // namespace

std::string NativeName::fromWindows31J(const std::string &text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out;
    // Most names convert whole; one that does not goes character by character.
    if (!convert(cd, text.data(), text.size(), out)) {
        out.clear();
        const auto *in = reinterpret_cast<const unsigned char *>(text.data());
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = in[i];
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++i;
            } else if (isLeadByte(c) && i + 1 < text.size() && isTrailByte(in[i + 1])) {
                if (!convert(cd, text.data() + i, 2, out))
                    appendKept(out, static_cast<uint16_t>(c << 8 | in[i + 1]));
                i += 2;
            } else {
                if (isLeadByte(c) || !convert(cd, text.data() + i, 1, out))
                    appendKept(out, c);
                ++i;
            }
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace unlha32
