/*
 * Tests a number field that keeps a bound string in step with its text. A Fixture puts the field
 * in a window with a line edit behind it, and play() turns the steps of a row into key events. The
 * tests then compare the shown text, the value read from it, the bound string and the number of
 * beeps. Text and value are checked apart because the field lets odd or out-of-range text stand
 * while it has the focus and corrects it on leaving. The beep handler is shared by the whole class
 * of fields, so it is set before and removed after a test.
 */
#include "dialogs/IntField.h"
#include "support_dialogs.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QtTest>

#include <memory>

// Lets a range travel through a test data column and QFETCH.
Q_DECLARE_METATYPE(IntFieldRange)

namespace {

/// A window holding the field under test and a line edit after it, to move the focus onto.
struct Fixture
{
    explicit Fixture(const QString &text, const IntFieldRange &range)
        : bound(text)
    {
        window.setObjectName(QStringLiteral("window"));
        window.resize(140, 100);
        field = new IntField(bound, range, &window);
        field->setObjectName(QStringLiteral("field"));
        field->setGeometry(8, 8, 121, 39);
        next = new QLineEdit(&window);
        next->setObjectName(QStringLiteral("next"));
        next->setGeometry(8, 60, 121, 20);
    }

    // Declared before the window so that it outlives the field, which writes to it. The window
    // owns both child controls, so the raw pointers below need no delete.
    QString bound;
    QWidget window;
    IntField *field = nullptr;
    QLineEdit *next = nullptr;
};

/// Runs the steps of a row: "clear" empties the text, "up"/"down" press the arrow keys, "tab" moves the
/// focus to the next control, "enter" presses Return; anything else is typed.
void play(IntField *field, const QStringList &steps)
{
    for (const QString &step : steps) {
        // Read anew at each step, since a "tab" may have moved the focus. Only "tab" uses it; the
        // other keys go straight to the field.
        QWidget *focused = QApplication::focusWidget();
        if (step == QLatin1String("clear")) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (step == QLatin1String("up")) {
            QTest::keyClick(field, Qt::Key_Up);
        } else if (step == QLatin1String("down")) {
            QTest::keyClick(field, Qt::Key_Down);
        } else if (step == QLatin1String("pageup")) {
            QTest::keyClick(field, Qt::Key_PageUp);
        } else if (step == QLatin1String("tab")) {
            QTest::keyClick(focused, Qt::Key_Tab);
        } else if (step == QLatin1String("enter")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // Characters are sent one by one, so each can be accepted or refused on its own. Those
            // from 0x80 up get key code 0 and are carried by their text alone.
            for (const QChar c : step) {
                // QTest types Latin-1 only; other characters go as the key events an input would send.
                QKeyEvent press(QEvent::KeyPress, c.unicode() < 0x80 ? QTest::asciiToKey(char(c.unicode())) : 0,
                                Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
                QApplication::sendEvent(field, &release);
            }
        }
    }
}

} // namespace

class IntFieldTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingAndKeys_data();
    void typingAndKeys();
    void upDownButtons();
    void programSetClamps_data();
    void programSetClamps();
    void otherWindowRunsNoRule();

private:
    int m_beeps = 0;
};

void IntFieldTest::init()
{
    m_beeps = 0;
    // The handler captures this test object and counts instead of sounding; cleanup() takes it out
    // again.
    IntField::setBeepHandler([this] { ++m_beeps; });
}

void IntFieldTest::cleanup()
{
    IntField::setBeepHandler({});
}

void IntFieldTest::typingAndKeys_data()
{
    QTest::addColumn<IntFieldRange>("range");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beeps");

    const IntFieldRange uperiod = ranges::updatePeriod;
    const IntFieldRange Onsitu = ranges::soundQuality;
    const IntFieldRange iperiod = ranges::interruptPeriod;
    const IntFieldRange Linedelay = ranges::refreshDelay;
    const IntFieldRange ribabu = ranges::reverb;
    // Taken from the locale, so the rows with a separator hold whatever the system uses.
    const QString dot = QLocale().decimalPoint();

    // Typed numbers stay as typed while the field has the focus.
    QTest::newRow("out of range kept while focused")
        << uperiod << "2" << QStringList{"clear", "250"} << "250" << 250 << 0;
    // Text that is no whole number reads as the minimum of the range, here 1000, without being
    // replaced. The same rule gives 1 for "-+2" and 0 for a decimal number below.
    QTest::newRow("emptied reads the minimum") << iperiod << "7000" << QStringList{"clear"} << "" << 1000 << 0;
    QTest::newRow("signs are accepted") << Onsitu << "3" << QStringList{"clear", "-+2"} << "-+2" << 1 << 0;
    // A proper number reads as itself even outside the range; limits are applied by stepping or
    // leaving, not by reading.
    QTest::newRow("minus number reads as itself") << ribabu << "7" << QStringList{"clear", "-4"} << "-4" << -4 << 0;
    QTest::newRow("decimal separator accepted")
        << ribabu << "7" << QStringList{"clear", "1" + dot + "5"} << "1" + dot + "5" << 0 << 0;

    // Refused characters.
    QTest::newRow("letters refused") << Onsitu << "3" << QStringList{"clear", "a2b"} << "2" << 2 << 2;
    QTest::newRow("blank refused") << ribabu << "7" << QStringList{" "} << "7" << 7 << 1;
    // A digit in the Unicode sense is not enough. The field stays empty and so reads its minimum,
    // 0.
    QTest::newRow("full-width digit refused") << ribabu << "7" << QStringList{"clear", "５"} << "" << 0 << 1;
    QTest::newRow("return refused") << ribabu << "7" << QStringList{"enter"} << "7" << 7 << 1;

    // Up and Down keys, within the range.
    QTest::newRow("up adds 1") << Onsitu << "3" << QStringList{"up"} << "4" << 4 << 0;
    QTest::newRow("up stops at the maximum") << Onsitu << "5" << QStringList{"up", "up"} << "5" << 5 << 0;
    // This range has two lower limits: the Down key reaches 0, but leaving the field turns 0 into
    // 1, as the rows further down show.
    QTest::newRow("down reaches uperiod's 0") << uperiod << "1" << QStringList{"down"} << "0" << 0 << 0;
    QTest::newRow("down stops at the minimum") << uperiod << "0" << QStringList{"down"} << "0" << 0 << 0;
    // The results match a step followed by a limit: 250 - 1 = 249 becomes 200, 250 + 1 = 251
    // becomes 200 too, and -3 - 1 = -4 becomes 1.
    QTest::newRow("down from above the range")
        << uperiod << "2" << QStringList{"clear", "250", "down"} << "200" << 200 << 0;
    QTest::newRow("up from above the range")
        << uperiod << "2" << QStringList{"clear", "250", "up"} << "200" << 200 << 0;
    QTest::newRow("down from below the range") << Onsitu << "3" << QStringList{"clear", "-3", "down"} << "1" << 1 << 0;
    // An empty field counts as its minimum when stepped: 0 + 1 = 1.
    QTest::newRow("up from empty") << ribabu << "7" << QStringList{"clear", "up"} << "1" << 1 << 0;
    QTest::newRow("page keys do not step") << ribabu << "7" << QStringList{"pageup"} << "7" << 7 << 0;

    // Leaving the field.
    QTest::newRow("uperiod 250 leaves as 200")
        << uperiod << "2" << QStringList{"clear", "250", "tab"} << "200" << 200 << 0;
    QTest::newRow("uperiod 0 leaves as 1") << uperiod << "2" << QStringList{"clear", "0", "tab"} << "1" << 1 << 0;
    QTest::newRow("uperiod 0 by the button leaves as 1")
        << uperiod << "1" << QStringList{"down", "tab"} << "1" << 1 << 0;
    // Ranges differ in what leaving an empty field does. This one fills in 1; the next two stay
    // empty and still read their minimums, 1000 and 1.
    QTest::newRow("uperiod emptied leaves as 1") << uperiod << "2" << QStringList{"clear", "tab"} << "1" << 1 << 0;
    QTest::newRow("iperiod emptied stays empty") << iperiod << "7000" << QStringList{"clear", "tab"} << "" << 1000 << 0;
    QTest::newRow("Linedelay emptied stays empty") << Linedelay << "3" << QStringList{"clear", "tab"} << "" << 1 << 0;
    QTest::newRow("Linedelay 5000 leaves as 1000")
        << Linedelay << "3" << QStringList{"clear", "5000", "tab"} << "1000" << 1000 << 0;
    QTest::newRow("iperiod 50 leaves as 1000")
        << iperiod << "7000" << QStringList{"clear", "50", "tab"} << "1000" << 1000 << 0;
    QTest::newRow("Onsitu 9 leaves as 5") << Onsitu << "3" << QStringList{"clear", "9", "tab"} << "5" << 5 << 0;
    QTest::newRow("ribabu 150 leaves as 100")
        << ribabu << "7" << QStringList{"clear", "150", "tab"} << "100" << 100 << 0;
    QTest::newRow("ribabu -4 leaves as 0") << ribabu << "7" << QStringList{"clear", "-4", "tab"} << "0" << 0 << 0;
    // Leaving corrects the value, not the spelling: "+08" reads as 8, lies in the range and is
    // left alone.
    QTest::newRow("in-range text kept as typed")
        << ribabu << "7" << QStringList{"clear", "+08", "tab"} << "+08" << 8 << 0;
    QTest::newRow("no whole number reads the minimum and stays")
        << ribabu << "7" << QStringList{"clear", "1" + dot + "5", "tab"} << "1" + dot + "5" << 0 << 0;
}

void IntFieldTest::typingAndKeys()
{
    QFETCH(IntFieldRange, range);
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(int, value);
    QFETCH(int, beeps);

    Fixture f(start, range);
    QVERIFY(dialogtest::showActive(&f.window));
    // Focus can be given only in an active window, so showActive() has to come first.
    f.field->setFocus(Qt::TabFocusReason);
    QVERIFY(f.field->hasFocus());

    play(f.field, steps);

    QCOMPARE(f.field->text(), shown);
    QCOMPARE(f.field->value(), value);
    // The bound string must follow the text exactly, including empty or out-of-range text.
    QCOMPARE(f.bound, shown);
    QCOMPARE(m_beeps, beeps);
    // Proves that the correction came from leaving the field, not from the Tab key being
    // swallowed. last() needs a row with at least one step.
    if (steps.last() == QLatin1String("tab"))
        QVERIFY(f.next->hasFocus());
}

void IntFieldTest::upDownButtons()
{
    Fixture f(QStringLiteral("1"), ranges::updatePeriod);
    QVERIFY(dialogtest::showActive(&f.window));

    // Asks the style where it draws the two buttons instead of fixing pixel positions. The option
    // has to describe the field as it is drawn, or the clicks would miss.
    QStyleOptionSpinBox option;
    option.initFrom(f.field);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = f.field->buttonSymbols();
    option.frame = true;
    const QPoint up =
        f.field->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, f.field).center();
    const QPoint down =
        f.field->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, f.field).center();

    QTest::mouseClick(f.field, Qt::LeftButton, {}, up);
    QCOMPARE(f.field->text(), QStringLiteral("2"));
    // Three clicks from 2 go to 1, then 0, and the third stays at 0, without a beep.
    QTest::mouseClick(f.field, Qt::LeftButton, {}, down);
    QTest::mouseClick(f.field, Qt::LeftButton, {}, down);
    QTest::mouseClick(f.field, Qt::LeftButton, {}, down);
    QCOMPARE(f.field->text(), QStringLiteral("0"));
    QCOMPARE(f.bound, QStringLiteral("0"));
    QCOMPARE(m_beeps, 0);
}

void IntFieldTest::programSetClamps_data()
{
    QTest::addColumn<IntFieldRange>("range");
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("shown");

    // A value set by the program is limited to the lower bound 0 here, unlike the 1 that leaving
    // the field gives.
    QTest::newRow("uperiod 0 stays 0") << ranges::updatePeriod << 0 << "0";
    QTest::newRow("uperiod 250") << ranges::updatePeriod << 250 << "200";
    QTest::newRow("Onsitu -3") << ranges::soundQuality << -3 << "1";
    QTest::newRow("iperiod 123456") << ranges::interruptPeriod << 123456 << "100000";
    QTest::newRow("korasu 42") << ranges::chorus << 42 << "42";
}

void IntFieldTest::programSetClamps()
{
    QFETCH(IntFieldRange, range);
    QFETCH(int, set);
    QFETCH(QString, shown);

    // The starting text "+7" differs from all expected texts, so setValue() must have rewritten
    // it. The window is never shown, so the limit cannot come from a focus change.
    Fixture f(QStringLiteral("+7"), range);
    f.field->setValue(set);
    QCOMPARE(f.field->text(), shown);
    QCOMPARE(f.bound, shown);
}

void IntFieldTest::otherWindowRunsNoRule()
{
    // Switching to another window (or closing the dialog) with the focus in the field keeps the typed
    // number; the rule runs when the focus moves on inside the window.
    Fixture f(QStringLiteral("3"), ranges::soundQuality);
    QVERIFY(dialogtest::showActive(&f.window));
    f.field->setFocus(Qt::TabFocusReason);
    // 9 is above the maximum of 5, so a rule that ran too early would show as "5".
    play(f.field, {"clear", "9"});

    QWidget other;
    QVERIFY(dialogtest::showActive(&other));
    QCOMPARE(f.field->text(), QStringLiteral("9"));

    // Hiding the window takes the focus away as well, and the typed number must still survive in
    // text, bound string and value.
    f.window.hide();
    QCOMPARE(f.bound, QStringLiteral("9"));
    QCOMPARE(f.field->value(), 9);

    QVERIFY(dialogtest::showActive(&f.window));
    // The field gets the focus back once the window is active again, which may take a moment.
    // Without it the Tab below would not count as leaving the field.
    QTRY_VERIFY(f.field->hasFocus());
    QCOMPARE(f.field->text(), QStringLiteral("9"));
    QTest::keyClick(f.field, Qt::Key_Tab);
    // Now the focus moves on within the window, the rule runs and 9 becomes 5.
    QCOMPARE(f.field->text(), QStringLiteral("5"));
}

QTEST_MAIN(IntFieldTest)
#include "tst_intfield.moc"
