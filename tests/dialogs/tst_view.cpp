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
    QVERIFY(f.Hz60->isChecked());
    QVERIFY(f.notuse->isChecked());
    QVERIFY(f.s200->isChecked());
    QVERIFY(f.auto_->isChecked());
    QCOMPARE(f.auto_->objectName(), QStringLiteral("auto"));
    QVERIFY(f.Sync->isChecked());
    QVERIFY(f.sprite->isChecked());
    QVERIFY(!f.vga->isChecked());
    QCOMPARE(f.vga->text(), QStringLiteral("VGAモードを許可する。"));
    QCOMPARE(f.uperiod->text(), QStringLiteral("2"));
    QCOMPARE(f.Linedelay->text(), QStringLiteral("3"));
    QCOMPARE(f.uperiod->font().pixelSize(), 40);
    QCOMPARE(f.gamma->value(), 10);
    QCOMPARE(f.gamma->maximum(), 50);
    QCOMPARE(f.gamma->tickInterval(), 10);
    QCOMPARE(f.gamma_val->text(), QStringLiteral("1.0"));
    QCOMPARE(f.label1->text(), QStringLiteral(" 1画面更新間の割り込み発生数 "));
    QCOMPARE(f.uperiod->accessibleName(), QStringLiteral("1画面更新間の割り込み発生数"));

    QVERIFY(dialogtest::showActive(&f));
    QVERIFY(f.Sync->hasFocus());
    // The frames are stops of the Tab order, each at its selected button.
    QCOMPARE(dialogtest::tabChain(f.Sync, 10), QStringList({"Sync", "sprite", "vga", "uperiod", "notuse", "Hz60",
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
    QCOMPARE(f.gamma_val->text(), shown);
    QCOMPARE(m_settings.gamma, position);
    QCOMPARE(m_settings.gamma_val, shown);
}

void ViewDialogTest::programSetsAreNoMoves()
{
    ViewDialog &f = *m_form;
    f.gamma->setValue(30);
    QCOMPARE(f.gamma_val->text(), QStringLiteral("1.0"));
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
    QCOMPARE(f.gamma_val->text(), QStringLiteral("9.9"));
    QVERIFY(f.Hz50->isChecked());
    QVERIFY(f.all->isChecked());
    QVERIFY(f.s480->isChecked());
    QVERIFY(f.s3->isChecked());
    QVERIFY(!f.Sync->isChecked());
    QCOMPARE(f.uperiod->text(), QStringLiteral("0"));
    QVERIFY(m_settings == loaded);
}

void ViewDialogTest::userChangesWriteTheRecord()
{
    ViewDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));

    dialogtest::click(f.Hz50);
    dialogtest::click(f.y);
    dialogtest::click(f.s212);
    dialogtest::click(f.vesa);
    dialogtest::click(f.sprite);
    dialogtest::click(f.vga);
    QCOMPARE(m_settings.ifreq, Ifreq::Hz50);
    QCOMPARE(m_settings.position, Position::y);
    QCOMPARE(m_settings.videomode, VideoMode::s212);
    QCOMPARE(m_settings.chipset, Chipset::vesa);
    QCOMPARE(m_settings.sprite, false);
    QCOMPARE(m_settings.vga, true);

    f.uperiod->setFocus(Qt::TabFocusReason);
    f.uperiod->selectAll();
    QTest::keyClicks(f.uperiod, QStringLiteral("250"));
    QTest::keyClick(f.uperiod, Qt::Key_Tab);
    QCOMPARE(m_settings.uperiod, QStringLiteral("200"));
    f.Linedelay->setFocus(Qt::TabFocusReason);
    f.Linedelay->selectAll();
    QTest::keyClicks(f.Linedelay, QStringLiteral("5000"));
    QTest::keyClick(f.Linedelay, Qt::Key_Tab);
    QCOMPARE(m_settings.Linedelay, QStringLiteral("1000"));
}

QTEST_MAIN(ViewDialogTest)
#include "tst_view.moc"
