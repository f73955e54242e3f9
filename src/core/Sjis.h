#pragma once

#include <QByteArray>
#include <QString>

/// The Japanese ANSI code page, Windows-31J, in which every file and every text given to the archive
/// library is written.
///
/// The conversion keeps bytes: `encode(decode(bytes)) == bytes` for every byte sequence, so a text read from
/// a file and written back, or a member name listed and handed back to the archive library, is the same
/// bytes. Valid Windows-31J decodes to its characters. What does not decode is kept as itself:
/// - a byte that is no character on its own (0x80, 0xA0, 0xFD-0xFF, a lead byte without its trail byte, also
///   at the end of the text) becomes the private-use code point U+F0000 plus the byte's value;
/// - an undefined double-byte code (lead byte and trail byte, such as 85 40) becomes U+F0000 plus the
///   code's 16-bit value (U+F8540).
/// A duplicate code (the NEC and IBM extensions give some characters two or three codes, such as 纊 at FA 5C
/// and ED 40) that is not the character's standard code decodes to the character followed by the variation
/// selector U+FE00 (first other code) or U+FE01 (second), and encodes back to the code it came from.
/// Text without these marks (text the user typed) encodes to standard Windows-31J.
namespace sjis {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

/// The name under which the file system holds a file whose name was given to it as `encode(text)`: the
/// system reads every code of a character as that character, so the marks of duplicate codes are dropped.
/// Paths of files that the archive library made from member names are built with it.
QString fileSystemName(const QString &text);

/// True when the bytes are Windows-31J through and through: every byte a character or part of a defined
/// double-byte code (decode() then keeps none of them as a private-use character).
bool isValid(const QByteArray &bytes);

/// A lead byte: the first byte of a double-byte character.
bool isLeadByte(unsigned char byte);
/// A byte that may follow a lead byte as the second byte of a double-byte character.
bool isTrailByte(unsigned char byte);

} // namespace sjis
