/*
 * Drives the main window and its settings dialogs with simulated keys and clicks, and checks what
 * ends up in the shared LaunchSettings. Before each test function or data row, init builds a
 * throwaway emulators' folder, makes it the current directory and creates the windows there;
 * cleanup undoes this in reverse. The data-driven test opens a dialog through its menu action,
 * edits one control and follows the value through closing and reopening. The other two tests
 * switch between fMSX-AT and fMSX-DOS and check which control states follow the switch and which
 * values survive it.
 */
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "dialogs/IntField.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "support_gui.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

/// Captioned controls whose caption the font draws wider than the control.
QStringList cutCaptions(const QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<const QLabel *>(w) || qobject_cast<const QCheckBox *>(w) ||
            qobject_cast<const QRadioButton *>(w)) {
            // The size hint is the width the style wants for the whole caption, so a hint of 90 in
            // an 80 pixel control counts as cut, while an equal width passes.
            if (w->sizeHint().width() > w->width())
                cut << w->objectName();
        }
    }
    return cut;
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closingEnablesTheMainWindow_data();
    void closingEnablesTheMainWindow();
    void switchOverridesTheSoundModeRule();
    void valuesStayUnderEitherVariant();

private:
    QWidget *dialogOf(const QString &name) const;

    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppWindows> m_windows;
};

void DialogsTest::init()
{
    m_startDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Must come before the lines below: cfgs and the program files are created by relative name
    // and land in whatever directory is current.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
    for (const QString &program : guitest::emulatorPrograms()) {
        guitest::writeFile(program);
        // A check that fails inside a helper only returns from that helper, so init has to look at
        // the test state itself to stop.
        if (QTest::currentTestFailed())
            return;
    }
    m_windows = createWindows();
    QVERIFY(m_windows->mainWindow);
    m_windows->mainWindow->show();
    m_windows->mainWindow->activateWindow();
    QVERIFY(guitest::waitForFocus(m_windows->mainWindow));
}

void DialogsTest::cleanup()
{
    // The windows go while their folder still exists, and the process leaves the folder before
    // m_dir deletes it.
    m_windows.reset();
    QVERIFY(QDir::setCurrent(m_startDir));
    m_dir.reset();
}

QWidget *DialogsTest::dialogOf(const QString &name) const
{
    const AppWindows &w = *m_windows;
    for (QWidget *dialog :
         std::initializer_list<QWidget *>{w.viewDialog, w.otherDialog, w.soundDialog, w.systemDialog}) {
        if (dialog->objectName() == name)
            return dialog;
    }
    // No dialog carries that object name; the caller has to check for null.
    return nullptr;
}

void DialogsTest::closingEnablesTheMainWindow_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("control"); // a check box is clicked, an edit or integer field typed into

    QTest::newRow("sound") << "N2"
                           << "Form5"
                           << "korasu";
    QTest::newRow("system") << "N3"
                            << "Form6"
                            << "ext";
    QTest::newRow("view") << "N4"
                          << "Form3"
                          << "vga";
    QTest::newRow("other") << "N5"
                           << "Form4"
                           << "swap";
}

void DialogsTest::closingEnablesTheMainWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    QFETCH(QString, control);

    MainWindow *form1 = m_windows->mainWindow;
    auto *action = form1->findChild<QAction *>(item);
    QVERIFY(action);
    action->trigger();
    QWidget *shown = dialogOf(dialog);
    QVERIFY(shown);
    QVERIFY(!form1->isEnabled());
    QVERIFY(shown->isVisible());
    QVERIFY(guitest::waitForFocus(shown));

    QWidget *target = shown->findChild<QWidget *>(control);
    QVERIFY(target);
    // Taken by value, so the edit below cannot change it along with the live settings.
    const LaunchSettings before = form1->settings();
    // With the Tab reason a line edit selects its whole text, so the typed digits replace the old
    // value instead of being added to it.
    target->setFocus(Qt::TabFocusReason);
    if (auto *box = qobject_cast<QCheckBox *>(target))
        QTest::keyClick(box, Qt::Key_Space);
    else
        QTest::keyClicks(target, QStringLiteral("420")); // out of korasu's range
    // Read while the dialog is still open: the edit has to reach the settings at once, not on
    // closing.
    const LaunchSettings changed = form1->settings();
    QVERIFY(!(changed == before));

    // Closed with the focus still in the control: no rule runs, the value stays as entered.
    shown->close();
    QVERIFY(!shown->isVisible());
    QVERIFY(form1->isEnabled());
    QVERIFY(form1->settings() == changed);

    // Opening again loads the controls from the settings, and that must not write a corrected
    // value back.
    action->trigger();
    QVERIFY(shown->isVisible());
    QVERIFY(form1->settings() == changed);
    shown->close();
    QVERIFY(form1->isEnabled());
}

void DialogsTest::switchOverridesTheSoundModeRule()
{
    MainWindow *form1 = m_windows->mainWindow;
    SoundDialog *sound = m_windows->soundDialog;
    form1->soundMenuItem->trigger();
    QVERIFY(guitest::waitForFocus(sound));
    // Clicks near the left edge at half height, where the radio button's indicator is, rather than
    // in the middle of a possibly wide control.
    QTest::mouseClick(sound->noSoundButton, Qt::LeftButton, {}, QPoint(6, sound->noSoundButton->height() / 2));
    QVERIFY(!sound->soundQuality->isEnabled());
    QVERIFY(!sound->channelsLabel->isEnabled());
    sound->close();

    // Choosing no sound has disabled the controls. After going to AT and back to DOS all ten
    // listed below are enabled, although the device is still None.
    form1->switchToFmsxAt();
    form1->switchToFmsxDos();
    for (QWidget *w : std::initializer_list<QWidget *>{
             sound->soundQualityLabel, sound->soundQuality, sound->reverbLabel, sound->reverb, sound->chorusLabel,
             sound->chorus, sound->stereoLabel, sound->stereo, sound->channelsLabel, sound->channelPriority})
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(sound->noSoundButton->isChecked());
    QCOMPARE(form1->settings().soundDevice, SoundDevice::None);
}

void DialogsTest::valuesStayUnderEitherVariant()
{
    MainWindow *form1 = m_windows->mainWindow;
    OtherDialog *other = m_windows->otherDialog;
    ViewDialog *view = m_windows->viewDialog;
    SystemDialog *sys = m_windows->systemDialog;
    // A reference to the window's own settings: the assignments below change the live values, but
    // the controls show them only after each loadFromSettings.
    LaunchSettings &settings = form1->settings();
    settings.debugWeight4 = true;
    settings.joystickPort = JoystickPort::Port2;
    settings.refreshDelay = QStringLiteral("12");
    settings.cpuSpeed = QStringLiteral("300");
    settings.cpuSpeedPosition = 300;
    other->loadFromSettings();
    view->loadFromSettings();
    sys->loadFromSettings();

    form1->switchToFmsxAt();
    QVERIFY(other->diskMessagesCheck->isChecked());
    QCOMPARE(other->diskMessagesCheck->text(), QStringLiteral("画面書換"));
    QVERIFY(other->port2Button->isChecked());
    // The AT variant disables the button without unchecking it, so the stored port is still
    // visible.
    QVERIFY(!other->port2Button->isEnabled());
    QCOMPARE(view->refreshDelay->text(), QStringLiteral("12"));
    QCOMPARE(sys->speedField->text(), QStringLiteral("300"));
    QVERIFY(sys->interruptPeriod->isEnabled());

    // The fMSX-AT captions fit once the dialogs are shown.
    for (QWidget *dialog : std::initializer_list<QWidget *>{other, view, m_windows->soundDialog, sys}) {
        dialog->show();
        QVERIFY2(cutCaptions(dialog).isEmpty(), qPrintable(cutCaptions(dialog).join(u", ")));
        dialog->close();
    }

    // Going back swaps the caption and enables the button again; the flag and the port set at the
    // start must have come through both switches.
    form1->switchToFmsxDos();
    QVERIFY(other->diskMessagesCheck->isChecked());
    QCOMPARE(other->diskMessagesCheck->text(), QStringLiteral("ディスク関係"));
    QVERIFY(other->port2Button->isEnabled());
    QVERIFY(settings.debugWeight4);
    QCOMPARE(settings.joystickPort, JoystickPort::Port2);
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
