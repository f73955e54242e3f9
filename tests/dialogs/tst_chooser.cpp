/*
 * Tests the chooser that lists archive members and hands the chosen one over by the memberChosen
 * signal. A plain disabled widget plays the media dialog, so that the tests can see the chooser
 * enable it again when it closes. Signal spies record what was handed over, and clicks and keys go
 * to the real child widgets, so the windows must be shown, and for key input active, before a
 * gesture is sent. The layout tests check positions after a resize, and clickRowOf() is the shared
 * way to select a row.
 */
#include "dialogs/MemberChooser.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

/// The member chooser on its own: its layout rule, OK, Cancel and closing.
class MemberChooserTest : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<QSize>("resizeTo");
        QTest::addColumn<QRect>("list");
        QTest::addColumn<QPoint>("ok");
        QTest::addColumn<QPoint>("cancel");

        // A default QSize is invalid, which makes layout() skip the resize and check the size the
        // chooser starts with.
        QTest::newRow("as made") << QSize() << QRect(0, 0, 297, 185) << QPoint(40, 198) << QPoint(184, 198);
        // The numbers of the resized rows follow one sum. Half of 400 is 200; less the button
        // width of 57 and halved, that gives 71 for OK, and Cancel stands one half further at 271.
        // The list is 60 lower than the outer height (240) and the buttons begin 55 above its end
        // (245).
        QTest::newRow("400x300") << QSize(400, 300) << QRect(0, 0, 400, 240) << QPoint(71, 245) << QPoint(271, 245);
        // Integer division drops the rest twice: 301 / 2 = 150, then (150 - 57) / 2 = 46, and
        // Cancel is at 150 + 46 = 196.
        QTest::newRow("odd width, remainders dropped")
            << QSize(301, 261) << QRect(0, 0, 301, 201) << QPoint(46, 206) << QPoint(196, 206);
    }

    void layout()
    {
        QFETCH(QSize, resizeTo);
        QFETCH(QRect, list);
        QFETCH(QPoint, ok);
        QFETCH(QPoint, cancel);

        MemberChooser chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // The frame size is known only once the window is on screen, hence the wait for exposure
        // before this.
        if (resizeTo.isValid()) {
            // The rule works on the outer size, frame and title bar included.
            const QSize frame = chooser.frameGeometry().size() - chooser.size();
            // resize() takes the size without the frame, so the frame is subtracted to reach the
            // wanted outer size. The window system may apply it later, so the next line polls.
            chooser.resize(resizeTo - frame);
            QTRY_COMPARE(chooser.frameGeometry().size(), resizeTo);
        }
        QCOMPARE(chooser.memberList->geometry(), list);
        QCOMPARE(chooser.okButton->pos(), ok);
        QCOMPARE(chooser.cancelButton->pos(), cancel);
        QCOMPARE(chooser.okButton->size(), QSize(57, 25));
        QCOMPARE(chooser.cancelButton->size(), QSize(57, 25));
    }

    void ok_data()
    {
        QTest::addColumn<QStringList>("earlier"); // a listing shown and selected in before
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<int>("clickRow");       // -1: nothing clicked
        QTest::addColumn<QStringList>("chosen"); // what OK hands over
        QTest::addColumn<bool>("staysOpen");

        const QStringList three{"A.DSK", "SUB/B.DSK", "C.DSK"};
        QTest::newRow("clicked member") << QStringList{} << three << 1 << QStringList{"SUB/B.DSK"} << false;
        QTest::newRow("nothing selected takes the first")
            << QStringList{} << three << -1 << QStringList{"A.DSK"} << false;
        // The earlier listing is clicked on its last row, row 1. If that selection survived by
        // position, OK would hand over SUB/B.DSK instead of A.DSK.
        QTest::newRow("a new listing drops the old selection")
            << QStringList{"OLD1", "OLD2"} << three << -1 << QStringList{"A.DSK"} << false;
        QTest::newRow("empty list: nothing, stays open")
            << QStringList{} << QStringList{} << -1 << QStringList{} << true;
        QTest::newRow("emptied by a new listing")
            << QStringList{"OLD1"} << QStringList{} << -1 << QStringList{} << true;
    }

    void ok()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QStringList, members);
        QFETCH(int, clickRow);
        QFETCH(QStringList, chosen);
        QFETCH(bool, staysOpen);

        QWidget mediaDialog;
        // Starts disabled so that the check at the end can tell whether the chooser enabled it. It
        // is declared before the chooser and therefore outlives it.
        mediaDialog.setEnabled(false);
        MemberChooser chooser;
        chooser.setMediaDialog(&mediaDialog);
        QSignalSpy handed(&chooser, &MemberChooser::memberChosen);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        if (!earlier.isEmpty()) {
            chooser.setMembers(earlier);
            clickRowOf(chooser, earlier.size() - 1);
        }
        chooser.setMembers(members);
        QCOMPARE(chooser.memberList->count(), members.size());
        // Holds in all rows: a new listing starts with nothing selected, so "takes the first" is
        // the doing of OK and not of setMembers().
        QVERIFY(chooser.memberList->selectedItems().isEmpty());
        if (clickRow >= 0)
            clickRowOf(chooser, clickRow);

        QTest::mouseClick(chooser.okButton, Qt::LeftButton);
        // Collects all emissions, so a member handed over twice fails as well.
        QStringList got;
        for (const QList<QVariant> &args : handed)
            got << args.at(0).toString();
        QCOMPARE(got, chosen);
        QCOMPARE(chooser.isVisible(), staysOpen);
        // The media dialog comes back exactly when the chooser closes; with an empty list the
        // chooser stays open and the dialog stays disabled.
        QCOMPARE(mediaDialog.isEnabled(), !staysOpen);
    }

    // Enter and a double-click on a member act as OK, Esc as Cancel; Enter on a focused button presses it.
    void keys_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("Enter in the list") << "enter" << QStringList{"SUB/B.DSK"};
        QTest::newRow("double-click on a member") << "double-click" << QStringList{"C.DSK"};
        QTest::newRow("Esc") << "escape" << QStringList{};
        QTest::newRow("Enter on Cancel") << "enter on cancel" << QStringList{};
    }

    void keys()
    {
        QFETCH(QString, gesture);
        QFETCH(QStringList, chosen);
        MemberChooser chooser;
        chooser.setMembers({"A.DSK", "SUB/B.DSK", "C.DSK"});
        chooser.show();
        chooser.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&chooser));
        // Row 1 is made current for all gestures. Enter must therefore give SUB/B.DSK, while Esc
        // and Cancel must give nothing although a member is selected.
        chooser.memberList->setCurrentRow(1);
        chooser.memberList->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(chooser.memberList->hasFocus());
        QSignalSpy handed(&chooser, &MemberChooser::memberChosen);

        if (gesture == QLatin1String("enter")) {
            QTest::keyClick(chooser.memberList, Qt::Key_Return);
        } else if (gesture == QLatin1String("double-click")) {
            // Uses row 2, not the current row, so that C.DSK proves the clicked member was taken.
            // Item rectangles are in viewport coordinates, so the clicks go to the viewport.
            const QRect item = chooser.memberList->visualItemRect(chooser.memberList->item(2));
            QTest::mouseClick(chooser.memberList->viewport(), Qt::LeftButton, {}, item.center());
            QTest::mouseDClick(chooser.memberList->viewport(), Qt::LeftButton, {}, item.center());
        } else if (gesture == QLatin1String("escape")) {
            QTest::keyClick(chooser.memberList, Qt::Key_Escape);
        } else {
            // With the focus on Cancel, Enter must press that button and not fall through to OK.
            chooser.cancelButton->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(chooser.cancelButton->hasFocus());
            QTest::keyClick(chooser.cancelButton, Qt::Key_Return);
        }
        QStringList got;
        for (const QList<QVariant> &args : handed)
            got << args.first().toString();
        QCOMPARE(got, chosen);
        QVERIFY(!chooser.isVisible());
    }

    // However small the user makes the chooser, both buttons stay inside it.
    void smallestSizeKeepsTheButtons()
    {
        MemberChooser chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        chooser.resize(20, 20);
        // 297 is the width the chooser starts with. The size finally reached is left open, since a
        // minimum size may stop it above 20.
        QTRY_VERIFY(chooser.width() < 297);
        for (QWidget *button : {static_cast<QWidget *>(chooser.okButton), static_cast<QWidget *>(chooser.cancelButton)})
            QVERIFY2(chooser.rect().contains(button->geometry()), qPrintable(button->objectName()));
        // right() is the last pixel inside the button, so this strict comparison means the buttons
        // do not overlap.
        QVERIFY(chooser.okButton->geometry().right() < chooser.cancelButton->geometry().left());
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("close box") << "close";
    }

    void closing()
    {
        QFETCH(QString, how);
        QWidget mediaDialog;
        mediaDialog.setEnabled(false);
        MemberChooser chooser;
        chooser.setMediaDialog(&mediaDialog);
        QSignalSpy handed(&chooser, &MemberChooser::memberChosen);
        chooser.setMembers({"A.DSK", "B.DSK"});
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // Selects a member first, so that a wrong hand-over would have something to send and the
        // spy would show it.
        clickRowOf(chooser, 1);

        if (how == QLatin1String("Cancel"))
            QTest::mouseClick(chooser.cancelButton, Qt::LeftButton);
        else
            chooser.close();
        QVERIFY(!chooser.isVisible());
        QVERIFY(mediaDialog.isEnabled());
        QCOMPARE(handed.count(), 0);
        QCOMPARE(chooser.memberList->count(), 2); // the list stays until the next listing
    }

private:
    // Clicks the middle of a row as a user would and checks that it became current. The row must
    // exist, as item() returns null outside the list.
    static void clickRowOf(MemberChooser &chooser, int row)
    {
        QListWidget *list = chooser.memberList;
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list->currentRow(), row);
    }
};

// The tests use widgets, so they need the QApplication that this main creates.
QTEST_MAIN(MemberChooserTest)
#include "tst_chooser.moc"
