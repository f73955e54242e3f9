/*
 * Exercises the screen settings dialog on a LaunchSettings record: designed state, gamma slider,
 * loading, and input written back. The gamma value lives both as tenths on the slider and as a
 * caption text, and the two are stored separately. A user's move updates slider, caption and
 * record together, while a program's move or a load must not derive the caption from the slider.
 * The caption follows the default locale, which is shared by the whole process and therefore has
 * to be put back after a test.
 */
#include "dialogs/IntField.h"
#include "dialogs/ViewDialog.h"
#include "support_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <memory>

// Lets Qt::Key be stored in a QVariant, as the key column of the gamma data needs.
Q_DECLARE_METATYPE(Qt::Key)

class ViewDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designedState();
    void gammaChange_data();
    void gammaChange();
    void programSetsAreNoMoves();
    void userChangesWriteTheRecord();

private:
    // Has to outlive the dialog, which works on this very object; members are destroyed in reverse
    // order of declaration.
    LaunchSettings m_settings;
    std::unique_ptr<ViewDialog> m_form;
};

void ViewDialogTest::init()
{
    m_settings = LaunchSettings();
    m_form = std::make_unique<ViewDialog>(m_settings);
}

void ViewDialogTest::cleanup()
{
    m_form.reset();
    // gammaChange() may have set a comma locale. Resetting it here and not at the end of that test
    // also covers a run that stops at a failed check, so later tests still see "1.0".
    QLocale::setDefault(QLocale::c());
}

void ViewDialogTest::designedState()
{
    ViewDialog &f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("画面の設定"));
    QCOMPARE(f.size(), QSize(380, 351));
    QVERIFY(f.hz60Button->isChecked());
    QVERIFY(f.noPositionButton->isChecked());
    QVERIFY(f.mode320x200Button->isChecked());
    QVERIFY(f.autoChipsetButton->isChecked());
    QCOMPARE(f.autoChipsetButton->objectName(), QStringLiteral("auto"));
    QVERIFY(f.syncCheck->isChecked());
    QVERIFY(f.allSpritesCheck->isChecked());
    QVERIFY(!f.vgaCheck->isChecked());
    QCOMPARE(f.vgaCheck->text(), QStringLiteral("VGAモードを許可する。"));
    QCOMPARE(f.updatePeriod->text(), QStringLiteral("2"));
    QCOMPARE(f.refreshDelay->text(), QStringLiteral("3"));
    QCOMPARE(f.updatePeriod->font().pixelSize(), 40);
    // The slider counts tenths: 10 stands for the "1.0" in the caption, and the maximum of 50 for
    // "5.0".
    QCOMPARE(f.gammaSlider->value(), 10);
    QCOMPARE(f.gammaSlider->maximum(), 50);
    QCOMPARE(f.gammaSlider->tickInterval(), 10);
    QCOMPARE(f.gammaValue->text(), QStringLiteral("1.0"));
    QCOMPARE(f.updatePeriodLabel->text(), QStringLiteral(" 1画面更新間の割り込み発生数 "));
    // Same words as the label but without its outer blanks, which are there for the eye only.
    QCOMPARE(f.updatePeriod->accessibleName(), QStringLiteral("1画面更新間の割り込み発生数"));

    QVERIFY(dialogtest::showActive(&f));
    QVERIFY(f.syncCheck->hasFocus());
    // The frames are stops of the Tab order, each at its selected button.
    QCOMPARE(dialogtest::tabChain(f.syncCheck, 10), QStringList({"Sync", "sprite", "vga", "uperiod", "notuse", "Hz60",
                                                                 "s200", "auto", "gamma", "Linedelay", "Sync"}));
    QVERIFY2(dialogtest::cutCaptions(&f).isEmpty(), qPrintable(dialogtest::cutCaptions(&f).join(u", ")));
    QVERIFY2(dialogtest::foreignFonts(&f).isEmpty(), qPrintable(dialogtest::foreignFonts(&f).join(u", ")));
}

void ViewDialogTest::gammaChange_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("position");
    // The expected caption, position divided by ten with one decimal place: 11 gives "1.1", and 0
    // gives "0.0" rather than "0".
    QTest::addColumn<QString>("shown");

    QTest::newRow("10 to 11") << "C" << Qt::Key_Right << 11 << "1.1";
    QTest::newRow("10 to 9") << "C" << Qt::Key_Left << 9 << "0.9";
    QTest::newRow("to 0") << "C" << Qt::Key_Home << 0 << "0.0";
    QTest::newRow("to 50") << "C" << Qt::Key_End << 50 << "5.0";
    // The same move as in the first row, but the decimal sign comes from the locale, and the text
    // goes into the record with its comma.
    QTest::newRow("comma locale") << "de_DE" << Qt::Key_Right << 11 << "1,1";
}

void ViewDialogTest::gammaChange()
{
    QFETCH(QString, locale);
    QFETCH(Qt::Key, key);
    QFETCH(int, position);
    QFETCH(QString, shown);

    // Set after init() has built the dialog, so the row passes only if the locale is looked up at
    // the move itself.
    QLocale::setDefault(QLocale(locale));
    ViewDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));
    f.gammaSlider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.gammaSlider, key);
    QCOMPARE(f.gammaSlider->value(), position);
    QCOMPARE(f.gammaValue->text(), shown);
    QCOMPARE(m_settings.gammaTenths, position);
    QCOMPARE(m_settings.gammaText, shown);
}

void ViewDialogTest::programSetsAreNoMoves()
{
    ViewDialog &f = *m_form;
    // A program's move: the slider stands at 30, but neither the caption nor the record turns to
    // "3.0".
    f.gammaSlider->setValue(30);
    QCOMPARE(f.gammaValue->text(), QStringLiteral("1.0"));
    QCOMPARE(m_settings.gammaText, QStringLiteral("1.0"));

    // A loaded configuration sets the track bar and the caption separately.
    m_settings.gammaTenths = 25;
    // 25 tenths would read "2.5", so "9.9" can only survive if the load shows the stored text.
    m_settings.gammaText = QStringLiteral("9.9");
    m_settings.interruptFrequency = InterruptFrequency::Hz50;
    m_settings.positionEmulation = PositionEmulation::All;
    m_settings.videoMode = VideoMode::Mode640x480;
    m_settings.chipset = Chipset::S3;
    m_settings.syncEmulation = false;
    m_settings.updatePeriod = QStringLiteral("0");
    // Taken before the load; the comparison at the end fails if any control writes back while it
    // is being set.
    const LaunchSettings loaded = m_settings;
    f.loadFromSettings();
    QCOMPARE(f.gammaSlider->value(), 25);
    QCOMPARE(f.gammaValue->text(), QStringLiteral("9.9"));
    QVERIFY(f.hz50Button->isChecked());
    QVERIFY(f.allDirectionsButton->isChecked());
    QVERIFY(f.mode640x480Button->isChecked());
    QVERIFY(f.s3Button->isChecked());
    QVERIFY(!f.syncCheck->isChecked());
    QCOMPARE(f.updatePeriod->text(), QStringLiteral("0"));
    QVERIFY(m_settings == loaded);
}

void ViewDialogTest::userChangesWriteTheRecord()
{
    ViewDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));

    dialogtest::click(f.hz50Button);
    dialogtest::click(f.verticalButton);
    dialogtest::click(f.mode256x212Button);
    dialogtest::click(f.vesaButton);
    dialogtest::click(f.allSpritesCheck);
    dialogtest::click(f.vgaCheck);
    // Checked after all the clicks, so a click that disturbed an earlier choice in another group
    // would be noticed too.
    QCOMPARE(m_settings.interruptFrequency, InterruptFrequency::Hz50);
    QCOMPARE(m_settings.positionEmulation, PositionEmulation::Vertical);
    QCOMPARE(m_settings.videoMode, VideoMode::Mode256x212);
    QCOMPARE(m_settings.chipset, Chipset::Vesa);
    // Both boxes change from their designed state: this one starts checked, the VGA one unchecked.
    QCOMPARE(m_settings.allSprites, false);
    QCOMPARE(m_settings.vgaMode, true);

    f.updatePeriod->setFocus(Qt::TabFocusReason);
    f.updatePeriod->selectAll();
    QTest::keyClicks(f.updatePeriod, QStringLiteral("250"));
    // The upper limit is applied on leaving the field, so without the Tab the record would not yet
    // hold 200 for the typed 250.
    QTest::keyClick(f.updatePeriod, Qt::Key_Tab);
    QCOMPARE(m_settings.updatePeriod, QStringLiteral("200"));
    f.refreshDelay->setFocus(Qt::TabFocusReason);
    f.refreshDelay->selectAll();
    QTest::keyClicks(f.refreshDelay, QStringLiteral("5000"));
    QTest::keyClick(f.refreshDelay, Qt::Key_Tab);
    // This field has a limit of its own: 5000 becomes 1000, not 200.
    QCOMPARE(m_settings.refreshDelay, QStringLiteral("1000"));
}

QTEST_MAIN(ViewDialogTest)
#include "tst_view.moc"
