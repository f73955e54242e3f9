/*
 * Checks how launch settings are read, clamped and formatted, as table-driven Qt Test cases. Qt
 * Test calls a slot once per row of the table built by the slot of the same name ending in _data;
 * defaultsAndMask has no table and runs once. The field tests build a new LaunchSettings for each
 * row, put the typed text into one member, apply the leave rule and compare what the member then
 * holds. Settings therefore do not carry over between rows, but the default locale set by
 * formatGamma belongs to the whole process.
 */
#include "core/LaunchSettings.h"
#include "core/SettingsRules.h"

#include <QLocale>
#include <QTest>

Q_DECLARE_METATYPE(IntFieldRange)

// How the settings' fields read, clamp and fall back.
class SettingsRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void readIntField_data()
    {
        // QFETCH looks a column up by this name and needs the same type, so a rename or type
        // change has to be made in both slots. String literals streamed into a QString column are
        // converted by Qt Test.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "42" << 0 << 42;
        QTest::newRow("out of range kept") << "150" << 0 << 150;
        QTest::newRow("negative") << "-3" << 0 << -3;
        QTest::newRow("plus sign") << "+7" << 1 << 7;
        QTest::newRow("empty reads as minimum") << "" << 1000 << 1000;
        QTest::newRow("not a number") << "abc" << 1 << 1;
        QTest::newRow("decimal is not whole") << "1.5" << 0 << 0;
        // The whole text must be a number here: 12x falls back to the minimum 1 instead of giving
        // 12, unlike leadingNumber, which reads the leading digits.
        QTest::newRow("trailing letters") << "12x" << 1 << 1;
    }

    void readIntField()
    {
        QFETCH(QString, text);
        QFETCH(int, min);
        QFETCH(int, expected);
        // The range is only 10 wide, so 42 and 150 lie above 0..10 and -3 below it. Getting them
        // back unchanged shows that reading does not clamp; the minimum is used just for text that
        // is not a whole number.
        QCOMPARE(settings::readIntField(text, IntFieldRange{min, min + 10}), expected);
    }

    // Leaving a field: its rule, then the fall-back into its range; the text changes only with the value.
    void leavingFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("uperiod 0 becomes 1") << "uperiod"
                                             << "0"
                                             << "1";
        QTest::newRow("uperiod emptied becomes 1") << "uperiod"
                                                   << ""
                                                   << "1";
        QTest::newRow("uperiod 250 becomes 200") << "uperiod"
                                                 << "250"
                                                 << "200";
        QTest::newRow("uperiod 5 stays") << "uperiod"
                                         << "5"
                                         << "5";
        QTest::newRow("Linedelay 5000") << "Linedelay"
                                        << "5000"
                                        << "1000";
        // Empty text reads as the field's minimum, which is already in range, so nothing is
        // written back. The uperiod field differs: its emptied text is replaced by 1.
        QTest::newRow("Linedelay emptied stays empty") << "Linedelay"
                                                       << ""
                                                       << "";
        QTest::newRow("iperiod emptied stays empty") << "iperiod"
                                                     << ""
                                                     << "";
        QTest::newRow("iperiod 5") << "iperiod"
                                   << "5"
                                   << "1000";
        QTest::newRow("iperiod 200000") << "iperiod"
                                        << "200000"
                                        << "100000";
        QTest::newRow("ribabu 150") << "ribabu"
                                    << "150"
                                    << "100";
        QTest::newRow("korasu -5") << "korasu"
                                   << "-5"
                                   << "0";
        // The text reads as 0, a value that needs no correction, so even text that is not a number
        // is left alone.
        QTest::newRow("Stereo abc reads 0, stays") << "Stereo"
                                                   << "abc"
                                                   << "abc";
        QTest::newRow("Onsitu 9") << "Onsitu"
                                  << "9"
                                  << "5";
        QTest::newRow("Onsitu 0") << "Onsitu"
                                  << "0"
                                  << "1";
    }

    void leavingFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        LaunchSettings s;
        // Maps the field names used in the rows to the members that hold their text. A row with a
        // new field name needs an entry here, because value() returns a null member pointer for an
        // unknown key and using that is undefined behaviour.
        const QHash<QString, QString LaunchSettings::*> fields{
            {"uperiod", &LaunchSettings::updatePeriod},    {"Linedelay", &LaunchSettings::refreshDelay},
            {"iperiod", &LaunchSettings::interruptPeriod}, {"Onsitu", &LaunchSettings::soundQuality},
            {"Stereo", &LaunchSettings::stereo},           {"ribabu", &LaunchSettings::reverb},
            {"korasu", &LaunchSettings::chorus},
        };
        s.*fields.value(field) = typed;
        // The rule must report true for rows whose text stays unchanged too, so the result does
        // not tell whether the text was altered.
        QVERIFY(settings::applyLeaveRule(s, field));
        QCOMPARE(s.*fields.value(field), shown);
    }

    void speedVal_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cpuspeed");
        QTest::newRow("1000 clamps to 550") << "1000" << 550;
        QTest::newRow("abc gives 25") << "abc" << 25;
        // Leading digits count here and the rest is ignored, so the position becomes 300.
        QTest::newRow("300x gives 300") << "300x" << 300;
        QTest::newRow("30") << "30" << 30;
        QTest::newRow("leading blanks and sign") << "  +200" << 200;
        QTest::newRow("negative") << "-50" << 25;
        QTest::newRow("empty") << "" << 25;
        // Read as hex this would be 31, which is inside 25..550 and would be kept. Getting 25
        // shows that the dollar prefix is not accepted for this field.
        QTest::newRow("no hex here") << "$1F" << 25;
    }

    void speedVal()
    {
        QFETCH(QString, typed);
        QFETCH(int, cpuspeed);
        LaunchSettings s;
        s.cpuSpeed = typed;
        QVERIFY(settings::applyLeaveRule(s, QStringLiteral("Speed_val")));
        QCOMPARE(s.cpuSpeedPosition, cpuspeed);
        QCOMPARE(s.cpuSpeed, typed); // the text stays as typed
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("1.0") << "1.0" << 1;
        QTest::newRow("2.5") << "2.5" << 2;
        QTest::newRow("300x") << "300x" << 300;
        QTest::newRow("-3") << "-3" << -3;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letter") << "abc" << 0;
        QTest::newRow("dollar hex") << "$1F" << 31;
        QTest::newRow("0x hex") << "0x10" << 16;
        QTest::newRow("x hex") << "x1a" << 26;
        QTest::newRow("signed hex") << "-$10" << -16;
        QTest::newRow("spaces") << "   12" << 12;
        // A number too large for int stops at the largest int, 2147483647, instead of wrapping
        // around.
        QTest::newRow("huge saturates") << "99999999999999999999" << 2147483647;
    }

    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // The hex rows depend on the second argument being true; with it $1F gives 31, while the
        // Speed_val field refuses the same text.
        QCOMPARE(settings::leadingNumber(text, true), expected);
    }

    void formatGamma_data()
    {
        QTest::addColumn<int>("gamma");
        QTest::addColumn<QString>("text");
        // Gamma is held in tenths and always shown with one decimal, so 25 gives 2.5 and 0 gives
        // 0.0.
        QTest::newRow("0") << 0 << "0.0";
        QTest::newRow("10") << 10 << "1.0";
        QTest::newRow("11") << 11 << "1.1";
        QTest::newRow("25") << 25 << "2.5";
        QTest::newRow("50") << 50 << "5.0";
    }

    void formatGamma()
    {
        QFETCH(int, gamma);
        QFETCH(QString, text);
        // Fixes the separator to a dot first, so the result does not depend on the locale of the
        // machine running the test.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(settings::formatGamma(gamma), text);
        // The locale's decimal separator.
        QLocale::setDefault(QLocale(QLocale::German));
        QCOMPARE(settings::formatGamma(gamma), QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
        QLocale::setDefault(QLocale::c());
    }

    void defaultsAndMask()
    {
        LaunchSettings s;
        QCOMPARE(s.debugMask(), 1);
        QCOMPARE(mapperTypes().at(s.slot1Mapper), QStringLiteral("Konami 16k"));
        QCOMPARE(mapperTypes().size(), 6);
        s.debugWeight1 = false;
        s.debugWeight2 = s.debugWeight8 = true;
        // Each flag adds its own weight: 2 + 8 = 10 once weight 1 is switched off.
        QCOMPARE(s.debugMask(), 10);
        s.debugWeight1 = s.debugWeight4 = s.debugWeight16 = true;
        // Weights 2 and 8 are still set from the step above, so all five add up to 1 + 2 + 4 + 8 +
        // 16 = 31.
        QCOMPARE(s.debugMask(), 31);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SettingsRulesTest)
#include "tst_settingsrules.moc"
