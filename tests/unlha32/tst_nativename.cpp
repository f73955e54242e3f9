// The library names the files it makes from Windows-31J member names; the launcher looks for them under the
// name its own conversion gives. Both must agree for every byte and every double-byte code, also for what
// is not valid Windows-31J.
#include "core/Sjis.h"
#include "NativeName.h"

#include <QFile>
#include <QtTest>

class NativeNameTest : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheLauncher();
    void knownNames_data();
    void knownNames();
};

void NativeNameTest::agreesWithTheLauncher()
{
    QList<QByteArray> codes;
    for (int b = 0x80; b <= 0xFF; ++b)
        codes << QByteArray(1, char(b));
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (sjis::isLeadByte(uchar(lead)) && sjis::isTrailByte(uchar(trail)))
                codes << (QByteArray(1, char(lead)) + char(trail));
    codes << QByteArray("\x83\x51\x20", 3) << QByteArray("\x83", 1) << QByteArray("\x83\x51\x81", 3);

    QStringList differ;
    for (const QByteArray &code : codes) {
        for (const QByteArray &name : {code, "GAME" + code + ".DSK", "\x83\x51" + code}) {
            const QByteArray expected = QFile::encodeName(sjis::fileSystemName(sjis::decode(name)));
            const std::string made = unlha32::NativeName::fromWindows31J(name.toStdString());
            if (QByteArray::fromStdString(made) != expected)
                differ << QString::fromLatin1(name.toHex(' '));
        }
    }
    QVERIFY2(differ.isEmpty(),
             qPrintable(QString("%1 names differ, first %2").arg(differ.size()).arg(differ.mid(0, 20).join(", "))));
}

void NativeNameTest::knownNames_data()
{
    // One set of names with the file-system bytes that both conversions must give.
    QTest::addColumn<QByteArray>("windows31j");
    QTest::addColumn<QByteArray>("native");
    QTest::newRow("ascii") << QByteArray("GAME.DSK") << QByteArray("GAME.DSK");
    QTest::newRow("kana") << QByteArray("\x83\x51\x81\x5B\x83\x80.DSK")
                          << QByteArray("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.DSK");               // ゲーム
    QTest::newRow("trail is a backslash") << QByteArray("\x95\x5C") << QByteArray("\xE8\xA1\xA8"); // 表
    QTest::newRow("half-width kana") << QByteArray("\xB1") << QByteArray("\xEF\xBD\xB1");          // ｱ
    QTest::newRow("NEC duplicate") << QByteArray("\xED\x40") << QByteArray("\xE7\xBA\x8A");        // 纊
    QTest::newRow("lone byte 0x80") << QByteArray("\x80") << QByteArray("\xF3\xB0\x82\x80");       // U+F0080
    QTest::newRow("lead byte at the end") << QByteArray("A\x83") << QByteArray("A\xF3\xB0\x82\x83");
    QTest::newRow("undefined code") << QByteArray("\x85\x40") << QByteArray("\xF3\xB8\x95\x80"); // U+F8540
}

void NativeNameTest::knownNames()
{
    QFETCH(QByteArray, windows31j);
    QFETCH(QByteArray, native);
    QCOMPARE(QFile::encodeName(sjis::fileSystemName(sjis::decode(windows31j))), native);
    QCOMPARE(QByteArray::fromStdString(unlha32::NativeName::fromWindows31J(windows31j.toStdString())), native);
}

QTEST_GUILESS_MAIN(NativeNameTest)
#include "tst_nativename.moc"
