// The keyboard user's way through the windows: the menu bar by F10 and Alt, Esc out of every settings
// dialog, the list's focus, the Tab order of the main window.
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "platform/MessageBox.h"
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class KeyboardTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::unique_ptr<AppWindows> m_windows;

    MainWindow *form() const { return m_windows->mainWindow; }

    QWidget *dialogNamed(const QString &name) const
    {
        const QList<QWidget *> dialogs{m_windows->mediaDialog, m_windows->soundDialog, m_windows->systemDialog,
                                       m_windows->viewDialog, m_windows->otherDialog};
        for (QWidget *dialog : dialogs) {
            if (dialog->objectName() == name)
                return dialog;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        initApplication(*qApp);
        m_oldCwd = QDir::currentPath();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
        guitest::writeFile(QStringLiteral("cfgs/first"));
        for (const QString &program : guitest::emulatorPrograms())
            guitest::writeFile(program);
        platform::MessageBox::setHandler([](const platform::MessageBox::Shown &box) { return box.buttons.first(); });
        m_windows = createWindows();
        form()->show();
        QVERIFY(guitest::waitForFocus(form()));
        form()->launchButton->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(form()->launchButton->hasFocus());
    }

    void cleanup()
    {
        m_windows.reset();
        platform::MessageBox::setHandler({});
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    // F10, or Alt pressed and released alone, highlights the first title and gives the bar the focus; the
    // arrows move along the titles, Esc (or the same key again) goes back to where the focus was.
    void menuBar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("leaveKey");
        QTest::newRow("F10, Esc") << int(Qt::Key_F10) << int(Qt::Key_Escape);
        QTest::newRow("F10, F10") << int(Qt::Key_F10) << int(Qt::Key_F10);
        QTest::newRow("Alt, Esc") << int(Qt::Key_Alt) << int(Qt::Key_Escape);
        QTest::newRow("Alt, Alt") << int(Qt::Key_Alt) << int(Qt::Key_Alt);
    }

    void menuBar()
    {
        QFETCH(int, key);
        QFETCH(int, leaveKey);
        QTest::keyClick(form()->launchButton, Qt::Key(key));
        QTRY_VERIFY(form()->mainMenu->hasFocus());
        QCOMPARE(form()->mainMenu->activeAction(), form()->mediaMenuItem);
        QTest::keyClick(form()->mainMenu, Qt::Key_Right);
        QCOMPARE(form()->mainMenu->activeAction(), form()->soundMenuItem);
        QTest::keyClick(form()->mainMenu, Qt::Key_Left);
        QTest::keyClick(form()->mainMenu, Qt::Key_Left);
        QCOMPARE(form()->mainMenu->activeAction(), form()->helpMenu->menuAction());
        QVERIFY(!form()->helpMenu->isVisible()); // moving along the titles opens no menu
        QTest::keyClick(form()->mainMenu, Qt::Key(leaveKey));
        QTRY_VERIFY(form()->launchButton->hasFocus());
        QVERIFY(!form()->mainMenu->activeAction());
    }

    // Alt as part of a combination (Alt+F4, say) does not enter the bar.
    void altWithAnotherKey()
    {
        QTest::keyPress(form()->launchButton, Qt::Key_Alt);
        QTest::keyClick(form()->launchButton, Qt::Key_X, Qt::AltModifier);
        QTest::keyRelease(form()->launchButton, Qt::Key_Alt);
        QVERIFY(form()->launchButton->hasFocus());
        QVERIFY(!form()->mainMenu->activeAction());
    }

    // Enter on a title chooses it: the settings dialog opens, and closing it brings the focus back.
    void enterChoosesTheTitle()
    {
        QTest::keyClick(form()->launchButton, Qt::Key_F10);
        QTest::keyClick(form()->mainMenu, Qt::Key_Right);
        QTest::keyClick(form()->mainMenu, Qt::Key_Return);
        QTRY_VERIFY(m_windows->soundDialog->isVisible());
        QVERIFY(!form()->isEnabled());
        QVERIFY(!form()->mainMenu->activeAction());
        // Enter on the help title opens its menu with the first entry chosen.
        m_windows->soundDialog->close();
        QVERIFY(guitest::waitForFocus(form()));
        // Back in the window, a control of it has the focus again.
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == form());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTest::keyClick(form()->mainMenu, Qt::Key_Left);
        QCOMPARE(form()->mainMenu->activeAction(), form()->helpMenu->menuAction());
        QTest::keyClick(form()->mainMenu, Qt::Key_Return);
        QTRY_VERIFY(form()->helpMenu->isVisible());
        QTRY_COMPARE(form()->helpMenu->activeAction(), form()->helpMenuItem);
        QTest::keyClick(form()->helpMenu, Qt::Key_Escape);
        QTRY_VERIFY(!form()->helpMenu->isVisible());
    }

    // Esc closes each settings dialog as its close box does: hidden, the main window enabled again.
    void escClosesEachDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("menuItem");
        QTest::newRow("media") << "Form2"
                               << "N1";
        QTest::newRow("sound") << "Form5"
                               << "N2";
        QTest::newRow("system") << "Form6"
                                << "N3";
        QTest::newRow("view") << "Form3"
                              << "N4";
        QTest::newRow("other") << "Form4"
                               << "N5";
    }

    void escClosesEachDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, menuItem);
        QAction *item = nullptr;
        for (QAction *action : form()->mainMenu->actions()) {
            if (action->objectName() == menuItem)
                item = action;
        }
        QVERIFY(item);
        item->trigger();
        QWidget *window = dialogNamed(dialog);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(guitest::waitForFocus(window));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused && focused->window() == window, "the dialog's first control has the focus");
        QTest::keyClick(focused, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(form()->isEnabled());
    }

    // The list looks different while it has the keyboard focus.
    void listShowsFocus()
    {
        QListWidget *list = form()->configList;
        const QImage without = list->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        const QImage with = list->grab().toImage();
        QVERIFY(without != with);
    }

    // Tab follows the reading order: the launch button, the emulator button, the list, the buttons under it.
    void tabOrder()
    {
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, QStringList({"run", "Dos", "cfgs", "add", "sav_but", "del"}));
    }
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
