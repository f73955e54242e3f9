/*
 * Drives the sound dialog with real focus, mouse and key events and compares its controls with the
 * LaunchSettings record it edits. A new dialog is built on a reset record before a test function
 * or data row runs. The dialog works on the test's own record: input shows up in it at once, while
 * values put there by a test are shown only after loadFromSettings(). The enabling rule runs when
 * the user enters a device button, so tests of it must first show and activate the window. Five
 * label-and-field pairs are read as one short pattern string.
 */
#include "dialogs/IntField.h"
#include "dialogs/SoundDialog.h"
#include "support_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

/// The ten controls of the sound-mode rules, in pairs: quality, reverb, chorus, stereo, channels.
QList<QWidget *> ruleControls(const SoundDialog &f)
{
    // The order is a contract: enabledPattern() takes items 2n and 2n+1 as label and field of pair
    // n. A new pair must go in as two neighbours, and the loop count of 5 there must grow with it.
    return {f.soundQualityLabel, f.soundQuality, f.reverbLabel,   f.reverb,         f.chorusLabel, f.chorus,
            f.stereoLabel,       f.stereo,       f.channelsLabel, f.channelPriority};
}

/// "quality reverb chorus stereo channels" as 1 and 0, read from the controls' enabled states.
QString enabledPattern(const SoundDialog &f)
{
    const QList<QWidget *> c = ruleControls(f);
    QString pattern;
    for (int pair = 0; pair < 5; ++pair) {
        const bool label = c.at(2 * pair)->isEnabled();
        const bool field = c.at(2 * pair + 1)->isEnabled();
        // A '?' marks a pair whose label and field disagree. No expected pattern contains one, so
        // a half-switched pair fails the comparison and its place in the string tells which pair
        // it is.
        pattern += label != field ? QLatin1Char('?') : (label ? QLatin1Char('1') : QLatin1Char('0'));
    }
    return pattern;
}

// Puts the ten controls into one known state, so that a later pattern can only come from the rule
// and not from what was there before.
void setAllEnabled(const SoundDialog &f, bool enabled)
{
    for (QWidget *w : ruleControls(f))
        w->setEnabled(enabled);
}

} // namespace

class SoundDialogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every test function and, for a function with data,
    // around every row. cleanup() also runs after a failed check has left the function early.
    void init();
    void cleanup();

    void designedState();
    void soundModeRuleOnFocusEntry_data();
    void soundModeRuleOnFocusEntry();
    void loadingRunsNoRule();
    void userChangesWriteTheRecord();
    void tabOrder();

private:
    // Declared before m_form and so destroyed after it; the dialog refers to this object while it
    // lives.
    LaunchSettings m_settings;
    std::unique_ptr<SoundDialog> m_form;
};

void SoundDialogTest::init()
{
    m_settings = LaunchSettings();
    m_form = std::make_unique<SoundDialog>(m_settings);
}

void SoundDialogTest::cleanup()
{
    m_form.reset();
}

// Reads the form as its constructor left it. Nothing is loaded or shown here, so the texts and
// selections must be in place already.
void SoundDialogTest::designedState()
{
    SoundDialog &f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("サウンド"));
    QCOMPARE(f.size(), QSize(379, 351));
    QVERIFY(f.autoDetectButton->isChecked());
    QVERIFY(f.fmOffButton->isChecked());
    QCOMPARE(f.volume->value(), 10);
    QCOMPARE(f.volume->maximum(), 15);
    QVERIFY(f.sccCheck->isChecked());
    QCOMPARE(f.sccCheck->text(), QStringLiteral("SCCをエミュレートする。"));
    QCOMPARE(f.soundQuality->text(), QStringLiteral("3"));
    QCOMPARE(f.reverb->text(), QStringLiteral("7"));
    QCOMPARE(f.channelPriority->text(), QStringLiteral("3,2,1"));
    // "Auto" is selected, and its rule gives the same pattern, so this does not tell whether a
    // rule has run; loadingRunsNoRule() does.
    QCOMPARE(enabledPattern(f), QStringLiteral("11111"));
    // pixelSize() returns -1 for a font set in points, so this also requires a size given in
    // pixels.
    QCOMPARE(f.soundQuality->font().pixelSize(), 29);
    QCOMPARE(f.channelPriority->font().pixelSize(), 15);
    QCOMPARE(f.soundQuality->accessibleName(), QStringLiteral("音質の設定"));
}

void SoundDialogTest::soundModeRuleOnFocusEntry_data()
{
    // The button column holds object names, which the test passes to findChild().
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pattern"); // quality reverb chorus stereo channels

    QTest::newRow("NoSound") << "NoSound" << int(SoundDevice::None) << "00000";
    QTest::newRow("Speaker") << "Speaker" << int(SoundDevice::Speaker) << "00001";
    QTest::newRow("Adlib") << "Adlib" << int(SoundDevice::Adlib) << "00000";
    QTest::newRow("SB") << "SB" << int(SoundDevice::SoundBlaster) << "10000";
    QTest::newRow("GU") << "GU" << int(SoundDevice::GravisUltrasound) << "00000";
    QTest::newRow("SB_AWE32") << "SB_AWE32" << int(SoundDevice::Awe32) << "11110";
    // "Auto" is selected from the start, so the click in this row changes no selection. The rule
    // must run on the focus entry alone.
    QTest::newRow("Auto") << "Auto" << int(SoundDevice::Detect) << "11111";
}

// Applies the rule twice for a row, first by a click and then by a keyboard entry, with the
// controls set differently beforehand where the pattern is mixed.
void SoundDialogTest::soundModeRuleOnFocusEntry()
{
    QFETCH(QString, button);
    QFETCH(int, mode);
    QFETCH(QString, pattern);

    SoundDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));
    auto *radio = f.findChild<QRadioButton *>(button);
    QVERIFY(radio);

    // A click gives the button the focus and selects it.
    f.volume->setFocus(Qt::TabFocusReason);
    // Start from a state the rule has to change: all disabled for "11111", otherwise all enabled.
    // For "10000" the click must thus disable four pairs.
    setAllEnabled(f, pattern != QLatin1String("11111"));
    dialogtest::click(radio);
    QVERIFY(radio->hasFocus());
    QVERIFY(radio->isChecked());
    QCOMPARE(int(m_settings.soundDevice), mode);
    QCOMPARE(enabledPattern(f), pattern);

    // Entering the already selected button again (here from the keyboard) applies the rule again.
    f.volume->setFocus(Qt::TabFocusReason);
    // Now a mixed pattern starts from all disabled: for "10000" the rule must enable the quality
    // pair. Only "00000" starts enabled, since from all disabled it would pass without any rule.
    setAllEnabled(f, pattern == QLatin1String("00000"));
    // The volume slider follows the device buttons in the tab order, so Backtab lands on the
    // selected one.
    QTest::keyClick(f.volume, Qt::Key_Backtab);
    QVERIFY(radio->hasFocus());
    QCOMPARE(enabledPattern(f), pattern);
}

void SoundDialogTest::loadingRunsNoRule()
{
    SoundDialog &f = *m_form;
    m_settings.soundDevice = SoundDevice::None;
    m_settings.fmEmulation = FmEmulation::Mpu401;
    m_settings.volume = 3;
    m_settings.scc = false;
    m_settings.soundQuality = QStringLiteral("5");
    m_settings.channelPriority = QStringLiteral("1,2,3");
    // Copied before the load, so that the comparison below catches a control writing back while it
    // is being filled.
    const LaunchSettings loaded = m_settings;
    f.loadFromSettings();

    QVERIFY(f.noSoundButton->isChecked());
    QVERIFY(f.mpu401Button->isChecked());
    QCOMPARE(f.volume->value(), 3);
    QVERIFY(!f.sccCheck->isChecked());
    QCOMPARE(f.soundQuality->text(), QStringLiteral("5"));
    QCOMPARE(f.channelPriority->text(), QStringLiteral("1,2,3"));
    QVERIFY(m_settings == loaded);

    // Showing the dialog puts the focus on the selected button, but that is no entry by the user.
    QVERIFY(dialogtest::showActive(&f));
    // Focus may arrive only after the window's activation has been processed, so this polls
    // instead of checking once.
    QTRY_VERIFY(f.noSoundButton->hasFocus());
    // The rule for no sound would give "00000"; five enabled pairs show that it has not run yet.
    QCOMPARE(enabledPattern(f), QStringLiteral("11111"));

    // Moving onto it from the keyboard is.
    QTest::keyClick(f.noSoundButton, Qt::Key_Tab);
    QVERIFY(f.volume->hasFocus());
    QTest::keyClick(f.volume, Qt::Key_Backtab);
    QVERIFY(f.noSoundButton->hasFocus());
    QCOMPARE(enabledPattern(f), QStringLiteral("00000"));
}

void SoundDialogTest::userChangesWriteTheRecord()
{
    SoundDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));

    dialogtest::click(f.oplAndMpu401Button);
    QCOMPARE(m_settings.fmEmulation, FmEmulation::OplAndMpu401);
    f.volume->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.volume, Qt::Key_Right);
    // One step up from the designed value of 10.
    QCOMPARE(m_settings.volume, 11);
    dialogtest::click(f.sccCheck);
    QCOMPARE(m_settings.scc, false);
    f.channelPriority->setFocus(Qt::TabFocusReason);
    // Typing replaces a selection; without this the keys would be inserted into "3,2,1".
    f.channelPriority->selectAll();
    QTest::keyClicks(f.channelPriority, QStringLiteral("2,1"));
    // Still focused, with no Return pressed: the record follows the typing itself.
    QCOMPARE(m_settings.channelPriority, QStringLiteral("2,1"));
    f.stereo->setFocus(Qt::TabFocusReason);
    f.stereo->selectAll();
    QTest::keyClicks(f.stereo, QStringLiteral("150"));
    QCOMPARE(m_settings.stereo, QStringLiteral("150")); // typed, not yet clamped
    // Leaving the field applies its limit, and 150 becomes 100 in both the record and the text.
    QTest::keyClick(f.stereo, Qt::Key_Tab);
    QCOMPARE(m_settings.stereo, QStringLiteral("100"));
    QCOMPARE(f.stereo->text(), QStringLiteral("100"));
}

void SoundDialogTest::tabOrder()
{
    SoundDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));
    // A radio group is one stop, at its selected button.
    QCOMPARE(dialogtest::tabChain(f.autoDetectButton, 9),
             QStringList({"Auto", "Volume", "Scc", "OFF", "Onsitu", "Stereo", "ribabu", "korasu", "channels", "Auto"}));
    // The list is repeated in the message so that a failure shows its entries.
    QVERIFY2(dialogtest::cutCaptions(&f).isEmpty(), qPrintable(dialogtest::cutCaptions(&f).join(u", ")));
    QVERIFY2(dialogtest::foreignFonts(&f).isEmpty(), qPrintable(dialogtest::foreignFonts(&f).join(u", ")));
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(SoundDialogTest)
#include "tst_sound.moc"
