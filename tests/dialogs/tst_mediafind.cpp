// Media found at once: the real file dialog of a media box shows its images and both kinds of archive,
// in Japanese, with columns that fit; 書庫参照 on an empty box asks for an archive; the chooser is titled
// after its archive, speaks Japanese and opens over the media dialog.
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include <optional>

namespace FileDialog = platform::FileDialog;

// Each test runs on a new directory, record, chooser and form built by init(). The first test
// opens the real QFileDialog and inspects it from a timer; the archive test answers through a
// handler instead; the last starts from a filled box.
class MediaFindTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    LaunchSettings m_settings;
    // Declared before m_form, so the form is destroyed before the chooser attached to it even when
    // the members go by plain destruction.
    std::unique_ptr<MemberChooser> m_chooser;
    std::unique_ptr<MediaDialog> m_form;
    QList<FileDialog::Request> m_requests;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    void touch(const QString &name)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte exactly: the real dialog's size column is compared with formattedDataSize(1).
        file.write("x");
    }

    /// An LZH archive made by an independent archiver, holding `members`.
    void makeLzh(const QString &archive, const QStringList &members)
    {
        // The members are written to a directory of their own, so they never appear beside the
        // archive in m_dir and are gone when this function returns.
        QTemporaryDir work;
        for (const QString &member : members) {
            QFile file(work.filePath(member));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(member.toUtf8());
        }
        QProcess lha;
        lha.setWorkingDirectory(work.path());
        // Run inside the work directory with bare member names, so that no directory part is
        // stored with them; the archive itself needs its full path. Without an `lha` program the
        // wait below returns false and the check fails.
        lha.start(QStringLiteral("lha"), QStringList{QStringLiteral("a"), path(archive)} + members);
        QVERIFY(lha.waitForFinished(60000));
        QCOMPARE(lha.exitCode(), 0);
    }

    QPushButton *buttonNamed(const QString &name) const { return m_form->findChild<QPushButton *>(name); }

private slots:
    // Set before any widget exists, because widgets take the default locale when they are made.
    // The date pattern and the size text checked below depend on it.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan)); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_settings = LaunchSettings();
        m_chooser = std::make_unique<MemberChooser>();
        // The directory must exist by now, since the form is given its path.
        m_form = std::make_unique<MediaDialog>(m_settings, m_dir->path());
        m_form->attachChooser(m_chooser.get());
        m_requests.clear();
        m_form->show();
        // The clicks and the geometry checks need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        // The handler set by archiveButtonOnAnEmptyBox captures that test's local variables by
        // reference, so it must not outlive the test. QtTest calls cleanup() after a failed test
        // too.
        FileDialog::setHandler({});
        m_form.reset();
        m_chooser.reset();
        m_dir.reset();
    }

    // The real dialog of each kind of box, on its first filter: what it lists, its dates and its columns.
    void realDialogShowsWhatTheBoxCanUse_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("listed");
        // Both letter cases of each ending are listed, so a filter that matches only one case
        // fails. GAMES.LZH and games.lzh are two files, which takes a case-sensitive file system.
        const QStringList archives{"GAMES.LZH", "GAMES.ZIP", "games.lzh", "games.zip"};
        QTest::newRow("disk") << "DiskA"
                              << "diska_san" << QStringList{"A.DSK", "b.dsk"} + archives;
        QTest::newRow("ROM") << "Slot1"
                             << "Button1" << QStringList{"C.ROM", "d.rom", "E.MX2", "F.msx"} + archives;
        QTest::newRow("tape") << "Tape"
                              << "Button2" << QStringList{"G.CAS", "h.cas"} + archives;
    }

    void realDialogShowsWhatTheBoxCanUse()
    {
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(QStringList, listed);
        // Every row gets all fourteen files, so the other boxes' media, README.TXT and NOTES must
        // be filtered out: the disk row expects six names, the ROM row eight.
        for (const char *name : {"A.DSK", "b.dsk", "C.ROM", "d.rom", "E.MX2", "F.msx", "G.CAS", "h.cas", "GAMES.LZH",
                                 "GAMES.ZIP", "games.lzh", "games.zip", "README.TXT", "NOTES"})
            touch(QLatin1String(name));
        m_form->findChild<QComboBox *>(box)->setEditText(path(QStringLiteral("old.img")));

        // The real dialog this once.
        FileDialog::setHandler({});
        FileDialog::setFallbackHandler({});
        QStringList names;
        QStringList dates;
        QStringList sizes;
        QStringList cut;
        // Results are only collected inside the timer and checked after the dialog has closed. A
        // failing check macro in the lambda would return from the lambda alone and leave the
        // dialog open.
        bool seen = false;
        QTimer poll;
        QElapsedTimer listedFor;
        // The click below does not return while the modal dialog runs, so this timer, served by
        // the dialog's own event loop, has to read the dialog and close it.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            // "treeView" is the object name of the detail view inside Qt's own file dialog, so a
            // native dialog would not be found here.
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (!view || !view->model())
                return;
            const QModelIndex root = view->rootIndex();
            // Only too few rows mean waiting. A surplus file passes this test and then shows up in
            // the comparison of the names.
            if (view->model()->rowCount(root) < listed.size())
                return; // still being read
            // The clock starts at the first full listing, not at the opening, so a slow read does
            // not use up the three seconds allowed below.
            if (!listedFor.isValid())
                listedFor.start();
            names.clear();
            dates.clear();
            sizes.clear();
            cut.clear();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                names << view->model()->index(row, 0, root).data().toString();
                // The file system model's columns are 0 name, 1 size, 2 kind and 3 date.
                dates << view->model()->index(row, 3, root).data().toString();
                sizes << view->model()->index(row, 1, root).data().toString();
                // Starts at 1: a file name may be wider than its column, while the titles of all
                // four columns are measured below.
                for (int column = 1; column < 4; ++column) {
                    const QString text = view->model()->index(row, column, root).data().toString();
                    if (view->fontMetrics().horizontalAdvance(text) > view->header()->sectionSize(column))
                        cut << text;
                }
            }
            for (int column = 0; column < 4; ++column) {
                const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
                if (view->header()->fontMetrics().horizontalAdvance(title) > view->header()->sectionSize(column))
                    cut << title;
            }
            // The kinds of file arrive after the names, and the columns follow them: what is still cut after a
            // few seconds stays cut.
            if (!cut.isEmpty() && listedFor.elapsed() < 3000)
                return;
            seen = true;
            dialog->reject();
        });
        poll.start(50);
        QTest::mouseClick(buttonNamed(button), Qt::LeftButton);
        poll.stop();
        // Put back before the first check, which could leave the function early. From here on a
        // file dialog nobody answers fails the test instead of waiting for a user, and nullopt
        // acts as a cancel.
        FileDialog::setFallbackHandler([](const FileDialog::Request &request) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected file dialog in ") + request.initialFolder), __FILE__,
                         __LINE__);
            return std::optional<QString>();
        });

        QVERIFY(seen);
        // Both lists are sorted, so the dialog's own order does not matter.
        names.sort();
        QStringList expected = listed;
        expected.sort();
        QCOMPARE(names, expected);
        // Accepts "2024/03/05 9:07" as well as "2024/03/05 09:07", but not a date such as
        // "3/5/24".
        const QRegularExpression japaneseDate(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$"));
        for (const QString &date : dates)
            QVERIFY2(japaneseDate.match(date).hasMatch(), qPrintable(date));
        // Sizes in the program's language (its own words for them come with the application's translator).
        for (const QString &size : sizes)
            QCOMPARE(size, QLocale().formattedDataSize(1));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }

    // 書庫参照 with an empty box asks for an archive first, then lists it.
    void archiveButtonOnAnEmptyBox_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("an archive chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void archiveButtonOnAnEmptyBox()
    {
        QFETCH(bool, chosen);
        makeLzh(QStringLiteral("GAMES.LZH"), {QStringLiteral("ONE.DSK"), QStringLiteral("TWO.DSK")});
        const QString archive = path(QStringLiteral("GAMES.LZH"));
        FileDialog::setHandler([&](const FileDialog::Request &request) {
            m_requests << request;
            return chosen ? std::optional<QString>(archive) : std::nullopt;
        });
        QTest::mouseClick(buttonNamed(QStringLiteral("Bsyosan")), Qt::LeftButton);
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().kind, FileDialog::Kind::Open);
        // Only the first filter counts, being the one the dialog opens with. Its label names the
        // upper-case endings, while its patterns hold both cases.
        QCOMPARE(FileDialog::toQtFilter(m_requests.first().filter).split(QStringLiteral(";;")).first(),
                 QStringLiteral("書庫(*.LZH,*.ZIP) (*.LZH *.lzh *.ZIP *.zip)"));
        if (!chosen) {
            QVERIFY(!m_chooser->isVisible());
            QVERIFY(m_form->isEnabled());
            QVERIFY(m_form->diskB->currentText().isEmpty());
            return;
        }
        QVERIFY(m_chooser->isVisible());
        // The form stays disabled for as long as the chooser is open.
        QVERIFY(!m_form->isEnabled());
        QCOMPARE(m_form->diskB->currentText(), archive);
        QCOMPARE(m_chooser->memberList->count(), 2);
        // Row 1 is the second member, so a chooser that ignored the selection and took the first
        // would give ONE.DSK.
        m_chooser->memberList->setCurrentRow(1);
        QTest::mouseClick(m_chooser->okButton, Qt::LeftButton);
        // The box joins archive and member with an asterisk, as in "GAMES.LZH*TWO.DSK" after the
        // directory.
        QCOMPARE(m_form->diskB->currentText(), archive + QStringLiteral("*TWO.DSK"));
    }

    // The chooser: a Japanese title naming its archive, キャンセル, over the media dialog.
    void chooserTitleButtonsAndPlace()
    {
        makeLzh(QStringLiteral("ゲーム集.LZH"), {QStringLiteral("A.DSK")});
        m_form->move(300, 200);
        // With an archive already in the box, the button goes straight to the chooser and no file
        // is asked for.
        m_form->tape->setEditText(path(QStringLiteral("ゲーム集.LZH")));
        QTest::mouseClick(buttonNamed(QStringLiteral("tasyosan")), Qt::LeftButton);
        QVERIFY(m_chooser->isVisible());
        QCOMPARE(m_chooser->windowTitle(), QStringLiteral("「ゲーム集.LZH」の中のファイル"));
        QCOMPARE(m_chooser->okButton->text(), QStringLiteral("OK"));
        QCOMPARE(m_chooser->cancelButton->text(), QStringLiteral("キャンセル"));
        QVERIFY(m_chooser->cancelButton->fontMetrics().horizontalAdvance(m_chooser->cancelButton->text()) <
                m_chooser->cancelButton->width());
        // Centred on the media dialog.
        const QPoint offset = m_chooser->frameGeometry().center() - m_form->frameGeometry().center();
        // The sum of both distances may be 4 pixels, which leaves room for rounded centres: an
        // offset of 2,-2 passes, 3,2 does not.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        QTest::mouseClick(m_chooser->cancelButton, Qt::LeftButton);
        QVERIFY(!m_chooser->isVisible());
        QVERIFY(m_form->isEnabled());
    }
};

QTEST_MAIN(MediaFindTest)
#include "tst_mediafind.moc"
