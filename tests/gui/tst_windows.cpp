#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "config/ConfigFile.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SaveAsDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "platform/MessageBox.h"
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using platform::MessageBox::Button;
using platform::MessageBox::Icon;
using platform::MessageBox::Shown;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Line `number` (from 1) of a configuration file.
QByteArray lineOf(const QByteArray &bytes, int number)
{
    return bytes.split('\n').value(number - 1).trimmed();
}

} // namespace

// The windows as a user meets them: which activations switch the dialogs, closing disabled windows,
// the titles, dialogs above the main window, saving that fails, the save-as dialog's focus and the
// list's selection afterwards.
class WindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_previousDir = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
        m_boxes.clear();
        platform::MessageBox::setHandler([this](const Shown &shown) {
            m_boxes << shown;
            return shown.buttons.first();
        });
    }

    void cleanup()
    {
        m_windows.reset();
        platform::MessageBox::setHandler({});
        QDir::setCurrent(m_previousDir);
        m_dir.reset();
    }

    // The main window activated while it is disabled (a dialog open, an emulator running) is no reason
    // to switch to fMSX-AT: fMSX-DOS is there. Two launches write the same FMSX.CFG.
    void activationWhileDisabledKeepsTheVariant()
    {
        startWithStandin();
        guitest::writeFile(QStringLiteral("standin.ctl"), "wait 800\n");
        showMainWindow();
        MainWindow *form1 = m_windows->mainWindow;

        // With 音 open the user clicks the main window's title bar.
        form1->openSoundDialog();
        QVERIFY(guitest::waitForFocus(m_windows->soundDialog));
        form1->activateWindow();
        QVERIFY(guitest::waitForFocus(form1));
        QVERIFY(!form1->isEnabled());
        m_windows->soundDialog->close();
        QVERIFY(form1->isEnabled());

        OtherDialog *other = m_windows->otherDialog;
        QCOMPARE(other->startupMessagesCheck->text(), QStringLiteral("スタート時のメッセージ"));
        QVERIFY(!other->painterCheck->isChecked());
        QVERIFY(other->textFontButton->isEnabledTo(other));
        QVERIFY(!form1->settings().painterRom);

        // While the emulator runs another window of the program is active, then the main window again.
        const auto launch = [this, form1] {
            QTimer::singleShot(100, this, [this] {
                m_windows->aboutBox->show();
                m_windows->aboutBox->activateWindow();
            });
            QTimer::singleShot(300, this, [form1] { form1->activateWindow(); });
            form1->launchButtonClicked();
            return readFile(QStringLiteral("FMSX.CFG"));
        };
        const QByteArray first = launch();
        const QByteArray second = launch();
        QVERIFY(!first.isEmpty());
        QCOMPARE(second, first);
        QVERIFY(!first.contains("-painter 1"));
        QCOMPARE(other->startupMessagesCheck->text(), QStringLiteral("スタート時のメッセージ"));
        QVERIFY(!other->painterCheck->isChecked());
    }

    // Without FMSX-DOS.EXE the switch to fMSX-AT runs when the main window becomes active inside the
    // program, not when the user comes back to the program from another one.
    void returnFromAnotherProgramRunsNoSwitch()
    {
        LaunchSettings at;
        at.variant = Variant::AT;
        at.painterRom = false;
        guitest::writeFile(QStringLiteral("cfgs/at"), config::writeConfig(at));
        start({QStringLiteral("FMSXAT.EXE"), QStringLiteral("GO32.EXE")});
        showMainWindow();
        MainWindow *form1 = m_windows->mainWindow;
        QVERIFY(form1->settings().painterRom); // the first activation switched

        form1->configList->setCurrentRow(0);
        form1->loadConfiguration();
        QVERIFY(form1->saveConfiguration(QStringLiteral("without switch")));

        // Another program takes the activation, then the user comes back to the main window.
        QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
        QCoreApplication::sendEvent(qApp, &inactive);
        QApplication::setActiveWindow(nullptr);
        QApplicationStateChangeEvent active(Qt::ApplicationActive);
        QCoreApplication::sendEvent(qApp, &active);
        QApplication::setActiveWindow(form1);
        QTRY_VERIFY(form1->isActiveWindow());
        QVERIFY(form1->saveConfiguration(QStringLiteral("after switch")));

        const QByteArray saved = readFile(QStringLiteral("cfgs/after switch"));
        QCOMPARE(lineOf(saved, 27), QByteArray("False"));
        QCOMPARE(saved, readFile(QStringLiteral("cfgs/without switch")));
        QVERIFY(m_boxes.isEmpty());
    }

    // A disabled window ignores a request to close (its close box, Alt+F4).
    void disabledWindowIgnoresClose()
    {
        start();
        showMainWindow();
        MainWindow *form1 = m_windows->mainWindow;
        form1->openOtherDialog();
        QVERIFY(guitest::waitForFocus(m_windows->otherDialog));
        form1->windowHandle()->close();
        QVERIFY(form1->isVisible());
        QVERIFY(!form1->endRequested());
        m_windows->otherDialog->close();
        QVERIFY(form1->isEnabled());

        // The media dialog while its member chooser is open.
        form1->openMediaDialog();
        MediaDialog *media = m_windows->mediaDialog;
        QVERIFY(guitest::waitForFocus(media));
        media->setEnabled(false);
        m_windows->memberChooser->show();
        QVERIFY(guitest::waitForFocus(m_windows->memberChooser));
        media->windowHandle()->close();
        QVERIFY(media->isVisible());
        QVERIFY(!form1->isEnabled());
        m_windows->memberChooser->close();
        QVERIFY(media->isEnabled());
        media->windowHandle()->close();
        QVERIFY(!media->isVisible());
        QVERIFY(form1->isEnabled());
    }

    // The platform appends the application's display name to every title when one is set; none is,
    // so the titles stay exactly as given.
    void titlesAreExact()
    {
        initApplication(*qApp);
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Pinorun"));
        QCoreApplication::setApplicationName(QStringLiteral("other"));
        const QString display = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(QStringLiteral("Pinorun"));
        QCOMPARE(display, QStringLiteral("other"));
    }

    // Every dialog stays above the main window without being its child, and opens centred.
    void dialogsStayAboveTheMainWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *name : {"Form2", "Form3", "Form4", "Form5", "Form6", "form7", "AboutBox"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void dialogsStayAboveTheMainWindow()
    {
        QFETCH(QString, dialog);
        start();
        showMainWindow();
        MainWindow *form1 = m_windows->mainWindow;
        const QHash<QString, std::function<void()>> open{
            {"Form2", [form1] { form1->openMediaDialog(); }},  {"Form5", [form1] { form1->openSoundDialog(); }},
            {"Form6", [form1] { form1->openSystemDialog(); }}, {"Form3", [form1] { form1->openViewDialog(); }},
            {"Form4", [form1] { form1->openOtherDialog(); }},  {"form7", [form1] { form1->saveAsButtonClicked(); }},
            {"AboutBox", [form1] { form1->openAboutBox(); }},
        };
        open.value(dialog)();
        QWidget *shown = QApplication::activeWindow();
        QTRY_VERIFY((shown = QApplication::activeWindow()) && shown->objectName() == dialog);
        QVERIFY(shown->windowHandle());
        QCOMPARE(shown->windowHandle()->transientParent(), form1->windowHandle());
        QCOMPARE(shown->parentWidget(), nullptr);
        QVERIFY(shown->isEnabled());
        const QRect area = shown->screen()->availableGeometry();
        QCOMPARE(shown->frameGeometry().center().x() / 2, area.center().x() / 2);
        QCOMPARE(shown->frameGeometry().center().y() / 2, area.center().y() / 2);
    }

    // A save that writes nothing says so, naming the configuration and the reason, and adds no name.
    void failedSaveIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("name refused") << "a/b"
                                      << ""
                                      << "この名前はファイル名に使えません。";
        QTest::newRow("no cfgs folder") << "新しい設定"
                                        << "no folder"
                                        << "設定ファイルのフォルダ「cfgs」がありません。";
        QTest::newRow("read-only file") << "固定"
                                        << "read-only"
                                        << "ファイルが読み取り専用です。";
    }

    void failedSaveIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        const QByteArray old = "old\r\n";
        if (obstacle == QLatin1String("read-only")) {
            guitest::writeFile(QStringLiteral("cfgs/") + name, old);
            QVERIFY(QFile::setPermissions(QStringLiteral("cfgs/") + name, QFileDevice::ReadOwner));
        }
        start();
        if (obstacle == QLatin1String("no folder"))
            QVERIFY(QDir(QStringLiteral("cfgs")).removeRecursively());
        showMainWindow();
        MainWindow *form1 = m_windows->mainWindow;
        SaveAsDialog *saveAs = m_windows->saveAsDialog;
        const int listed = form1->configList->count();

        form1->saveAsButtonClicked();
        QVERIFY(guitest::waitForFocus(saveAs));
        saveAs->nameField->setText(name);
        QTest::keyClick(saveAs->nameField, Qt::Key_Return);

        const QList<Shown> errors = boxesWith(Icon::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().text.contains(name) && errors.first().text.contains(reason),
                 qPrintable(errors.first().text));
        QCOMPARE(errors.first().buttons, QList<Button>{Button::Ok});
        QCOMPARE(form1->configList->count(), listed);
        // The dialog stays open with the name, to be mended.
        QVERIFY(saveAs->isVisible());
        QCOMPARE(saveAs->nameField->text(), name);
        QCOMPARE(form1->windowTitle(), name);
        if (obstacle == QLatin1String("read-only"))
            QCOMPARE(readFile(QStringLiteral("cfgs/") + name), old);

        // Overwriting the selected configuration reports its failure too.
        saveAs->cancelButtonClicked();
        if (obstacle == QLatin1String("read-only")) {
            form1->configList->setCurrentRow(0);
            form1->overwriteButtonClicked();
            QCOMPARE(boxesWith(Icon::Error).size(), 2);
            QCOMPARE(readFile(QStringLiteral("cfgs/") + name), old);
            QFile::setPermissions(QStringLiteral("cfgs/") + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // The name takes the focus whenever the save-as dialog opens, also after キャンセル; after a save the
    // list selects the saved name, so that overwriting acts on it.
    void saveAsFocusesTheNameAndSelectsTheSaved()
    {
        guitest::writeFile(QStringLiteral("cfgs/old"), config::writeConfig(LaunchSettings{}));
        start();
        showMainWindow();
        MainWindow *form1 = m_windows->mainWindow;
        SaveAsDialog *saveAs = m_windows->saveAsDialog;
        form1->configList->setCurrentRow(0);

        form1->saveAsButtonClicked();
        QVERIFY(guitest::waitForFocus(saveAs));
        QTRY_VERIFY(saveAs->nameField->hasFocus());
        saveAs->cancelButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(saveAs->cancelButton, Qt::Key_Return); // Enter presses the focused button
        QVERIFY(!saveAs->isVisible());

        form1->saveAsButtonClicked();
        QVERIFY(guitest::waitForFocus(saveAs));
        QTRY_VERIFY(saveAs->nameField->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new"));
        QCOMPARE(saveAs->nameField->text(), QStringLiteral("new"));
        QTest::keyClick(saveAs->nameField, Qt::Key_Return);
        QVERIFY(!saveAs->isVisible());
        QCOMPARE(form1->windowTitle(), QStringLiteral("new"));
        QCOMPARE(form1->configList->selectedItems().size(), 1);
        QCOMPARE(form1->configList->selectedItems().first()->text(), QStringLiteral("new"));

        // 上書き保存 now writes the new configuration and leaves the old one alone.
        const QByteArray old = readFile(QStringLiteral("cfgs/old"));
        form1->settings().extraOptions = QStringLiteral("-changed");
        form1->overwriteButtonClicked();
        QVERIFY(readFile(QStringLiteral("cfgs/new")).contains("-changed"));
        QCOMPARE(readFile(QStringLiteral("cfgs/old")), old);
        QVERIFY(m_boxes.isEmpty());
    }

private:
    void start(const QStringList &programs = guitest::emulatorPrograms())
    {
        for (const QString &p : programs)
            guitest::writeFile(p);
        m_windows = createWindows();
        QVERIFY(m_windows->mainWindow);
    }

    /// The three emulators are the stand-in, which records its start and waits as standin.ctl asks.
    void startWithStandin()
    {
        const QString standin = QDir(qEnvironmentVariable("PINORUN_BIN_DIR")).filePath(QStringLiteral("standin"));
        if (!QFileInfo(standin).isExecutable())
            QSKIP("no stand-in emulator built");
        for (const QString &p : guitest::emulatorPrograms())
            QVERIFY(QFile::copy(standin, p));
        m_windows = createWindows();
        QVERIFY(m_windows->mainWindow);
    }

    void showMainWindow()
    {
        m_windows->mainWindow->show();
        m_windows->mainWindow->activateWindow();
        QVERIFY(guitest::waitForFocus(m_windows->mainWindow));
    }

    QList<Shown> boxesWith(Icon icon) const
    {
        QList<Shown> found;
        for (const Shown &box : m_boxes) {
            if (box.icon == icon)
                found << box;
        }
        return found;
    }

    QString m_previousDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppWindows> m_windows;
    QList<Shown> m_boxes;
};

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
