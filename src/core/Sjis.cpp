#include "Sjis.h"

#include "platform/Windows31JBytes.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace sjis {

namespace {

// Qt's "Shift_JIS" codec (ICU's ibm-943/windows-31j) holds the NEC and IBM extensions.
const char *const codecName = "Windows-31J";

// Bytes that do not decode are kept as U+F0000 plus their value (one byte, or lead and trail as 16 bits).
constexpr char32_t keptBase = 0xF0000;
// A duplicate code decodes to its character followed by U+FE00 + (its number among the other codes - 1).
constexpr char16_t firstSelector = 0xFE00;
constexpr int selectorCount = 16;

constexpr int leadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

int leadIndex(unsigned char lead)
{
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

// The conversion tables, built once from the toolkit's Windows-31J codec. Codes are held as one value: a byte,
// or lead << 8 | trail.
struct Tables
{
    std::array<char16_t, 256> single{};             // the character of a byte of its own above 0x7F; 0: none
    std::vector<std::uint32_t> pair;                // by lead index and trail: unit | selector number << 16
    std::vector<std::uint16_t> standard;            // by UTF-16 unit: its standard code; 0: none
    QHash<std::uint32_t, std::uint16_t> otherCodes; // unit | selector number << 16: the duplicate code
};

QStringDecoder makeDecoder()
{
    QStringDecoder decoder(codecName, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder("Shift_JIS", QStringConverter::Flag::Stateless);
    return decoder;
}

QStringEncoder makeEncoder()
{
    QStringEncoder encoder(codecName, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        encoder = QStringEncoder("Shift_JIS", QStringConverter::Flag::Stateless);
    return encoder;
}

QByteArray codeBytes(std::uint16_t code)
{
    if (code <= 0xFF)
        return QByteArray(1, static_cast<char>(code));
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return QByteArray(bytes, 2);
}

// A unit the codec gives for a character of its own, not for an error.
bool isCharacter(const QString &decoded)
{
    if (decoded.size() != 1)
        return false;
    const char16_t u = decoded.at(0).unicode();
    return u >= 0x80 && u != 0xFFFD && !QChar::isSurrogate(u);
}

Tables build()
{
    Tables t;
    t.pair.assign(static_cast<std::size_t>(leadCount) * 256, 0);
    t.standard.assign(0x10000, 0);
    QStringDecoder decoder = makeDecoder();
    QStringEncoder encoder = makeEncoder();
    if (!decoder.isValid() || !encoder.isValid())
        return t; // no codec: ASCII decodes, every other byte is kept as itself

    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray code(1, static_cast<char>(b));
        const QString decoded = decoder.decode(code);
        if (isLeadByte(static_cast<unsigned char>(b)) || !isCharacter(decoded) || encoder.encode(decoded) != code)
            continue;
        t.single[b] = decoded.at(0).unicode();
        t.standard[decoded.at(0).unicode()] = static_cast<std::uint16_t>(b);
    }

    // Every lead and trail byte pair, decoded in one pass when the codec gives one unit per pair.
    std::vector<std::uint16_t> codes;
    QByteArray all;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x40; trail <= 0xFF; ++trail) {
            if (!isLeadByte(static_cast<unsigned char>(lead)) || !isTrailByte(static_cast<unsigned char>(trail)))
                continue;
            codes.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
            all += codeBytes(codes.back());
        }
    }
    const QString decodedAll = decoder.decode(all);
    const bool aligned = decodedAll.size() == static_cast<qsizetype>(codes.size());
    QString units;
    std::vector<std::uint16_t> unitCodes;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const QString decoded =
            aligned ? decodedAll.mid(static_cast<qsizetype>(i), 1) : QString(decoder.decode(codeBytes(codes[i])));
        if (!isCharacter(decoded))
            continue;
        units += decoded;
        unitCodes.push_back(codes[i]);
    }
    const QByteArray encodedAll = encoder.encode(units);
    const bool twoEach = encodedAll.size() == 2 * units.size();

    QHash<char16_t, int> othersSeen;
    for (qsizetype i = 0; i < units.size(); ++i) {
        const char16_t u = units.at(i).unicode();
        const std::uint16_t code = unitCodes[static_cast<std::size_t>(i)];
        const QByteArray standardBytes =
            twoEach ? encodedAll.mid(2 * i, 2) : QByteArray(encoder.encode(units.mid(i, 1)));
        const std::size_t slot = static_cast<std::size_t>(leadIndex(code >> 8)) * 256 + (code & 0xFF);
        if (standardBytes == codeBytes(code)) {
            t.pair[slot] = u;
            t.standard[u] = code;
            continue;
        }
        const int number = ++othersSeen[u];
        if (number > selectorCount)
            continue; // kept as undefined
        const std::uint32_t marked = u | static_cast<std::uint32_t>(number) << 16;
        t.pair[slot] = marked;
        t.otherCodes.insert(marked, code);
    }
    return t;
}

const Tables &tables()
{
    static const Tables t = build();
    return t;
}

// The duplicate code that a character and the selector after it stand for; 0: none.
std::uint16_t otherCode(const Tables &t, char16_t u, char16_t next)
{
    if (next < firstSelector || next >= firstSelector + selectorCount)
        return 0;
    return t.otherCodes.value(u | static_cast<std::uint32_t>(next - firstSelector + 1) << 16, 0);
}

// The bytes of a kept code point; false when the code point keeps no bytes.
bool appendKeptBytes(QByteArray &out, char32_t cp)
{
    if (cp < keptBase || cp > keptBase + 0xFFFF)
        return false;
    const auto value = static_cast<std::uint16_t>(cp - keptBase);
    const auto high = static_cast<unsigned char>(value >> 8);
    const auto low = static_cast<unsigned char>(value & 0xFF);
    if (value >= 0x80 && value <= 0xFF) {
        out += static_cast<char>(low);
        return true;
    }
    if (isLeadByte(high) && isTrailByte(low)) {
        out += static_cast<char>(high);
        out += static_cast<char>(low);
        return true;
    }
    return false;
}

} // namespace

bool isLeadByte(unsigned char byte)
{
    return platform::windows31j::isLeadByte(byte);
}

bool isTrailByte(unsigned char byte)
{
    return platform::windows31j::isTrailByte(byte);
}

bool isValid(const QByteArray &bytes)
{
    const QString text = decode(bytes);
    for (const char32_t c : text.toUcs4())
        if (c >= 0xF0000 && c <= 0xFFFFF)
            return false;
    return true;
}

QByteArray encode(const QString &text)
{
    const Tables &t = tables();
    // Every character gives at most two bytes, but a run for the toolkit's codec may give more.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *at = out.data();
    const auto put = [&](char c) { *at++ = c; };
    // Characters outside the tables go to the toolkit's codec, a run at a time, for its substitutions.
    qsizetype runStart = -1;
    const auto flush = [&](qsizetype end) {
        if (runStart < 0)
            return;
        QStringEncoder encoder = makeEncoder();
        const QByteArray bytes = encoder.isValid()
                                     ? QByteArray(encoder.encode(QStringView(text).mid(runStart, end - runStart)))
                                     : QByteArray(end - runStart, '?');
        const qsizetype used = at - out.constData();
        out.resize(used + bytes.size() + 2 * (text.size() - end));
        at = out.data() + used;
        at = std::copy(bytes.cbegin(), bytes.cend(), at);
        runStart = -1;
    };
    const auto putCode = [&](std::uint16_t code) {
        if (code > 0xFF)
            put(static_cast<char>(code >> 8));
        put(static_cast<char>(code & 0xFF));
    };
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = units[i];
        if (u < 0x80) {
            flush(i);
            put(static_cast<char>(u));
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            QByteArray kept;
            if (appendKeptBytes(kept, QChar::surrogateToUcs4(u, units[i + 1]))) {
                flush(i);
                for (const char c : kept)
                    put(c);
            } else if (runStart < 0) {
                runStart = i;
            }
            i += 2;
            continue;
        }
        if (const std::uint16_t code = i + 1 < n ? otherCode(t, u, units[i + 1]) : 0) {
            flush(i);
            putCode(code);
            i += 2;
            continue;
        }
        if (const std::uint16_t code = t.standard[u]) {
            flush(i);
            putCode(code);
            ++i;
            continue;
        }
        if (runStart < 0)
            runStart = i;
        ++i;
    }
    flush(n);
    out.resize(at - out.constData());
    return out;
}

QString fileSystemName(const QString &text)
{
    const Tables &t = tables();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        out += text.at(i);
        if (i + 1 < text.size() && otherCode(t, u, text.at(i + 1).unicode()))
            ++i;
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    const Tables &t = tables();
    // Every byte gives at most two UTF-16 units.
    QString out(bytes.size() * 2, Qt::Uninitialized);
    auto *at = reinterpret_cast<char16_t *>(out.data());
    const auto putKept = [&](std::uint16_t value) {
        const char32_t cp = keptBase + value;
        *at++ = QChar::highSurrogate(cp);
        *at++ = QChar::lowSurrogate(cp);
    };
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            *at++ = b;
            ++i;
            continue;
        }
        if (isLeadByte(b) && i + 1 < n && isTrailByte(in[i + 1])) {
            const unsigned char trail = in[i + 1];
            const std::uint32_t value = t.pair[static_cast<std::size_t>(leadIndex(b)) * 256 + trail];
            i += 2;
            if (value == 0) {
                putKept(static_cast<std::uint16_t>(b << 8 | trail));
                continue;
            }
            *at++ = static_cast<char16_t>(value & 0xFFFF);
            if (const std::uint32_t number = value >> 16)
                *at++ = static_cast<char16_t>(firstSelector + number - 1);
            continue;
        }
        ++i;
        if (t.single[b])
            *at++ = t.single[b];
        else
            putKept(b);
    }
    out.resize(at - reinterpret_cast<const char16_t *>(out.constData()));
    return out;
}

} // namespace sjis
