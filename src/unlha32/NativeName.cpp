#include "NativeName.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace unlha32 {

std::string NativeName::fromWindows31J(const std::string &text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string in = text;
    std::string out(text.size() * 3 + 4, '\0'); // one byte or two of Windows-31J give at most three of UTF-8
    char *inPtr = in.data();
    size_t inLeft = in.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || inLeft != 0)
        return text;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace unlha32
