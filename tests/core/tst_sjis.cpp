#include "core/Sjis.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

namespace {

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

QList<int> leadBytes()
{
    QList<int> leads;
    for (int b = 0; b < 256; ++b) {
        if (sjis::isLeadByte(static_cast<unsigned char>(b)))
            leads << b;
    }
    return leads;
}

// The round trip, with the first differing byte named on failure.
#define VERIFY_ROUND_TRIP(bytes)                                                                                       \
    do {                                                                                                               \
        const QByteArray in_ = (bytes);                                                                                \
        const QString text_ = sjis::decode(in_);                                                                       \
        QVERIFY2(text_.isValidUtf16(), in_.toHex(' ').constData());                                                    \
        const QByteArray out_ = sjis::encode(text_);                                                                   \
        QVERIFY2(out_ == in_, (in_.toHex(' ') + " came back as " + out_.toHex(' ')).constData());                      \
    } while (false)

} // namespace

// Windows-31J: every byte sequence decodes to a text that encodes back to the same bytes.
class SjisTest : public QObject
{
    Q_OBJECT

private slots:
    void everySingleByte()
    {
        for (int b = 0; b < 256; ++b) {
            const QByteArray byte(1, static_cast<char>(b));
            VERIFY_ROUND_TRIP(byte);
            // Also between an ASCII letter and a line end (a lead byte followed by a byte below 0x40).
            VERIFY_ROUND_TRIP("A" + byte + "\r");
            // A byte of its own is one character, whether it decodes or is kept.
            QCOMPARE(sjis::decode(byte).toUcs4().size(), 1);
        }
    }

    void everyLeadAndSecondByte()
    {
        QByteArray all;
        for (int lead : leadBytes()) {
            for (int second = 0; second < 256; ++second) {
                const QByteArray pair = bytesOf({lead, second});
                VERIFY_ROUND_TRIP(pair);
                all += pair;
            }
        }
        QCOMPARE(all.size(), 2 * 60 * 256);
        VERIFY_ROUND_TRIP(all);
        VERIFY_ROUND_TRIP("x" + all); // the same bytes paired the other way
    }

    void randomBytes()
    {
        QRandomGenerator random(20240613);
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes;
            for (int i = 0; i < 300; ++i) {
                const quint32 r = random.generate();
                // Half the bytes from the upper half, where lead bytes and odd bytes are.
                bytes += static_cast<char>(r & 1 ? 0x80 | (r >> 8 & 0x7F) : r >> 8 & 0xFF);
            }
            VERIFY_ROUND_TRIP(bytes);
        }
    }

    void oddSequences_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("standard"); // the standard code of the character shown; empty: none

        QTest::newRow("0x80") << bytesOf({0x80}) << QByteArray();
        QTest::newRow("0xA0") << bytesOf({0xA0}) << QByteArray();
        QTest::newRow("0xFD 0xFE 0xFF") << bytesOf({0xFD, 0xFE, 0xFF}) << QByteArray();
        QTest::newRow("lead and a digit") << bytesOf({0x81, '0'}) << QByteArray();
        QTest::newRow("lead and a tab") << bytesOf({0xE0, '\t'}) << QByteArray();
        QTest::newRow("lead at the end") << bytesOf({'q', 0x81}) << QByteArray();
        QTest::newRow("two leads at the end") << bytesOf({0x81, 0x81, 0x81}) << QByteArray();
        QTest::newRow("undefined 98 7A") << bytesOf({0x98, 0x7A}) << QByteArray();
        QTest::newRow("undefined 85 40") << bytesOf({0x85, 0x40}) << QByteArray();
        QTest::newRow("undefined EB 40") << bytesOf({0xEB, 0x40}) << QByteArray();
        QTest::newRow("undefined EF 40") << bytesOf({0xEF, 0x40}) << QByteArray();
        QTest::newRow("undefined FC 4C") << bytesOf({0xFC, 0x4C}) << QByteArray();
        QTest::newRow("undefined with a backslash trail") << bytesOf({0x85, 0x5C}) << QByteArray();
        QTest::newRow("NEC-selected IBM ED 40") << bytesOf({0xED, 0x40}) << bytesOf({0xFA, 0x5C});
        QTest::newRow("NEC-selected IBM EE FC") << bytesOf({0xEE, 0xFC}) << bytesOf({0xFA, 0x57});
        QTest::newRow("NEC-selected IBM EE EF") << bytesOf({0xEE, 0xEF}) << bytesOf({0xFA, 0x40});
        QTest::newRow("IBM FA 4A") << bytesOf({0xFA, 0x4A}) << bytesOf({0x87, 0x54});
        QTest::newRow("IBM FA 54") << bytesOf({0xFA, 0x54}) << bytesOf({0x81, 0xCA});
        QTest::newRow("NEC-selected IBM EE F9") << bytesOf({0xEE, 0xF9}) << bytesOf({0x81, 0xCA});
        QTest::newRow("IBM FA 5B") << bytesOf({0xFA, 0x5B}) << bytesOf({0x81, 0xE6});
        QTest::newRow("NEC 87 9A") << bytesOf({0x87, 0x9A}) << bytesOf({0x81, 0xE6});
        QTest::newRow("NEC 87 90") << bytesOf({0x87, 0x90}) << bytesOf({0x81, 0xE0});
        QTest::newRow("user-defined F0 40") << bytesOf({0xF0, 0x40}) << bytesOf({0xF0, 0x40});
        QTest::newRow("in a path") << QByteArray("C:\\\xED\x40\x80\\\x85\x40.DSK\x81") << QByteArray();
    }

    // Bytes that do not decode are kept; a duplicate code shows its character and keeps its own code.
    void oddSequences()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, standard);
        VERIFY_ROUND_TRIP(bytes);
        const QString text = sjis::decode(bytes);
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
        if (standard.isEmpty())
            return;
        const QString standardText = sjis::decode(standard);
        QCOMPARE(standardText.size(), 1);
        QCOMPARE(text.at(0), standardText.at(0));
        QCOMPARE(text == standardText, bytes == standard);
        QCOMPARE(sjis::encode(standardText), standard);
    }

    void typedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("kana") << QStringLiteral("ゲーム") << bytesOf({0x83, 0x51, 0x81, 0x5B, 0x83, 0x80});
        QTest::newRow("half-width kana") << QStringLiteral("ｱｲ") << bytesOf({0xB1, 0xB2});
        QTest::newRow("NEC ①") << QStringLiteral("①") << bytesOf({0x87, 0x40});
        QTest::newRow("IBM 髙") << QStringLiteral("髙") << bytesOf({0xFB, 0xFC});
        QTest::newRow("纊") << QStringLiteral("纊") << bytesOf({0xFA, 0x5C});
        QTest::newRow("＂") << QStringLiteral("＂") << bytesOf({0xFA, 0x57});
        QTest::newRow("Ⅰ") << QStringLiteral("Ⅰ") << bytesOf({0x87, 0x54});
        QTest::newRow("ⅰ") << QStringLiteral("ⅰ") << bytesOf({0xFA, 0x40});
        QTest::newRow("￢") << QStringLiteral("￢") << bytesOf({0x81, 0xCA});
        QTest::newRow("∵") << QStringLiteral("∵") << bytesOf({0x81, 0xE6});
        QTest::newRow("≒") << QStringLiteral("≒") << bytesOf({0x81, 0xE0});
        QTest::newRow("control characters") << QStringLiteral("\x1a\x1c\x7f\t") << QByteArray("\x1a\x1c\x7f\t");
        QTest::newRow("backslash and tilde") << QStringLiteral("\\~") << QByteArray("\\~");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    // Text the user typed is written in standard Windows-31J and reads back as typed.
    void typedText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(sjis::encode(text), bytes);
        QCOMPARE(sjis::decode(bytes), text);
    }

    // The file system reads every code of a character as that character, as the toolkit's own codec does.
    void fileSystemNames()
    {
        QStringDecoder system("Windows-31J", QStringConverter::Flag::Stateless);
        QVERIFY(system.isValid());
        int duplicates = 0;
        for (int lead : leadBytes()) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const QByteArray code = bytesOf({lead, trail});
                const QString expected = system.decode(code);
                if (expected.size() != 1 || expected.at(0) == QChar::ReplacementCharacter)
                    continue;
                const QString text = sjis::decode(code);
                duplicates += text != expected;
                QCOMPARE(sjis::fileSystemName(text), expected);
                QCOMPARE(sjis::fileSystemName("C:\\" + text + ".DSK"), "C:\\" + expected + ".DSK");
            }
        }
        QVERIFY(duplicates > 380); // the NEC and IBM duplicates were among them
        QCOMPARE(sjis::fileSystemName(QStringLiteral("纊\uFE00")), QStringLiteral("纊"));
        QCOMPARE(sjis::fileSystemName(QStringLiteral("あ\uFE00")), QStringLiteral("あ\uFE00")); // no such code
    }

    // A character the code page lacks still becomes bytes, and the text around it is kept.
    void unrepresentableCharacter()
    {
        const QByteArray bytes = sjis::encode(QStringLiteral("a😀b"));
        QVERIFY(bytes.startsWith('a'));
        QVERIFY(bytes.endsWith('b'));
        QVERIFY(bytes.size() > 2);
    }
};

QTEST_GUILESS_MAIN(SjisTest)
#include "tst_sjis.moc"
