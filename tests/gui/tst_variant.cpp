#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "config/ConfigFile.h"
#include "core/VariantTable.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "platform/MessageBox.h"
#include "support_gui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString designedPainter = QStringLiteral("PAINTER.ROMを読み込む。");
const QString designedScc = QStringLiteral("SCCをエミュレートする。");

QString captionOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return QString();
}

} // namespace

class VariantSwitchTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpRunsNoSwitch();
    void focusEntryRunsTheSwitch();
    void returningToTheWindowIsNoEntry();
    void menuBarKeysAreNoEntry();
    void loadingRunsTheSwitchFirst_data();
    void loadingRunsTheSwitchFirst();
    void activationWithoutDos();
    void openMsxButton();
    void activationWithOpenMsxOnly();
    void missingFileEndsTheProgram();
    void saveSetsTheCaptionFirst();

private:
    /// Creates the windows in the temporary directory holding the named emulator files.
    void start(const QStringList &programs = guitest::emulatorPrograms());
    void showMainWindow();
    QWidget *control(const char *form, const char *name) const;
    /// Every control of the table shows the state of `variant`; the designed captions of `painter`
    /// and `Scc` and the designed `diskdrive` are allowed where `designed` is set.
    void verifyState(Variant variant, bool designed = false) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    std::unique_ptr<AppWindows> m_windows;
    QList<platform::MessageBox::Shown> m_boxes;
};

void VariantSwitchTest::init()
{
    m_previousDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
    m_boxes.clear();
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown &shown) {
        m_boxes << shown;
        return shown.buttons.first();
    });
}

void VariantSwitchTest::cleanup()
{
    m_windows.reset();
    platform::MessageBox::setHandler({});
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void VariantSwitchTest::start(const QStringList &programs)
{
    for (const QString &p : programs)
        guitest::writeFile(p);
    m_windows = createWindows();
    QVERIFY(m_windows->mainWindow);
}

void VariantSwitchTest::showMainWindow()
{
    m_windows->mainWindow->show();
    m_windows->mainWindow->activateWindow();
    QVERIFY(guitest::waitForFocus(m_windows->mainWindow));
}

QWidget *VariantSwitchTest::control(const char *form, const char *name) const
{
    const AppWindows &w = *m_windows;
    for (QWidget *dialog :
         std::initializer_list<QWidget *>{w.mediaDialog, w.viewDialog, w.otherDialog, w.soundDialog, w.systemDialog}) {
        if (dialog->objectName() == QLatin1String(form))
            return dialog->findChild<QWidget *>(QLatin1String(name));
    }
    return nullptr;
}

void VariantSwitchTest::verifyState(Variant variant, bool designed) const
{
    const bool at = variant == Variant::AT;
    const bool openMsx = variant == Variant::OpenMsx;
    for (const variants::Row &row : variants::rows()) {
        const QWidget *w = control(row.form, row.control);
        const QByteArray where = QByteArray(row.form) + "." + row.control;
        QVERIFY2(w, (where + " does not exist").constData());
        if (openMsx) {
            if (row.dosCaption)
                QVERIFY2(captionOf(w) == QString::fromUtf8(row.dosCaption),
                         (where + " shows " + captionOf(w).toUtf8()).constData());
            // A control of openMSX's rules follows the rule for the record; the others the table. A
            // disabled one says why.
            bool enabled = row.openMsxEnabled;
            for (const openmsx::ControlRule &rule : openmsx::rulesFor(m_windows->mainWindow->settings())) {
                if (where == QByteArray(rule.form) + "." + rule.control)
                    enabled = rule.enabled;
            }
            QVERIFY2(w->isEnabled() == enabled, (where + (enabled ? " disabled" : " enabled")).constData());
            if (!enabled && (row.openMsxReason || row.openMsxEnabled))
                QVERIFY2(!w->toolTip().isEmpty(), (where + " has no tooltip").constData());
            continue;
        }
        if (row.dosCaption) {
            QString expected = QString::fromUtf8(at ? row.atCaption : row.dosCaption);
            if (designed && where == "Form4.painter")
                expected = designedPainter;
            if (designed && where == "Form5.Scc")
                expected = designedScc;
            QVERIFY2(captionOf(w) == expected, (where + " shows " + captionOf(w).toUtf8()).constData());
        } else {
            bool expected = at ? row.atEnabled : row.dosEnabled;
            if (designed && where == "Form2.diskdrive")
                expected = true;
            QVERIFY2(w->isEnabled() == expected, (where + (expected ? " disabled" : " enabled")).constData());
        }
    }
}

// With both emulators present no switch runs: the dialogs keep their designed state, also once the
// main window is shown and active.
void VariantSwitchTest::startUpRunsNoSwitch()
{
    start();
    showMainWindow();
    QVERIFY(m_windows->mainWindow->fmsxDosButton->isChecked());
    verifyState(Variant::Dos, true);
    QCOMPARE(m_windows->mainWindow->settings().painterRom, false);
    QVERIFY(m_windows->mediaDialog->findChild<QWidget *>(QStringLiteral("DiskA"))->isEnabled());
}

void VariantSwitchTest::focusEntryRunsTheSwitch()
{
    start();
    showMainWindow();
    MainWindow *form1 = m_windows->mainWindow;
    LaunchSettings &settings = form1->settings();
    QCheckBox *painter = m_windows->otherDialog->painterCheck;
    QSignalSpy painterToggled(painter, &QAbstractButton::toggled);

    QTest::mouseClick(form1->fmsxAtButton, Qt::LeftButton);
    QTRY_VERIFY(form1->fmsxAtButton->hasFocus());
    QCOMPARE(settings.variant, Variant::AT);
    verifyState(Variant::AT);
    QCOMPARE(settings.painterRom, true);
    QVERIFY(painter->isChecked());

    QTest::mouseClick(form1->fmsxDosButton, Qt::LeftButton);
    QTRY_VERIFY(form1->fmsxDosButton->hasFocus());
    QCOMPARE(settings.variant, Variant::Dos);
    verifyState(Variant::Dos);
    QCOMPARE(settings.painterRom, false);
    QVERIFY(!painter->isChecked());
    QCOMPARE(painterToggled.count(), 0); // the program's sets of `painter` run no handler

    // The user turns painter on; tabbing onto the already selected Dos button again turns it off.
    painter->click();
    QVERIFY(settings.painterRom);
    form1->configList->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form1->configList->hasFocus());
    QVERIFY(settings.painterRom);
    form1->fmsxDosButton->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form1->fmsxDosButton->hasFocus());
    QCOMPARE(settings.painterRom, false);
    QVERIFY(!painter->isChecked());
    QVERIFY(form1->fmsxDosButton->isChecked());
}

// Coming back to the main window, whose focus is still on Dos, is no entry of the button.
void VariantSwitchTest::returningToTheWindowIsNoEntry()
{
    start();
    showMainWindow();
    MainWindow *form1 = m_windows->mainWindow;
    LaunchSettings &settings = form1->settings();
    form1->fmsxDosButton->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form1->fmsxDosButton->hasFocus());
    m_windows->otherDialog->painterCheck->click();
    QVERIFY(settings.painterRom);

    form1->openAboutBox();
    QVERIFY(guitest::waitForFocus(m_windows->aboutBox));
    form1->activateWindow();
    QVERIFY(guitest::waitForFocus(form1));
    QVERIFY(form1->fmsxDosButton->hasFocus());
    QVERIFY(settings.painterRom);
}

// Alt puts the menu bar into its keyboard mode and Esc leaves it: the focus goes to the menu bar and
// back to Dos, which has not been moved onto by the user.
void VariantSwitchTest::menuBarKeysAreNoEntry()
{
    start();
    showMainWindow();
    MainWindow *form1 = m_windows->mainWindow;
    LaunchSettings &settings = form1->settings();
    form1->fmsxDosButton->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form1->fmsxDosButton->hasFocus());
    m_windows->otherDialog->painterCheck->click();
    QVERIFY(settings.painterRom);

    QTest::keyClick(form1->fmsxDosButton, Qt::Key_Alt);
    if (!form1->mainMenu->hasFocus())
        QSKIP("the style gives the Alt key no menu bar navigation");
    QTest::keyClick(form1->mainMenu, Qt::Key_Escape);
    QTRY_VERIFY(form1->fmsxDosButton->hasFocus());
    QVERIFY(settings.painterRom);
    QVERIFY(m_windows->otherDialog->painterCheck->isChecked());
}

void VariantSwitchTest::loadingRunsTheSwitchFirst_data()
{
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<QByteArray>("painterLine");
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<bool>("painter");

    QTest::newRow("AT, painter False") << QByteArray("AT") << QByteArray("False") << Variant::AT << false;
    QTest::newRow("AT, painter True") << QByteArray("AT") << QByteArray("True") << Variant::AT << true;
    QTest::newRow("at, painter True") << QByteArray("at") << QByteArray("True") << Variant::Dos << true;
    QTest::newRow("empty, painter False") << QByteArray() << QByteArray("False") << Variant::Dos << false;
}

// Loading selects the variant of line 1 and runs its switch before the later lines, so the file's
// `painter` wins; then every dialog shows the loaded values.
void VariantSwitchTest::loadingRunsTheSwitchFirst()
{
    QFETCH(QByteArray, line1);
    QFETCH(QByteArray, painterLine);
    QFETCH(Variant, variant);
    QFETCH(bool, painter);

    LaunchSettings saved;
    saved.vgaMode = true;
    saved.cpuSpeed = QStringLiteral("abc");
    QList<QByteArray> lines = config::writeConfig(saved).split('\n');
    lines[0] = line1 + '\r';
    lines[26] = painterLine + '\r';
    guitest::writeFile(QStringLiteral("cfgs/テスト"), lines.join('\n'));
    start();
    MainWindow *form1 = m_windows->mainWindow;
    // Start from the other variant, so the load has to change it.
    form1->selectVariant(variant == Variant::AT ? Variant::Dos : Variant::AT);

    QCOMPARE(form1->configList->count(), 1);
    form1->configList->setCurrentRow(0);
    form1->loadConfiguration();

    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(form1->windowTitle(), QStringLiteral("テスト"));
    QCOMPARE(form1->selectedVariant(), variant);
    QCOMPARE(form1->settings().variant, variant);
    QCOMPARE(form1->fmsxAtButton->isChecked(), variant == Variant::AT);
    verifyState(variant);
    QCOMPARE(form1->settings().painterRom, painter);
    QCOMPARE(m_windows->otherDialog->painterCheck->isChecked(), painter);
    QVERIFY(m_windows->viewDialog->vgaCheck->isChecked());
    QCOMPARE(m_windows->systemDialog->speedField->text(), QStringLiteral("abc"));
}

// Without FMSX-DOS.EXE every activation of the main window switches to fMSX-AT, whatever is selected.
void VariantSwitchTest::activationWithoutDos()
{
    guitest::writeFile(QStringLiteral("cfgs/dos"), config::writeConfig(LaunchSettings{}));
    start({"FMSXAT.EXE", "GO32.EXE"});
    MainWindow *form1 = m_windows->mainWindow;
    LaunchSettings &settings = form1->settings();
    QVERIFY(!form1->fmsxDosButton->isEnabled());
    QVERIFY(form1->fmsxAtButton->isChecked());
    QCOMPARE(settings.painterRom, false); // not before the window is shown

    showMainWindow();
    verifyState(Variant::AT);
    QVERIFY(settings.painterRom);

    // Turning painter off in the other dialog lasts until the main window is active again.
    form1->openOtherDialog();
    QVERIFY(!form1->isEnabled());
    QVERIFY(guitest::waitForFocus(m_windows->otherDialog));
    m_windows->otherDialog->painterCheck->click();
    QVERIFY(!settings.painterRom);
    m_windows->otherDialog->close();
    QVERIFY(form1->isEnabled());
    form1->activateWindow();
    QVERIFY(guitest::waitForFocus(form1));
    QVERIFY(settings.painterRom);
    QVERIFY(m_windows->otherDialog->painterCheck->isChecked());

    // A configuration of fMSX-DOS selects the disabled Dos button and runs switchToFmsxDos; the next
    // activation runs switchToFmsxAt while Dos stays selected.
    form1->configList->setCurrentRow(0);
    form1->loadConfiguration();
    QVERIFY(form1->fmsxDosButton->isChecked());
    verifyState(Variant::Dos);
    m_windows->otherDialog->show();
    m_windows->otherDialog->activateWindow();
    QVERIFY(guitest::waitForFocus(m_windows->otherDialog));
    form1->activateWindow();
    QVERIFY(guitest::waitForFocus(form1));
    verifyState(Variant::AT);
    QVERIFY(form1->fmsxDosButton->isChecked());
}

// The openMSX button runs openMSX's switch; the controls it disables come back with fMSX-DOS's switch.
// A sound device chosen while openMSX is selected enables none of the fMSX sound shaping.
void VariantSwitchTest::openMsxButton()
{
    qputenv("PINORUN_OPENMSX", "/bin/true");
    start();
    qunsetenv("PINORUN_OPENMSX");
    showMainWindow();
    MainWindow *form1 = m_windows->mainWindow;
    LaunchSettings &settings = form1->settings();
    QVERIFY(form1->openMsxButton->isEnabled());
    QVERIFY(!form1->openMsxButton->isChecked());

    QTest::mouseClick(form1->fmsxAtButton, Qt::LeftButton);
    QTRY_VERIFY(form1->fmsxAtButton->hasFocus());
    QTest::mouseClick(form1->openMsxButton, Qt::LeftButton);
    QTRY_VERIFY(form1->openMsxButton->hasFocus());
    QCOMPARE(settings.variant, Variant::OpenMsx);
    QCOMPARE(form1->selectedVariant(), Variant::OpenMsx);
    verifyState(Variant::OpenMsx);
    QCOMPARE(settings.painterRom, false);

    form1->openSoundDialog();
    QVERIFY(guitest::waitForFocus(m_windows->soundDialog));
    // openMSX has no choice of sound device: only "no sound" and "auto" stay.
    auto *soundBlaster = m_windows->soundDialog->findChild<QRadioButton *>(QStringLiteral("SB"));
    QVERIFY(!soundBlaster->isEnabled());
    QVERIFY(!soundBlaster->toolTip().isEmpty());
    auto *noSound = m_windows->soundDialog->findChild<QRadioButton *>(QStringLiteral("NoSound"));
    QTest::mouseClick(noSound, Qt::LeftButton);
    QTRY_VERIFY(noSound->hasFocus());
    QCOMPARE(settings.soundDevice, SoundDevice::None);
    QVERIFY(!m_windows->soundDialog->findChild<QWidget *>(QStringLiteral("Onsitu"))->isEnabled());
    m_windows->soundDialog->close();
    form1->activateWindow();
    QVERIFY(guitest::waitForFocus(form1));

    QTest::mouseClick(form1->fmsxDosButton, Qt::LeftButton);
    QTRY_VERIFY(form1->fmsxDosButton->hasFocus());
    QCOMPARE(settings.variant, Variant::Dos);
    verifyState(Variant::Dos);
}

// With openMSX alone its button is checked, and each activation runs its switch, as fMSX-AT's runs
// when only fMSX-AT is there.
void VariantSwitchTest::activationWithOpenMsxOnly()
{
    qputenv("PINORUN_OPENMSX", "/bin/true");
    start({});
    qunsetenv("PINORUN_OPENMSX");
    MainWindow *form1 = m_windows->mainWindow;
    QVERIFY(!form1->endRequested());
    QVERIFY(form1->openMsxButton->isChecked());
    showMainWindow();
    verifyState(Variant::OpenMsx);
}

void VariantSwitchTest::missingFileEndsTheProgram()
{
    start();
    showMainWindow();
    MainWindow *form1 = m_windows->mainWindow;
    form1->addConfigName(QStringLiteral("消えた"));
    form1->settings().diskA = QStringLiteral("a.dsk");
    const LaunchSettings before = form1->settings();

    // No selection: nothing happens, not even the caption.
    form1->loadConfiguration();
    QCOMPARE(form1->windowTitle(), QStringLiteral("Pinorun"));
    QVERIFY(m_boxes.isEmpty());

    form1->configList->setCurrentRow(0);
    form1->loadConfiguration();
    QCOMPARE(form1->windowTitle(), QStringLiteral("消えた"));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("ファイルがありません。"));
    QCOMPARE(m_boxes.first().icon, platform::MessageBox::Icon::Question);
    QCOMPARE(m_boxes.first().buttons, QList<platform::MessageBox::Button>{platform::MessageBox::Button::Yes});
    QVERIFY(form1->settings() == before);
    QVERIFY(!form1->isVisible());
    QVERIFY(form1->endRequested());
    verifyState(Variant::Dos, true); // no switch ran
}

void VariantSwitchTest::saveSetsTheCaptionFirst()
{
    start();
    MainWindow *form1 = m_windows->mainWindow;
    form1->settings().extraOptions = QStringLiteral("-拡張");
    form1->saveConfiguration(QStringLiteral("保存"));
    QCOMPARE(form1->windowTitle(), QStringLiteral("保存"));
    QFile file(QStringLiteral("cfgs/保存"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), config::writeConfig(form1->settings()));

    // A name the file system refuses still becomes the caption; the failure is reported.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!form1->saveConfiguration(QStringLiteral("../外")));
    QCOMPARE(form1->windowTitle(), QStringLiteral("../外"));
    QVERIFY(!QFile::exists(QStringLiteral("外")));
    QCOMPARE(m_boxes.size(), 1);
}

QTEST_MAIN(VariantSwitchTest)
#include "tst_variant.moc"
