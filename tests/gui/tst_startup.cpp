/*
 * Runs the program's start-up against a scratch folder and checks the resulting windows, their
 * enabled states and the texts of message boxes. Before each test or data row the folder is
 * emptied and made the current directory; the test then puts emulator files there and calls
 * createWindows(), which has to come last because its outcome depends on those files and on the
 * environment. A handler installed for message boxes records each one and answers it, so the tests
 * can look at them afterwards. The later tests drive the menu actions and follow the dialogs, the
 * help viewer, the run log and the end of the program.
 */
#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "launch/RunLog.h"
#include "platform/MessageBox.h"
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using platform::MessageBox::Button;
using platform::MessageBox::Icon;
using platform::MessageBox::Shown;

// Start-up in an emulators' folder: which emulators are usable, the error when none is, the windows.
class StartupTest : public QObject
{
    Q_OBJECT

private:
    // All three folders are created with the test object, before initTestCase() redirects TMPDIR,
    // so m_dir does not lie below m_tmp. They last for the whole run; init() empties just this
    // one.
    QTemporaryDir m_dir;
    QTemporaryDir m_tmp;
    QTemporaryDir m_openMsxDir;
    QString m_oldCwd;
    // Boxes recorded by the handler from init(), in the order they were raised; init() clears the
    // list so that counts start from zero.
    QList<Shown> m_shown;

    // Builds the name from m_dir instead of relying on the current directory.
    void touch(const QString &name) { guitest::writeFile(QDir(m_dir.path()).filePath(name)); }

    // openMSX found (the stand-in) or not (a path where nothing is).
    void setOpenMsx(bool present)
    {
        // The variable gets a value in both cases. For false it names a file that is never
        // created, so the search has a definite path that fails.
        const QString path = QDir(m_openMsxDir.path()).filePath(QLatin1String(present ? "openmsx" : "absent"));
        qputenv("PINORUN_OPENMSX", QFile::encodeName(path));
    }

private slots:
    // Runs once, before the first init(). The environment has to be in place before a test calls
    // createWindows(), as emulatorsPresent() expects tempdir() to lie below m_tmp.
    void initTestCase()
    {
        initApplication(*qApp);
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        qputenv("PINORUN_TEMP", QFile::encodeName(m_tmp.path() + QStringLiteral("/staging")));
        m_oldCwd = QDir::currentPath();
        // An executable file standing in for openMSX, which start-up only looks for.
        QFile program(QDir(m_openMsxDir.path()).filePath(QStringLiteral("openmsx")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nexit 0\n");
        // Closing writes out the buffered script. The new file has no execute permission yet, so
        // that bit is added below to the ones it already has.
        program.close();
        QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
    }

    // Runs before each test and before each data row, so a file such as GO32.EXE from one row
    // cannot enable a button in the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        // The line above removes the folder itself along with its contents, so it is made again
        // under the same path before it becomes the current directory.
        QVERIFY(QDir().mkpath(m_dir.path()));
        QDir::setCurrent(m_dir.path());
        m_shown.clear();
        // Answers at once, so no box waits for a user. The lambda captures this and is replaced in
        // cleanup().
        platform::MessageBox::setHandler([this](const Shown &box) {
            m_shown << box;
            return Button::Ok;
        });
    }

    // Runs after a failed test too. Going back to the old directory here means that the next
    // init() does not delete the folder the process is standing in.
    void cleanup()
    {
        qunsetenv("PINORUN_OPENMSX");
        platform::MessageBox::setHandler({});
        QDir::setCurrent(m_oldCwd);
    }

    // Values in a row are matched to the columns by position, so a new column needs a value at the
    // same place in every row. The rows encode these rules: fMSX-DOS needs its own file, fMSX-AT
    // needs both FMSXAT.EXE and GO32.EXE, and fMSX-DOS is the one checked when both can run.
    void emulatorsPresent_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("dosEnabled");
        QTest::addColumn<bool>("atEnabled");
        QTest::addColumn<bool>("dosChecked");
        QTest::addColumn<bool>("atChecked");
        QTest::addColumn<bool>("noEmulator");
        QTest::addColumn<bool>("openMsx"); // openMSX found; its button is then enabled
        QTest::addColumn<bool>("openMsxChecked");
        const QString dos = QStringLiteral("FMSX-DOS.EXE");
        const QString at = QStringLiteral("FMSXAT.EXE");
        const QString go32 = QStringLiteral("GO32.EXE");
        QTest::newRow("all three") << QStringList{dos, at, go32} << true << true << true << false << false << false
                                   << false;
        QTest::newRow("no FMSX-DOS") << QStringList{at, go32} << false << true << false << true << false << false
                                     << false;
        QTest::newRow("no GO32") << QStringList{dos, at} << true << false << true << false << false << false << false;
        QTest::newRow("no FMSXAT") << QStringList{dos, go32} << true << false << true << false << false << false
                                   << false;
        // FMSXAT.EXE alone enables nothing, yet the fMSX-AT button ends up checked while disabled,
        // and the error is expected. The same files with openMSX found, further down, move the
        // check to openMSX and expect no error.
        QTest::newRow("no FMSX-DOS nor GO32")
            << QStringList{at} << false << false << false << true << true << false << false;
        QTest::newRow("empty folder") << QStringList{} << false << false << false << true << true << false << false;
        // With openMSX: it is checked only when neither fMSX emulator can run.
        QTest::newRow("all with openMSX")
            << QStringList{dos, at, go32} << true << true << true << false << false << true << false;
        QTest::newRow("fMSX-AT and openMSX")
            << QStringList{at, go32} << false << true << false << true << false << true << false;
        QTest::newRow("fMSX-DOS and openMSX")
            << QStringList{dos} << true << false << true << false << false << true << false;
        QTest::newRow("FMSXAT without GO32, openMSX")
            << QStringList{at} << false << false << false << false << false << true << true;
        QTest::newRow("openMSX only") << QStringList{} << false << false << false << false << false << true << true;
    }

    // Runs once per row. The openMSX path and the files are set up before createWindows(), since
    // the button states are compared straight after it.
    void emulatorsPresent()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, dosEnabled);
        QFETCH(bool, atEnabled);
        QFETCH(bool, dosChecked);
        QFETCH(bool, atChecked);
        QFETCH(bool, noEmulator);
        QFETCH(bool, openMsx);
        QFETCH(bool, openMsxChecked);
        setOpenMsx(openMsx);
        for (const QString &f : files)
            touch(f);
        // A folder of that name is no emulator.
        if (files.isEmpty())
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("GO32.EXE")));

        auto windows = createWindows();
        MainWindow *form = windows->mainWindow;
        QCOMPARE(form->fmsxDosButton->isEnabled(), dosEnabled);
        QCOMPARE(form->fmsxAtButton->isEnabled(), atEnabled);
        QCOMPARE(form->fmsxDosButton->isChecked(), dosChecked);
        QCOMPARE(form->fmsxAtButton->isChecked(), atChecked);
        QCOMPARE(form->openMsxButton->isEnabled(), openMsx);
        QCOMPARE(form->openMsxButton->isChecked(), openMsxChecked);
        QCOMPARE(form->endRequested(), noEmulator);
        if (noEmulator) {
            // The size is compared first because a failed QCOMPARE leaves the function, so first()
            // is not reached on an empty list.
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown.first().text, QStringLiteral("エミュレーターが存在しません。"));
            QCOMPARE(m_shown.first().icon, Icon::Error);
            QCOMPARE(m_shown.first().buttons, QList<Button>{Button::Ok});
            // Start-up still completes: every window exists.
            QVERIFY(windows->memberChooser != nullptr);
        } else {
            QVERIFY(m_shown.isEmpty());
        }
        // Compared with currentPath() and not with m_dir.path(): where the temporary path goes
        // through a symbolic link, the current directory is reported with the link resolved and
        // the two strings differ.
        QCOMPARE(form->startdir(), QDir::currentPath());
        QVERIFY(form->tempdir().endsWith(QLatin1Char('/')));
        QVERIFY(form->tempdir().startsWith(m_tmp.path()));
        // The configuration folder is created when missing.
        QVERIFY(QDir(m_dir.path()).exists(QStringLiteral("cfgs")));
    }

    void windowsCreated()
    {
        touch(QStringLiteral("FMSX-DOS.EXE"));
        auto windows = createWindows();
        QCOMPARE(windows->mainWindow->windowTitle(), QStringLiteral("Pinorun"));
        // The third emulator button takes a row below the two others; the configuration frame follows it.
        MainWindow *form = windows->mainWindow;
        // The numbers belong together: the configuration frame starts at 72 and is 327 high, which
        // gives 399, the height of the central widget, and both are 298 wide. Moving a row means
        // changing them together.
        QCOMPARE(form->centralWidget()->size(), QSize(298, 399));
        QCOMPARE(form->openMsxButton->text(), QStringLiteral("openMSXを使用する。"));
        QCOMPARE(form->openMsxButton->objectName(), QStringLiteral("openMSX"));
        QCOMPARE(form->openMsxButton->x(), form->fmsxAtButton->x());
        QCOMPARE(form->openMsxButton->y(), form->fmsxAtButton->y() + 24);
        QCOMPARE(form->configGroup->geometry(), QRect(0, 72, 298, 327));
        QCOMPARE(form->launchButton->geometry(), QRect(8, 0, 145, 49));
        // The dialogs cast here have no header of their own included in this file, unlike the
        // About box, which converts to QWidget without a cast. reinterpret_cast does not adjust
        // the pointer, so it relies on QWidget being at the start of each dialog object.
        const struct
        {
            QWidget *window;
            const char *caption;
            QSize size;
        } expected[] = {
            {reinterpret_cast<QWidget *>(windows->mediaDialog), "メディアの設定", {382, 353}},
            {reinterpret_cast<QWidget *>(windows->viewDialog), "画面の設定", {380, 351}},
            {reinterpret_cast<QWidget *>(windows->soundDialog), "サウンド", {379, 351}},
            {reinterpret_cast<QWidget *>(windows->otherDialog), "その他の設定", {378, 355}},
            {reinterpret_cast<QWidget *>(windows->systemDialog), "システムの設定", {380, 412}},
            {reinterpret_cast<QWidget *>(windows->saveAsDialog), "設定を名前を付けて保存する。", {455, 42}},
            {windows->aboutBox, "ヴァージョン情報", {306, 187}},
        };
        for (const auto &e : expected) {
            QCOMPARE(e.window->windowTitle(), QString::fromUtf8(e.caption));
            // QWidget::size() leaves out the window frame, so these values do not depend on the
            // window manager's decorations.
            QCOMPARE(e.window->size(), e.size);
            QVERIFY(e.window->isWindow());
            QVERIFY(!e.window->isVisible());
        }
    }

    // A menu item disables the main window and shows its dialog; closing the dialog enables it.
    void menuOpensDialog_data()
    {
        // Both columns hold object names. Their numbers do not run in parallel: N2 opens Form5,
        // while N4 opens Form3.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("N1 media") << "N1"
                                  << "Form2";
        QTest::newRow("N2 sound") << "N2"
                                  << "Form5";
        QTest::newRow("N3 system") << "N3"
                                   << "Form6";
        QTest::newRow("N4 view") << "N4"
                                 << "Form3";
        QTest::newRow("N5 other") << "N5"
                                  << "Form4";
    }

    void menuOpensDialog()
    {
        QFETCH(QString, item);
        QFETCH(QString, dialog);
        touch(QStringLiteral("FMSX-DOS.EXE"));
        auto windows = createWindows();
        MainWindow *form = windows->mainWindow;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto *action = form->findChild<QAction *>(item);
        QVERIFY(action);
        // trigger() runs the connected slots before it returns. The checks below are therefore
        // reached with the dialog open only if the slot shows it without blocking in a nested
        // event loop.
        action->trigger();
        QWidget *shown = nullptr;
        // Finds the dialog by object name among all top-level widgets, hidden ones included, so
        // visibility is checked separately.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == dialog)
                shown = w;
        }
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QVERIFY(!form->isEnabled());
        // The dialog itself stays usable.
        QVERIFY(shown->isEnabled());
        shown->close();
        QVERIFY(!shown->isVisible());
        QVERIFY(form->isEnabled());
    }

    // Unlike the settings dialogs, this box is not modal and the main window stays enabled while
    // it is shown.
    void aboutBoxLeavesMainWindowEnabled()
    {
        touch(QStringLiteral("FMSX-DOS.EXE"));
        auto windows = createWindows();
        MainWindow *form = windows->mainWindow;
        form->show();
        form->aboutMenuItem->trigger();
        QVERIFY(windows->aboutBox->isVisible());
        QVERIFY(!windows->aboutBox->isModal());
        QVERIFY(form->isEnabled());
        // Reading the text as a property avoids depending on the label's class. The gap in the
        // expected string is a full-width space, not an ASCII one.
        QCOMPARE(windows->aboutBox->findChild<QWidget *>(QStringLiteral("Version"))->property("text").toString(),
                 QStringLiteral("Version　1.31"));
        QTest::mouseClick(windows->aboutBox->okButton, Qt::LeftButton);
        QVERIFY(!windows->aboutBox->isVisible());
    }

    // The About box leaves the main window usable, so the user can close the main window while the box
    // is still shown: that ends the program all the same, and the box goes with it.
    void closingMainWindowEndsProgramWithAboutBoxShown()
    {
        touch(QStringLiteral("FMSX-DOS.EXE"));
        auto windows = createWindows();
        MainWindow *form = windows->mainWindow;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->aboutMenuItem->trigger();
        QVERIFY(windows->aboutBox->isVisible());

        // Starts as true and is cleared by the three-second timer, so it stays true when exec()
        // returns because of the close.
        bool ended = true;
        // The close is queued to happen inside exec(), since a quit requested before the event
        // loop starts would not end it.
        QTimer::singleShot(0, form, [form] { form->close(); });
        QTimer::singleShot(3000, qApp, [&ended] {
            ended = false;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        QVERIFY(ended);
        // The same flag is set by start-up when no emulator is found, as emulatorsPresent()
        // checks.
        QVERIFY(form->endRequested());
    }

    void helpOpensAtContents()
    {
        touch(QStringLiteral("FMSX-DOS.EXE"));
        auto windows = createWindows();
        windows->mainWindow->helpMenuItem->trigger();
        QWidget *help = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("helpViewer"))
                help = w;
        }
        QVERIFY(help);
        QVERIFY(help->isVisible());
        // Read as a property by name, so the viewer's class need not be known; a missing property
        // would give an empty string and fail.
        QVERIFY(help->property("plainText").toString().contains(QStringLiteral("目次")));
        help->close();
    }

    // ヘルプ → 起動の記録を見る: the user's run log in a read-only window, read anew each time; without
    // a log, a box that says so.
    void runLogOpens()
    {
        touch(QStringLiteral("FMSX-DOS.EXE"));
        auto windows = createWindows();
        MainWindow *form = windows->mainWindow;
        auto *item = form->findChild<QAction *>(QStringLiteral("runlog_po"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("起動の記録を見る"));
        QVERIFY(form->helpMenu->actions().contains(item));

        const QString path = launch::RunLog::defaultPath();
        // Checked before the removal below: with XDG_STATE_HOME set, a path outside it ends the
        // test before a log there could be deleted.
        QVERIFY2(path.startsWith(qEnvironmentVariable("XDG_STATE_HOME")), qPrintable(path));
        QFile::remove(path);
        QStringList boxes;
        // Replaces the handler from init(), so the boxes of this test go to the local list and not
        // to m_shown.
        platform::MessageBox::setHandler([&boxes](const Shown &box) {
            boxes << box.text;
            return Button::Ok;
        });
        item->trigger();
        QCOMPARE(boxes, QStringList{QStringLiteral("起動の記録はまだありません。")});
        QVERIFY(!form->findChild<QPlainTextEdit *>(QStringLiteral("runlog_view")));

        // This object stays alive during both triggers below, so its lines have to be readable as
        // soon as they are added, not when it is destroyed.
        launch::RunLog log;
        log.begin(QStringLiteral("はじめて"));
        log.add(QStringLiteral("エミュレーター: fMSX-DOS"));
        item->trigger();
        auto *view = form->findChild<QPlainTextEdit *>(QStringLiteral("runlog_view"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(view->isReadOnly());
        // begin() with はじめて must give a line ending in " 起動 構成: はじめて", and add() a line below it
        // indented by two spaces. What comes before that on the first line is left unchecked.
        QVERIFY(view->toPlainText().contains(QStringLiteral(" 起動 構成: はじめて\n  エミュレーター: fMSX-DOS")));
        log.add(QStringLiteral("終了: あとから"));
        item->trigger();
        // The same pointer shows that the second trigger refreshed the existing window instead of
        // making another; the box count further down shows that no new message appeared.
        QCOMPARE(form->findChild<QPlainTextEdit *>(QStringLiteral("runlog_view")), view);
        QVERIFY(view->toPlainText().contains(QStringLiteral("終了: あとから")));
        QCOMPARE(boxes.size(), 1);
        // The handler refers to the local list, which is destroyed before the windows are, so it
        // is taken out first.
        platform::MessageBox::setHandler({});
        view->close();
    }
};

// Creates the QApplication that initTestCase() uses through qApp, then runs the private slots. The
// moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
