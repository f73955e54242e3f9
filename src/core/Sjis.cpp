#include "Sjis.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace sjis {

// Qt's "Shift_JIS" codec (ICU's ibm-943/windows-31j) holds the NEC and IBM extensions.
static const char *const codecName = "Windows-31J";

QByteArray encode(const QString &text)
{
    QStringEncoder encoder(codecName);
    if (!encoder.isValid())
        encoder = QStringEncoder("Shift_JIS");
    return encoder.encode(text);
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder decoder(codecName);
    if (!decoder.isValid())
        decoder = QStringDecoder("Shift_JIS");
    return decoder.decode(bytes);
}

} // namespace sjis
