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

QTEST_GUILESS_MAIN(NativeNameTest)
#include "tst_nativename.moc"
