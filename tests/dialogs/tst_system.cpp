/*
 * Checks how the system dialog and its LaunchSettings record follow each other under user input,
 * program changes, loading and a change of emulator variant. The form, the record, the temporary
 * folder and the file dialog's answers and requests come from the DialogFixture base. A test
 * queues an answer before it clicks a browse button, then reads back what was asked for. The CPU
 * speed is held twice, as free text and as a slider position, and much of the code pins down when
 * one may change the other. Tests that send keys or clicks show and activate the window first,
 * since focus depends on it.
 */
#include "dialogs/IntField.h"
#include "dialogs/SystemDialog.h"
#include "platform/FileDialog.h"
#include "support_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace FileDialog = platform::FileDialog;

namespace {

// Finds the middle of the slider's handle, in the slider's own coordinates, as the mouse functions
// of Qt Test expect them. QSlider's own initStyleOption() is protected, so the option is filled by
// hand from the public getters. upsideDown keeps its default of false, which fits a horizontal
// slider running from left to right.
QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    // Brings in the widget's rectangle, state and layout direction; the style computes the
    // handle's place within that rectangle.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

// QObject has to stay the first base, as moc demands it of a class with several bases.
class SystemDialogTest : public QObject, private dialogtest::DialogFixture<SystemDialog>
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designedState();
    void cpuspeedMovedByTheUser();
    // The _data slot is not a test of its own: Qt Test calls it to get the rows for the function
    // of the same name.
    void Speed_valExit_data();
    void Speed_valExit();
    void programSetsAreNoMoves();
    void userChangesWriteTheRecord();
    void serialBrowse();
    void openMsxSettings();
};

void SystemDialogTest::init()
{
    // The dialog takes the current directory at its creation as the serial dialog's first folder.
    setUpDialog();
}

void SystemDialogTest::cleanup()
{
    tearDownDialog();
}

void SystemDialogTest::designedState()
{
    SystemDialog &f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("システムの設定"));
    QCOMPARE(f.size(), QSize(380, 412));
    QCOMPARE(f.speedField->text(), QStringLiteral("105"));
    QCOMPARE(f.speedSlider->value(), 105);
    QCOMPARE(f.speedSlider->minimum(), 25);
    QCOMPARE(f.speedSlider->maximum(), 550);
    QCOMPARE(f.speedSlider->tickInterval(), 25);
    QCOMPARE(f.interruptPeriod->text(), QStringLiteral("7000"));
    // No variant has been applied yet, and these controls start disabled; openMsxSettings() shows
    // the AT variant enabling the interrupt period.
    QVERIFY(!f.interruptPeriod->isEnabled());
    QVERIFY(!f.interruptLabel->isEnabled());
    QVERIFY(!f.dos2Check->isEnabled());
    // The object name in the message tells which of the four controls failed.
    for (QWidget *w : std::initializer_list<QWidget *>{f.openmsxMachineLabel, f.openmsxMachine,
                                                       f.openmsxDiskExtensionLabel, f.openmsxDiskExtension})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QCOMPARE(f.openmsxMachineLabel->text(), QStringLiteral("openMSXの機種"));
    QCOMPARE(f.openmsxDiskExtensionLabel->text(), QStringLiteral("ディスクインターフェース"));
    QCOMPARE(f.openmsxMachine->currentText(), QString());
    QCOMPARE(f.openmsxMachine->count(), 9);
    QCOMPARE(f.modelList->currentText(), QStringLiteral("msx2+"));
    QCOMPARE(f.vramList->count(), 7);
    QCOMPARE(f.ramList->itemText(6), QStringLiteral("256"));
    QCOMPARE(f.serialInField->text(), QStringLiteral("stdin"));
    QCOMPARE(f.serialOutField->text(), QStringLiteral("stdout"));
    QCOMPARE(f.interruptPeriod->font().pixelSize(), 27);
    QCOMPARE(f.speedField->accessibleName(), QStringLiteral("CPUスピード"));

    QVERIFY(dialogtest::showActive(&f));
    QVERIFY(f.modelList->hasFocus());
    // The Japanese input method is off in Speed_val.
    f.speedField->setFocus(Qt::TabFocusReason);
    QVERIFY(f.speedField->hasFocus());
    QVERIFY(!f.speedField->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(f.speedField->inputMethodHints() & Qt::ImhPreferLatin);

    // Tab passes over disabled widgets, so these two are enabled by hand to have their places in
    // the order checked. The openMSX controls stay disabled and are therefore absent from the
    // list.
    f.interruptPeriod->setEnabled(true);
    f.dos2Check->setEnabled(true);
    // Twelve steps give thirteen names, because the start is listed too; ending on "MSXModel"
    // again shows that the chain closes.
    QCOMPARE(dialogtest::tabChain(f.modelList, 12),
             QStringList({"MSXModel", "VRAM", "RAM", "cpuspeed", "Speed_val", "serial_out_san", "ext", "serial_out",
                          "serial_in", "serial_in_san", "iperiod", "dos2", "MSXModel"}));
    QVERIFY2(dialogtest::cutCaptions(&f).isEmpty(), qPrintable(dialogtest::cutCaptions(&f).join(u", ")));
    QVERIFY2(dialogtest::foreignFonts(&f).isEmpty(), qPrintable(dialogtest::foreignFonts(&f).join(u", ")));
}

void SystemDialogTest::cpuspeedMovedByTheUser()
{
    SystemDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));

    // Dragging the thumb to the right end.
    const QPoint start = handleCentre(f.speedSlider);
    // The press must hit the handle itself, since a press on the groove would not start a drag.
    QTest::mousePress(f.speedSlider, Qt::LeftButton, {}, start);
    QTest::mouseMove(f.speedSlider, QPoint(start.x() + 100, start.y()));
    QTest::mouseMove(f.speedSlider, QPoint(f.speedSlider->width() + 50, start.y()));
    // The release is 50 pixels beyond the right edge. The value is held at the maximum of 550, so
    // the expected result needs no conversion from pixels to speed.
    QTest::mouseRelease(f.speedSlider, Qt::LeftButton, {}, QPoint(f.speedSlider->width() + 50, start.y()));
    QCOMPARE(f.speedSlider->value(), 550);
    QCOMPARE(f.speedField->text(), QStringLiteral("550"));
    QCOMPARE(m_settings.cpuSpeed, QStringLiteral("550"));
    // The record keeps text and position in separate fields, and a user's move must write both.
    QCOMPARE(m_settings.cpuSpeedPosition, 550);

    // The keys move it too.
    f.speedSlider->setFocus(Qt::TabFocusReason);
    // One single step down from the 550 reached by the drag.
    QTest::keyClick(f.speedSlider, Qt::Key_Left);
    QCOMPARE(f.speedField->text(), QStringLiteral("549"));
    // Home goes to the slider's minimum, which is 25 and not 0.
    QTest::keyClick(f.speedSlider, Qt::Key_Home);
    QCOMPARE(f.speedField->text(), QStringLiteral("25"));
    QCOMPARE(m_settings.cpuSpeedPosition, 25);
}

void SystemDialogTest::Speed_valExit_data()
{
    QTest::addColumn<QString>("typed");
    // The slider value expected once the field is left. The text itself must stay as typed in
    // every row.
    QTest::addColumn<int>("position");

    QTest::newRow("30") << "30" << 30;
    // The position is limited to the slider's range of 25 to 550, while the field goes on showing
    // 1000.
    QTest::newRow("above the range") << "1000" << 550;
    // Text without a leading number puts the slider at its minimum.
    QTest::newRow("no digits") << "abc" << 25;
    // Only the number at the start counts: "300x" gives 300, and the trailing letter is ignored.
    QTest::newRow("leading number") << "300x" << 300;
    QTest::newRow("blanks and sign") << "  +200" << 200;
    // The sign is read as well: -300 lies below the range and ends at 25, not at 300.
    QTest::newRow("negative") << "-300" << 25;
    QTest::newRow("empty") << "" << 25;
}

void SystemDialogTest::Speed_valExit()
{
    QFETCH(QString, typed);
    QFETCH(int, position);

    SystemDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));
    f.speedField->setFocus(Qt::TabFocusReason);
    f.speedField->selectAll();
    // Empties the field first, so that the row's text stands alone and does not mix with the
    // designed "105".
    QTest::keyClick(f.speedField, Qt::Key_Backspace);
    QTest::keyClicks(f.speedField, typed);
    QCOMPARE(f.speedSlider->value(), 105); // nothing moves while the edit has the focus
    // Leaving the field is what carries its text over to the slider and the position in the
    // record.
    QTest::keyClick(f.speedField, Qt::Key_Tab);

    QVERIFY(f.serialOutBrowseButton->hasFocus());
    QCOMPARE(f.speedSlider->value(), position);
    QCOMPARE(m_settings.cpuSpeedPosition, position);
    // The text is not normalised on leaving: "300x" stays in the field and the record although the
    // position is 300.
    QCOMPARE(f.speedField->text(), typed);
    QCOMPARE(m_settings.cpuSpeed, typed);
}

void SystemDialogTest::programSetsAreNoMoves()
{
    SystemDialog &f = *m_form;
    // setValue() changes the slider just as a drag would, yet the text must stay at 105. The
    // dialog has to tell a user's move from a program's.
    f.speedSlider->setValue(300);
    QCOMPARE(f.speedField->text(), QStringLiteral("105"));
    QCOMPARE(m_settings.cpuSpeed, QStringLiteral("105"));

    // Text and position disagree here: leaving the field with "abc" would give position 25. That
    // 400 is shown shows the load taking both values as stored, without deriving one from the
    // other.
    m_settings.cpuSpeedPosition = 400;
    m_settings.cpuSpeed = QStringLiteral("abc");
    // A stored number is shown as it is; limits are applied when the user leaves the field, not on
    // loading.
    m_settings.interruptPeriod = QStringLiteral("100000");
    m_settings.msxModel = QStringLiteral("msx");
    m_settings.ramPages = QStringLiteral("512");
    m_settings.extraOptions = QStringLiteral("-joy 2");
    const LaunchSettings loaded = m_settings;
    f.loadFromSettings();
    QCOMPARE(f.speedSlider->value(), 400);
    QCOMPARE(f.speedField->text(), QStringLiteral("abc"));
    QCOMPARE(f.interruptPeriod->text(), QStringLiteral("100000"));
    QCOMPARE(f.modelList->currentText(), QStringLiteral("msx"));
    QCOMPARE(f.ramList->currentText(), QStringLiteral("512"));
    QCOMPARE(f.extraOptionsField->text(), QStringLiteral("-joy 2"));
    // Filling the controls must not write anything back, not even a corrected value.
    QVERIFY(m_settings == loaded);
}

void SystemDialogTest::userChangesWriteTheRecord()
{
    SystemDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));

    f.vramList->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.vramList, Qt::Key_Down); // the next item, "16"
    QCOMPARE(m_settings.vramPages, QStringLiteral("16"));
    f.modelList->setFocus(Qt::TabFocusReason);
    // The model list is editable, so its inner line edit is selected to have the typing replace
    // the old text.
    f.modelList->lineEdit()->selectAll();
    QTest::keyClicks(f.modelList, QStringLiteral("MSX2"));
    QTest::keyClick(f.modelList, Qt::Key_Return);
    QCOMPARE(m_settings.msxModel, QStringLiteral("MSX2")); // typed text is kept as typed
    // By default Return adds the typed text of an editable combo box to its list. The count must
    // stay at 3, so the dialog has to prevent that.
    QCOMPARE(f.modelList->count(), 3);
    f.extraOptionsField->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.extraOptionsField, QStringLiteral("-x 1"));
    QCOMPARE(m_settings.extraOptions, QStringLiteral("-x 1"));

    // Disabled by design until a variant enables it, and a disabled widget takes no focus.
    f.interruptPeriod->setEnabled(true);
    f.interruptPeriod->setFocus(Qt::TabFocusReason);
    f.interruptPeriod->selectAll();
    QTest::keyClicks(f.interruptPeriod, QStringLiteral("50"));
    // The record holds the raw 50 while typing goes on; leaving the field raises it to 1000.
    QCOMPARE(m_settings.interruptPeriod, QStringLiteral("50"));
    QTest::keyClick(f.interruptPeriod, Qt::Key_Tab);
    QCOMPARE(m_settings.interruptPeriod, QStringLiteral("1000"));
}

void SystemDialogTest::serialBrowse()
{
    SystemDialog &f = *m_form;
    // Only a path is built here; no file is created under it.
    const QString chosen = m_dir->filePath(QStringLiteral("serial.dat"));

    // The first browse proposes "stdin" in the folder the program was started in.
    m_answers << chosen;
    // The answer has to be queued by now, because the request is made while the click is being
    // handled.
    dialogtest::click(f.serialInBrowseButton);
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests.at(0).kind, FileDialog::Kind::Save);
    QCOMPARE(m_requests.at(0).title, QStringLiteral("シリアルI/Oのリダイレクト元ファイル名"));
    QCOMPARE(m_requests.at(0).fileName, QStringLiteral("stdin"));
    // Compared as QDir objects, so that a different spelling of the same folder does not fail the
    // test.
    QCOMPARE(QDir(m_requests.at(0).initialFolder), QDir(m_dir->path()));
    QCOMPARE(f.serialInField->text(), chosen);
    QCOMPARE(m_settings.serialIn, chosen);

    // The other button proposes the same file; a cancel changes nothing.
    m_answers << std::nullopt;
    dialogtest::click(f.serialOutBrowseButton);
    QCOMPARE(m_requests.size(), 2);
    QCOMPARE(m_requests.at(1).title, QStringLiteral("シリアルI/Oのリダイレクト先ファイル名"));
    // The output button proposes the file last chosen for the input, not the "stdout" in its own
    // field.
    QCOMPARE(m_requests.at(1).fileName, chosen);
    QCOMPARE(f.serialOutField->text(), QStringLiteral("stdout"));
    QCOMPARE(f.serialInField->text(), chosen);

    m_answers << std::nullopt;
    dialogtest::click(f.serialInBrowseButton);
    // The cancelled request in between has not disturbed the remembered file.
    QCOMPARE(m_requests.at(2).fileName, chosen);
    QCOMPARE(f.serialInField->text(), chosen);
    QCOMPARE(m_settings.serialOut, QStringLiteral("stdout"));

    const QString output = m_dir->filePath(QStringLiteral("out.log"));
    m_answers << output;
    dialogtest::click(f.serialOutBrowseButton);
    QCOMPARE(m_settings.serialOut, output);
    // Choosing an output file leaves the input setting alone, although both buttons share the
    // proposed name.
    QCOMPARE(m_settings.serialIn, chosen);
}

// The openMSX settings: enabled by openMSX's switch only, written into the record as typed, shown
// from it without writing it.
void SystemDialogTest::openMsxSettings()
{
    SystemDialog &f = *m_form;
    // Applied before the window is shown; the checks below read the enabled states that follow
    // from the variant alone.
    f.applyVariant(Variant::OpenMsx);
    QVERIFY(f.openmsxMachine->isEnabled());
    QVERIFY(f.openmsxDiskExtensionLabel->isEnabled());
    QVERIFY(f.speedSlider->isEnabled());
    QVERIFY(!f.vramList->isEnabled());
    QVERIFY(!f.interruptPeriod->isEnabled());
    QVERIFY(!f.dos2Check->isEnabled());
    QVERIFY(!f.serialInBrowseButton->isEnabled());
    QVERIFY(dialogtest::showActive(&f));

    f.openmsxMachine->setFocus(Qt::TabFocusReason);
    // The machine text is empty at first, so Down picks the first named machine.
    QTest::keyClick(f.openmsxMachine, Qt::Key_Down);
    QCOMPARE(m_settings.openmsxMachine, QStringLiteral("C-BIOS_MSX1"));
    f.openmsxMachine->lineEdit()->selectAll();
    QTest::keyClicks(f.openmsxMachine, QStringLiteral("Sony_HB-F1XD"));
    // The field still has the focus and no Return was sent, so the typing alone has written the
    // name.
    QCOMPARE(m_settings.openmsxMachine, QStringLiteral("Sony_HB-F1XD"));
    f.openmsxDiskExtension->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.openmsxDiskExtension, QStringLiteral("Panasonic_FS-FD1A"));
    QCOMPARE(m_settings.openmsxDiskExtension, QStringLiteral("Panasonic_FS-FD1A"));

    // Changed behind the dialog's back: its fields still show the typed names until the load
    // below.
    m_settings.openmsxMachine = QStringLiteral("C-BIOS_MSX2+_JP");
    m_settings.openmsxDiskExtension.clear();
    const LaunchSettings loaded = m_settings;
    f.loadFromSettings();
    QCOMPARE(f.openmsxMachine->currentText(), QStringLiteral("C-BIOS_MSX2+_JP"));
    QCOMPARE(f.openmsxDiskExtension->currentText(), QString());
    QVERIFY(m_settings == loaded);

    // Back to an fMSX emulator: disabled again, the values kept.
    f.applyVariant(Variant::AT);
    QVERIFY(!f.openmsxMachine->isEnabled());
    QVERIFY(!f.openmsxDiskExtension->isEnabled());
    QVERIFY(f.interruptPeriod->isEnabled());
    // Disabling clears nothing, so a user who switches variants back and forth keeps the machine
    // name.
    QCOMPARE(f.openmsxMachine->currentText(), QStringLiteral("C-BIOS_MSX2+_JP"));
}

QTEST_MAIN(SystemDialogTest)
#include "tst_system.moc"
