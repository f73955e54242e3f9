#pragma once

// Which bytes of Windows-31J text begin and end a double-byte character. Header only and free of Qt: the
// launcher's conversion (core/Sjis) and the LZH library share these two tests.

namespace platform::windows31j {

/// A lead byte: the first byte of a double-byte character.
constexpr bool isLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

/// A byte that may follow a lead byte as the second byte of a double-byte character.
constexpr bool isTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

} // namespace platform::windows31j
