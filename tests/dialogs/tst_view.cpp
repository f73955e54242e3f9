#include "dialogs/IntField.h"
#include "dialogs/ViewDialog.h"
#include "support_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <memory>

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
    QCOMPARE(f.gamma->value(), 10);
    QCOMPARE(f.gamma->maximum(), 50);
    QCOMPARE(f.gamma->tickInterval(), 10);
    QCOMPARE(f.gammaValue->text(), QStringLiteral("1.0"));
    QCOMPARE(f.updatePeriodLabel->text(), QStringLiteral(" 1画面更新間の割り込み発生数 "));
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
    QTest::addColumn<QString>("shown");

    QTest::newRow("10 to 11") << "C" << Qt::Key_Right << 11 << "1.1";
    QTest::newRow("10 to 9") << "C" << Qt::Key_Left << 9 << "0.9";
    QTest::newRow("to 0") << "C" << Qt::Key_Home << 0 << "0.0";
    QTest::newRow("to 50") << "C" << Qt::Key_End << 50 << "5.0";
    QTest::newRow("comma locale") << "de_DE" << Qt::Key_Right << 11 << "1,1";
}

void ViewDialogTest::gammaChange()
{
    QFETCH(QString, locale);
    QFETCH(Qt::Key, key);
    QFETCH(int, position);
    QFETCH(QString, shown);

    QLocale::setDefault(QLocale(locale));
    ViewDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));
    f.gamma->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.gamma, key);
    QCOMPARE(f.gamma->value(), position);
    QCOMPARE(f.gammaValue->text(), shown);
    QCOMPARE(m_settings.gamma, position);
    QCOMPARE(m_settings.gamma_val, shown);
}

void ViewDialogTest::programSetsAreNoMoves()
{
    ViewDialog &f = *m_form;
    f.gamma->setValue(30);
    QCOMPARE(f.gammaValue->text(), QStringLiteral("1.0"));
    QCOMPARE(m_settings.gamma_val, QStringLiteral("1.0"));

    // A loaded configuration sets the track bar and the caption separately.
    m_settings.gamma = 25;
    m_settings.gamma_val = QStringLiteral("9.9");
    m_settings.ifreq = Ifreq::Hz50;
    m_settings.position = Position::all;
    m_settings.videomode = VideoMode::s480;
    m_settings.chipset = Chipset::s3;
    m_settings.Sync = false;
    m_settings.uperiod = QStringLiteral("0");
    const LaunchSettings loaded = m_settings;
    f.loadFromSettings();
    QCOMPARE(f.gamma->value(), 25);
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
    QCOMPARE(m_settings.ifreq, Ifreq::Hz50);
    QCOMPARE(m_settings.position, Position::y);
    QCOMPARE(m_settings.videomode, VideoMode::s212);
    QCOMPARE(m_settings.chipset, Chipset::vesa);
    QCOMPARE(m_settings.sprite, false);
    QCOMPARE(m_settings.vga, true);

    f.updatePeriod->setFocus(Qt::TabFocusReason);
    f.updatePeriod->selectAll();
    QTest::keyClicks(f.updatePeriod, QStringLiteral("250"));
    QTest::keyClick(f.updatePeriod, Qt::Key_Tab);
    QCOMPARE(m_settings.uperiod, QStringLiteral("200"));
    f.refreshDelay->setFocus(Qt::TabFocusReason);
    f.refreshDelay->selectAll();
    QTest::keyClicks(f.refreshDelay, QStringLiteral("5000"));
    QTest::keyClick(f.refreshDelay, Qt::Key_Tab);
    QCOMPARE(m_settings.Linedelay, QStringLiteral("1000"));
}

QTEST_MAIN(ViewDialogTest)
#include "tst_view.moc"
