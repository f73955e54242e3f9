/*
 * Drives the main window and its save-as dialog with made-up mouse, key and drag events, then
 * checks the list, the files in cfgs, the window title and the message boxes. For each row, init
 * makes an empty folder the current directory and installs a handler that records boxes in m_shown
 * and answers them from m_answers. A test then calls start, which fills the folder and builds the
 * windows; the accessors need it to have run. Drags go through pressAndMove, which returns a copy
 * of what the list offers, and dragAndDrop, which sends such data to a target.
 */
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "dialogs/SaveAsDialog.h"
#include "platform/MessageBox.h"
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <dirent.h>
#include <memory>

using platform::MessageBox::Button;
using platform::MessageBox::Icon;
using platform::MessageBox::Shown;

namespace {
// The content of the configurations the tests make. A file that still holds exactly this has not
// been written by the program.
const QByteArray sentinel = "not written by the program\r\n";
// The window title as long as no configuration has been loaded or saved.
const QString fresh = QStringLiteral("Pinorun");
} // namespace

// The configuration list on the main window: what it shows at start-up, its commands, the save-as
// dialog, and dragging a configuration onto the window to launch it.
class ConfigListWindowTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object. TMPDIR points here, so the folders made for the rows lie
    // in it too and go when it does.
    QTemporaryDir m_tmp;
    // The current directory of one row, held by pointer so that init can make a new one each time.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    // The message boxes of this row, in the order they came up.
    QList<Shown> m_shown;
    // Answers for the coming boxes, first one first. When it is empty, a box is answered with its
    // own first button.
    QList<Button> m_answers;
    // Null until start has run; form, dialog and list go through it unchecked.
    std::unique_ptr<AppWindows> m_windows;

    MainWindow *form() const { return m_windows->mainWindow; }
    SaveAsDialog *dialog() const { return m_windows->saveAsDialog; }
    QListWidget *list() const { return m_windows->mainWindow->configList; }

    static void write(const QString &path, const QByteArray &bytes = sentinel) { guitest::writeFile(path, bytes); }

    // A file that cannot be opened gives an empty array, which is not the sentinel. So a
    // comparison with the sentinel fails for a missing file just as for a rewritten one.
    static QByteArray read(const QString &name)
    {
        QFile f(QStringLiteral("cfgs/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // An emulators' folder holding fMSX-DOS and these configurations; then the program starts in it.
    void start(const QStringList &configs)
    {
        for (const QString &program : guitest::emulatorPrograms())
            write(program, QByteArray());
        // With no names the directory is not made here. startupWithoutDirectory needs it missing,
        // and startupListing has already made its own.
        if (!configs.isEmpty())
            QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
        for (const QString &name : configs)
            write(QStringLiteral("cfgs/") + name);
        // The files have to be there first, because the list is filled at start-up.
        m_windows = createWindows();
        QVERIFY(m_shown.isEmpty());
        form()->show();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
    }

    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()->item(i)->text();
        return names;
    }

    // Goes by the selection and not by the current row, since a list can have a current item while
    // nothing is selected. The answer for that is -1.
    int selectedRow() const
    {
        const QList<QListWidgetItem *> items = list()->selectedItems();
        return items.isEmpty() ? -1 : list()->row(items.first());
    }

    // The launch shows the head of the option text first, in a plain box.
    bool launched() const
    {
        // The launch may bring up further boxes, so the whole record is searched.
        for (const Shown &box : m_shown) {
            if (box.icon == Icon::None && box.text.startsWith(QStringLiteral("-rom ")))
                return true;
        }
        return false;
    }

    // In the viewport's coordinates, the ones that mouse sends its events in.
    QPoint itemCentre(int row) const { return list()->visualItemRect(list()->item(row)).center(); }

    // Delivers the event straight to the viewport, where an item view takes its mouse input, and
    // returns when it has been handled. `button` is the one that caused the event and `held` the
    // ones down after it, so a move has no button and a release holds none.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, const QPoint &pos)
    {
        QWidget *viewport = list()->viewport();
        QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    // Presses the left button on a row and moves by `delta` with it held. Returns a copy of what the
    // drag carries, or null when no drag started. A platform whose drag runs its own loop is ended
    // with Escape once the drag is seen.
    std::unique_ptr<QMimeData> pressAndMove(int row, const QPoint &delta, Qt::MouseButton button = Qt::LeftButton)
    {
        // A finished drag is deleted later; let it go, so that only a new one is seen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (list()->findChild<QDrag *>()) {
            // qFail records the failure but does not leave the function, so the return is needed.
            QTest::qFail("a finished drag is still there", __FILE__, __LINE__);
            return nullptr;
        }
        // A QDrag owns its data and takes it along when deleted, so the formats are copied while
        // the drag exists.
        auto copy = std::make_unique<QMimeData>();
        bool seen = false;
        // Called from the timer and once more after the move. `seen` makes the first capture the
        // only one.
        auto capture = [this, &copy, &seen] {
            if (seen)
                return;
            if (QDrag *drag = list()->findChild<QDrag *>()) {
                seen = true;
                for (const QString &format : drag->mimeData()->formats())
                    copy->setData(format, drag->mimeData()->data(format));
            }
        };
        // Where the drag runs its own loop, sending the move does not return until the drag ends.
        // A timer of interval 0 fires inside that loop, copies the data and sends Escape. Where
        // the drag returns at once, the timer gets no chance and the call after the move does the
        // copying.
        QTimer blockingDrag;
        blockingDrag.setInterval(0);
        connect(&blockingDrag, &QTimer::timeout, this, [this, &capture, &seen] {
            capture();
            if (seen)
                QTest::keyClick(list(), Qt::Key_Escape);
        });
        blockingDrag.start();
        const QPoint from = itemCentre(row);
        mouse(QEvent::MouseButtonPress, button, button, from);
        mouse(QEvent::MouseMove, Qt::NoButton, button, from + delta);
        // The lambda refers to local variables, so the timer must not run on once the move is
        // done.
        blockingDrag.stop();
        capture();
        // Sent whether a drag started or not, so that the list is not left with a button down for
        // the next press.
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, from + delta);
        if (!seen)
            return nullptr;
        return copy;
    }

    // A drag entering `target` at `pos`, moving there and dropped. Returns whether the target took it.
    static bool dragAndDrop(QWidget *target, const QPoint &pos, const QMimeData *dragged)
    {
        QDragEnterEvent enter(pos, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(pos), Qt::CopyAction, dragged, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // Lets work that the drop has put off into the event loop run before the caller looks at
        // the result.
        QCoreApplication::processEvents();
        // One refusal is enough to count as refused, as a real drop needs all three steps.
        return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
    }

    // Turns the names in the test tables into widgets. The list stands for its viewport, which
    // gets the events; other names are looked up as object names, and one not found gives null.
    QWidget *widget(const QString &name) const
    {
        if (name == QLatin1String("cfgs"))
            return list()->viewport();
        if (name == QLatin1String("MainMenu1"))
            return form()->mainMenu;
        return form()->findChild<QWidget *>(name);
    }

private slots:
    void initTestCase()
    {
        initApplication(*qApp);
        // Set before init makes its first folder, since QTemporaryDir chooses its place by this
        // variable.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_oldCwd = QDir::currentPath();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        m_shown.clear();
        m_answers.clear();
        // The handler stands in for the user: the program gets its answer at once and no box waits
        // for a click. A box must therefore have at least one button.
        platform::MessageBox::setHandler([this](const Shown &box) {
            m_shown << box;
            return m_answers.isEmpty() ? box.buttons.first() : m_answers.takeFirst();
        });
    }

    void cleanup()
    {
        // The order matters: the windows go while the handler and their folder still exist, and
        // the process leaves the folder before it is removed.
        m_windows.reset();
        platform::MessageBox::setHandler({});
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void startupListing()
    {
        // The names mix upper and lower case, a leading dot, a space and Japanese characters, so
        // sorting, skipping or wrong decoding of names would show.
        const QStringList files{QStringLiteral("a"),     QStringLiteral("B"),    QStringLiteral(".hidden"),
                                QStringLiteral("ro"),    QStringLiteral("zeta"), QStringLiteral("設定"),
                                QStringLiteral("Alpha"), QStringLiteral("m 2")};
        // A directory among the configurations; it is not in `files`, so the list must leave it
        // out.
        QVERIFY(QDir().mkpath(QStringLiteral("cfgs/c")));
        for (const QString &name : files)
            write(QStringLiteral("cfgs/") + name);
        QVERIFY(QFile::setPermissions(QStringLiteral("cfgs/ro"), QFileDevice::ReadOwner));

        // The order the file system lists them in.
        QStringList expected;
        // Read with the system's own calls, so that the expected order is the raw one and not one
        // that Qt has sorted. The filter drops the directory c and the two dot entries.
        DIR *dir = opendir("cfgs");
        QVERIFY(dir);
        while (const dirent *entry = readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (files.contains(name))
                expected << name;
        }
        closedir(dir);
        // Makes sure that all the files were found, or a short expectation could match a short
        // list.
        QCOMPARE(expected.size(), files.size());

        start({});
        QCOMPARE(listed(), expected);
        QCOMPARE(selectedRow(), -1);
        QCOMPARE(form()->windowTitle(), fresh);
    }

    void startupWithoutDirectory()
    {
        // start makes no cfgs for an empty list, so the directory found afterwards was made by the
        // program.
        start({});
        QVERIFY(QFileInfo(QStringLiteral("cfgs")).isDir());
        QCOMPARE(list()->count(), 0);
    }

    // Either button selects the item under the pointer; the right one then opens the popup on it.
    void pressSelects_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }

    void pressSelects()
    {
        QFETCH(Qt::MouseButton, button);
        start({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Another row is selected first, so the press has to move the selection and not merely
        // keep it.
        list()->setCurrentRow(0);
        mouse(QEvent::MouseButtonPress, button, button, itemCentre(2));
        QCOMPARE(selectedRow(), 2);
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, itemCentre(2));
        QCOMPARE(selectedRow(), 2);
        // Selecting reads nothing.
        QCOMPARE(form()->windowTitle(), fresh);
        if (button == Qt::RightButton) {
            const QPoint at = itemCentre(2);
            // A mouse event sent straight to a widget does not bring the context menu event that
            // the platform would add, so it is sent by hand.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list()->viewport(), &menu);
            QTRY_VERIFY(form()->configMenu->isVisible());
            // The popup's default action is loading, the same thing a double-click does.
            QCOMPARE(form()->configMenu->defaultAction(), form()->loadMenuItem);
            form()->configMenu->hide();
        }
    }

    // A double-click loads the item it lands on; below the items it selects nothing and loads nothing.
    void doubleClickLoads_data()
    {
        QTest::addColumn<bool>("onItem");
        QTest::newRow("on an item") << true;
        QTest::newRow("below the items") << false;
    }

    void doubleClickLoads()
    {
        QFETCH(bool, onItem);
        start({QStringLiteral("a"), QStringLiteral("b")});
        list()->setCurrentRow(0);
        // Near the lower edge of the viewport, where two items do not reach.
        const QPoint at = onItem ? itemCentre(1) : QPoint(20, list()->viewport()->height() - 5);
        // Qt reports a double-click as press, release, double-click, release. The first press
        // already selects, or clears the selection below the items.
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
        mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
        QCOMPARE(selectedRow(), onItem ? 1 : -1);
        QCOMPARE(form()->windowTitle(), onItem ? listed()[1] : fresh);
        QVERIFY(!launched());
    }

    void saveAs_data()
    {
        QTest::addColumn<QString>("name");
        // The next two columns set the disk at odds with the list, which was read at start-up: one
        // names a file made since then, the other a listed file that has been removed.
        QTest::addColumn<QString>("madeAfterStart");
        QTest::addColumn<QString>("removedAfterStart");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<Button>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("stillOpen");
        const QString none;
        QTest::newRow("new name, Enter") << "zz" << none << none << false << Button::Yes << false << true
                                         << QStringList{"zz"} << false;
        QTest::newRow("new name, save button")
            << "aa" << none << none << true << Button::Yes << false << true << QStringList{"aa"} << false;
        // The file is on the disk but not in the list. Answering Yes rewrites it, and the list
        // still does not gain the name.
        QTest::newRow("unlisted file, Yes")
            << "late"
            << "late" << none << false << Button::Yes << true << true << QStringList{} << false;
        QTest::newRow("unlisted file, Cancel")
            << "late"
            << "late" << none << false << Button::Cancel << true << false << QStringList{} << false;
        // The question depends on the disk and not on the list: with the file gone nothing is
        // asked. The name is added again, so the list then holds y twice.
        QTest::newRow("listed name, file gone")
            << "y" << none << "y" << false << Button::Yes << false << true << QStringList{"y"} << false;
        QTest::newRow("listed name, Cancel")
            << "x" << none << none << true << Button::Cancel << true << false << QStringList{} << false;
        // An empty name does nothing at all: no box, no file, and the dialog stays open.
        QTest::newRow("empty name") << "" << none << none << false << Button::Yes << false << false << QStringList{}
                                    << true;
    }

    void saveAs()
    {
        QFETCH(QString, name);
        QFETCH(QString, madeAfterStart);
        QFETCH(QString, removedAfterStart);
        QFETCH(bool, byButton);
        QFETCH(Button, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        QFETCH(QStringList, added);
        QFETCH(bool, stillOpen);
        start({QStringLiteral("x"), QStringLiteral("y")});
        const QStringList before = listed();
        if (!madeAfterStart.isEmpty())
            write(QStringLiteral("cfgs/") + madeAfterStart);
        if (!removedAfterStart.isEmpty())
            QVERIFY(QFile::remove(QStringLiteral("cfgs/") + removedAfterStart));
        // Text from an earlier use, which opening the dialog has to clear.
        dialog()->nameField->setText(QStringLiteral("left over"));

        QTest::mouseClick(form()->saveAsButton, Qt::LeftButton);
        QVERIFY(dialog()->isVisible());
        QVERIFY(!form()->isEnabled());
        QVERIFY(dialog()->isEnabled());
        QVERIFY(dialog()->nameField->text().isEmpty());

        // Queued before the save, because the box is answered in the middle of it. An answer that
        // is not asked for stays in the queue until init clears it.
        m_answers << answer;
        QTest::keyClicks(dialog()->nameField, name);
        if (byButton)
            QTest::mouseClick(dialog()->saveButton, Qt::LeftButton);
        else
            QTest::keyClick(dialog()->nameField, Qt::Key_Return);

        QCOMPARE(m_shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_shown.first().text, QStringLiteral("同じファイルが存在します。上書きしますか。"));
            QCOMPARE(m_shown.first().icon, Icon::Question);
            QCOMPARE(m_shown.first().buttons, (QList<Button>{Button::Yes, Button::Cancel}));
        }
        // A new name goes to the end of the list, without sorting: aa comes after x and y.
        QCOMPARE(listed(), before + added);
        if (!name.isEmpty()) {
            const QByteArray bytes = read(name);
            if (written) {
                // A saved configuration has 46 line ends. The sentinel has one, so a file left
                // alone cannot pass for a written one.
                QCOMPARE(bytes.count("\r\n"), 46);
                QCOMPARE(form()->windowTitle(), name);
            } else {
                // Cancel leaves both the old content and the title as they were.
                QCOMPARE(bytes, sentinel);
                QCOMPARE(form()->windowTitle(), fresh);
            }
        }
        QCOMPARE(dialog()->isVisible(), stillOpen);
        QCOMPARE(form()->isEnabled(), !stillOpen);
    }

    // The dialog's ways out: all hide it and enable the main window, except Esc, which does nothing.
    void leaveSaveAs_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("close box") << "close" << false;
        QTest::newRow("Esc") << "escape" << true;
    }

    void leaveSaveAs()
    {
        QFETCH(QString, how);
        QFETCH(bool, stillOpen);
        start({QStringLiteral("x")});
        // Something is typed before leaving, so a way out that saved after all would leave a file
        // or a list entry behind.
        form()->saveAsButton->click();
        QTest::keyClicks(dialog()->nameField, QStringLiteral("typed"));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog()->cancelButton, Qt::LeftButton);
        else if (how == QLatin1String("close"))
            dialog()->close();
        else
            QTest::keyClick(dialog()->nameField, Qt::Key_Escape);
        QCOMPARE(dialog()->isVisible(), stillOpen);
        QCOMPARE(form()->isEnabled(), !stillOpen);
        QCOMPARE(listed(), QStringList{QStringLiteral("x")});
        QVERIFY(!QFile::exists(QStringLiteral("cfgs/typed")));
        QVERIFY(m_shown.isEmpty());
    }

    void deleteItem_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("readOnly");
        // The selection stays on the same row, now held by the next item, or moves up when the
        // last one went: of three, deleting row 2 selects 1 and deleting row 1 selects 1. With no
        // item left it is -1.
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("last of three") << 3 << 2 << false << 1;
        QTest::newRow("middle of three") << 3 << 1 << false << 1;
        QTest::newRow("first of three") << 3 << 0 << false << 0;
        QTest::newRow("only item") << 1 << 0 << false << -1;
        QTest::newRow("read-only file") << 3 << 1 << true << 1;
        QTest::newRow("nothing selected") << 3 << -1 << false << -1;
    }

    void deleteItem()
    {
        QFETCH(int, count);
        QFETCH(int, row);
        QFETCH(bool, readOnly);
        QFETCH(int, selectedAfter);
        // The rows follow the file system's order, not the order given here, so names are taken
        // from `before` from here on.
        start(QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}.mid(0, count));
        const QStringList before = listed();
        if (row >= 0)
            list()->setCurrentRow(row);
        if (readOnly)
            QVERIFY(QFile::setPermissions(QStringLiteral("cfgs/") + before[row], QFileDevice::ReadOwner));

        QTest::mouseClick(form()->deleteButton, Qt::LeftButton);

        QStringList after = before;
        if (row >= 0 && !readOnly) {
            after.removeAt(row);
            // An ordinary delete asks for no confirmation.
            QVERIFY(m_shown.isEmpty());
        }
        if (readOnly) {
            QCOMPARE(m_shown.size(), 1);
            QCOMPARE(m_shown.first().text, QStringLiteral("なんかしらんけど削除に失敗しました。"));
            QCOMPARE(m_shown.first().icon, Icon::Error);
            QCOMPARE(m_shown.first().buttons, QList<Button>{Button::Yes});
        }
        QCOMPARE(listed(), after);
        QCOMPARE(selectedRow(), selectedAfter);
        // The disk must agree with the list for each name, both for the file deleted and for those
        // that stay.
        for (const QString &name : before)
            QCOMPARE(QFile::exists(QStringLiteral("cfgs/") + name), after.contains(name));
        QCOMPARE(form()->windowTitle(), fresh);
    }

    // Overwriting asks nothing and writes the selected configuration; without a selection nothing.
    void overwrite_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("selected") << 1;
        QTest::newRow("none selected") << -1;
    }

    void overwrite()
    {
        QFETCH(int, row);
        start({QStringLiteral("p"), QStringLiteral("q")});
        if (row >= 0)
            list()->setCurrentRow(row);
        QTest::mouseClick(form()->overwriteButton, Qt::LeftButton);
        QVERIFY(m_shown.isEmpty());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(read(listed()[i]) == sentinel, i != row);
        // Overwriting also makes the configuration the window's current one, so its name becomes
        // the title.
        QCOMPARE(form()->windowTitle(), row >= 0 ? listed()[row] : fresh);
        QCOMPARE(listed().size(), 2);
    }

    void dragStart_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("drag");
        QTest::newRow("4 right") << Qt::LeftButton << QPoint(4, 0) << false;
        // Each axis is judged by itself. This move is 8 in all and more than 5 in a straight line,
        // yet starts nothing, while 5 along one axis does.
        QTest::newRow("4 and 4") << Qt::LeftButton << QPoint(4, -4) << false;
        QTest::newRow("5 right") << Qt::LeftButton << QPoint(5, 0) << true;
        QTest::newRow("5 up") << Qt::LeftButton << QPoint(0, -5) << true;
        QTest::newRow("onto the next row") << Qt::LeftButton << QPoint(0, 25) << true;
        QTest::newRow("right button") << Qt::RightButton << QPoint(10, 0) << false;
    }

    void dragStart()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, delta);
        QFETCH(bool, drag);
        start({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The right button selects the row like the left one, so the selection check below holds
        // for that case too.
        const std::unique_ptr<QMimeData> carried = pressAndMove(0, delta, button);
        QCOMPARE(carried != nullptr, drag);
        // The drag is of the item pressed, whatever lies under the pointer now.
        QCOMPARE(selectedRow(), 0);
        QVERIFY(m_shown.isEmpty());
    }

    // A drag of the list dropped on each of the eight targets loads and launches and does nothing else;
    // the list itself and the menu bar refuse it, as does the group box where the list lies on it.
    void dropTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("run") << "run" << QPoint(70, 25) << true;
        QTest::newRow("Dos") << "Dos" << QPoint(5, 8) << true;
        QTest::newRow("AT") << "AT" << QPoint(5, 8) << true;
        // A strip at the left edge of the group box that the list does not cover; the later row at
        // 100, 100 lies under the list.
        QTest::newRow("GroupBox1") << "GroupBox1" << QPoint(3, 150) << true;
        QTest::newRow("add") << "add" << QPoint(40, 12) << true;
        QTest::newRow("sav_but") << "sav_but" << QPoint(40, 12) << true;
        QTest::newRow("del") << "del" << QPoint(40, 12) << true;
        QTest::newRow("bare main window") << "client" << QPoint(3, 20) << true;
        QTest::newRow("disabled AT, the main window beneath") << "AT disabled" << QPoint(5, 8) << true;
        QTest::newRow("list") << "cfgs" << QPoint(50, 10) << false;
        // Here the event goes to the group box itself, at a point its child covers. The position
        // has to be looked at as well as the receiver, and the same holds for the main window
        // under a button.
        QTest::newRow("group box under the list") << "GroupBox1" << QPoint(100, 100) << false;
        QTest::newRow("main window under a button") << "client" << QPoint(70, 25) << false;
        QTest::newRow("menu bar") << "MainMenu1" << QPoint(10, 5) << false;
    }

    void dropTargets()
    {
        QFETCH(QString, target);
        QFETCH(QPoint, pos);
        QFETCH(bool, accepted);
        start({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const QStringList before = listed();
        // Six pixels down is past the distance that starts a drag. That drag is over before the
        // drop below, which uses only the copied data.
        const std::unique_ptr<QMimeData> dragged = pressAndMove(1, QPoint(0, 6));
        QVERIFY(dragged);
        QCOMPARE(selectedRow(), 1);

        // A disabled button takes no drag itself, so this row is accepted only if what lies
        // beneath takes it.
        if (target == QLatin1String("AT disabled")) {
            form()->fmsxAtButton->setEnabled(false);
            target = QStringLiteral("AT");
        }
        QWidget *w = widget(target);
        QVERIFY(w);
        QCOMPARE(dragAndDrop(w, pos, dragged.get()), accepted);
        if (accepted) {
            // The launch may come after the drop has been handled, so this waits for it.
            QTRY_VERIFY(launched());
            QCOMPARE(form()->windowTitle(), before[1]);
        } else {
            QVERIFY(m_shown.isEmpty());
            QCOMPARE(form()->windowTitle(), fresh);
        }
        // Nothing saved, nothing deleted, no dialog.
        QCOMPARE(listed(), before);
        // Several targets are buttons that save, overwrite or delete when clicked. The unchanged
        // files show that a drop on them does not set off the click's work.
        for (const QString &name : before)
            QCOMPARE(read(name), sentinel);
        QVERIFY(!dialog()->isVisible());
    }

    // While the save-as dialog is shown the main window takes no drag and starts none.
    void noDragWhileSaveAsShown()
    {
        start({QStringLiteral("a")});
        // The data is taken while the window is still enabled, so the refusal below is due to the
        // open dialog and not to the data.
        const std::unique_ptr<QMimeData> dragged = pressAndMove(0, QPoint(6, 0));
        QVERIFY(dragged);
        form()->saveAsButton->click();
        QVERIFY(!form()->isEnabled());
        QVERIFY(!pressAndMove(0, QPoint(6, 0)));
        QVERIFY(!dragAndDrop(form()->deleteButton, QPoint(40, 12), dragged.get()));
        QVERIFY(m_shown.isEmpty());
        QVERIFY(QFile::exists(QStringLiteral("cfgs/a")));
    }

    // What another program drags in is refused wherever it goes.
    void foreignDrop_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file from a file manager") << "file";
        QTest::newRow("text") << "text";
        QTest::newRow("the list's kind from another run") << "forged";
    }

    void foreignDrop()
    {
        QFETCH(QString, kind);
        start({QStringLiteral("a")});
        list()->setCurrentRow(0);
        QMimeData dragged;
        if (kind == QLatin1String("file")) {
            dragged.setUrls({QUrl::fromLocalFile(QFileInfo(QStringLiteral("cfgs/a")).absoluteFilePath())});
        } else if (kind == QLatin1String("text")) {
            dragged.setText(QStringLiteral("a"));
        } else {
            // The format names come from a real drag of the list, but the content is replaced.
            // Knowing the format alone must not be enough to accept a drop.
            const std::unique_ptr<QMimeData> ours = pressAndMove(0, QPoint(8, 0));
            QVERIFY(ours);
            for (const QString &format : ours->formats())
                dragged.setData(format, "1");
        }
        // A target that launches, one that deletes and the bare window. Had the drop been taken, a
        // box, the title or the missing file would tell.
        for (const char *name : {"run", "del", "client"})
            QVERIFY(!dragAndDrop(widget(QLatin1String(name)), QPoint(3, 3), &dragged));
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(form()->windowTitle(), fresh);
        QVERIFY(QFile::exists(QStringLiteral("cfgs/a")));
    }

    void runLaunchesWithoutLoading()
    {
        start({QStringLiteral("a")});
        list()->setCurrentRow(0);
        QTest::mouseClick(form()->launchButton, Qt::LeftButton);
        QVERIFY(launched());
        // The button launches but leaves the title alone, unlike Ctrl+R on the list, which also
        // puts the name there.
        QCOMPARE(form()->windowTitle(), fresh);
    }

    // The popup's shortcuts act only while the list has the keyboard focus.
    void shortcuts_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("onList");
        QTest::addColumn<QString>("effect");
        const struct
        {
            const char *row;
            Qt::Key key;
            const char *effect;
        } keys[] = {{"Ctrl+R", Qt::Key_R, "launch"},
                    {"Ctrl+C", Qt::Key_C, "load"},
                    {"Ctrl+A", Qt::Key_A, "save as"},
                    {"Ctrl+S", Qt::Key_S, "overwrite"},
                    {"Ctrl+D", Qt::Key_D, "delete"}};
        // Two rows for each key, ten in all. The rows elsewhere name the same effect, which the
        // test then expects not to happen.
        for (const auto &k : keys) {
            const QString effect = QString::fromLatin1(k.effect);
            QTest::addRow("%s on the list", k.row) << k.key << true << effect;
            QTest::addRow("%s elsewhere", k.row) << k.key << false << effect;
        }
    }

    void shortcuts()
    {
        QFETCH(Qt::Key, key);
        QFETCH(bool, onList);
        QFETCH(QString, effect);
        start({QStringLiteral("only")});
        // An item is selected so that a shortcut working in the wrong place would have something
        // to act on.
        list()->setCurrentRow(0);
        form()->activateWindow();
        // A widget gets the keyboard focus only in an active window, and without it the key would
        // prove nothing.
        QVERIFY(guitest::waitForFocus(form()));
        // The other widget is in the same window, so the only difference between the two rows of a
        // key is the focus.
        QWidget *focus = onList ? static_cast<QWidget *>(list()) : form()->saveAsButton;
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);

        QTest::keyClick(focus, key, Qt::ControlModifier);

        // Away from the list the expected effect is empty, so each check below asks for an
        // unchanged state.
        const QString done = onList ? effect : QString();
        QCOMPARE(launched(), done == QLatin1String("launch"));
        // Three of the commands put the name in the title. Save as only opens its dialog, and
        // deleting leaves the title alone.
        const bool captioned =
            done == QLatin1String("launch") || done == QLatin1String("load") || done == QLatin1String("overwrite");
        QCOMPARE(form()->windowTitle(), captioned ? QStringLiteral("only") : fresh);
        QCOMPARE(dialog()->isVisible(), done == QLatin1String("save as"));
        const bool deleted = done == QLatin1String("delete");
        QCOMPARE(QFile::exists(QStringLiteral("cfgs/only")), !deleted);
        // After a delete the file cannot be read and gives an empty array, so it differs from the
        // sentinel as an overwritten one does. The check for existence above tells the two apart.
        QCOMPARE(read(QStringLiteral("only")) == sentinel, !deleted && done != QLatin1String("overwrite"));
        QCOMPARE(list()->count(), deleted ? 0 : 1);
    }
};

QTEST_MAIN(ConfigListWindowTest)
#include "tst_cfglist.moc"
