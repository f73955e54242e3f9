/*
 * Drives a media dialog and its member chooser with simulated clicks and keys, then compares the
 * box texts, the settings record, the list files on disk and the message boxes shown. Before each
 * test, init() makes a new start-up directory and records message boxes instead of showing them;
 * start() then builds the chooser, builds the dialog and joins the two. List files and settings
 * that a test needs at start-up must be in place before start(). Closing the dialog writes
 * disklog, romlog and taplog, and restart() reads them back with a cleared settings record. Most
 * tests take their rows from the _data function of the same name.
 */
#include "core/Sjis.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace FileDialog = platform::FileDialog;
namespace MessageBox = platform::MessageBox;
using platform::DynamicLibrary;

namespace {

// The names are the object names that box() looks up. Their order matters too: chooser() expects
// target() to equal the index in this list, so DiskA is 0 and Tape is 4.
const QStringList boxNames{"DiskA", "DiskB", "Slot1", "Slot2", "Tape"};

/// The browse button of each media box, and its archive-browse button.
QString browseButtonOf(const QString &box)
{
    static const QHash<QString, QString> buttons{{"DiskA", "diska_san"},
                                                 {"DiskB", "diskb_san"},
                                                 {"Slot1", "Button1"},
                                                 {"Slot2", "Slot2_san"},
                                                 {"Tape", "Button2"}};
    // A name missing from the table gives an empty string, so click() is then asked for a button
    // without a name.
    return buttons.value(box);
}

QString archiveButtonOf(const QString &box)
{
    // The keys must match boxNames, as in the table above; a new box needs a row in both and in
    // fieldOf().
    static const QHash<QString, QString> buttons{{"DiskA", "Asyosan"},
                                                 {"DiskB", "Bsyosan"},
                                                 {"Slot1", "sl1syosan"},
                                                 {"Slot2", "sl2syosan"},
                                                 {"Tape", "tasyosan"}};
    return buttons.value(box);
}

// Reads only the list, not the text in the edit field. A list without entries gives {} while one
// blank entry gives {""}, a difference the history rows depend on.
QStringList entriesOf(const QComboBox *box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    return entries;
}

QString fieldOf(const LaunchSettings &s, const QString &box)
{
    // Built anew on each call, unlike the static button tables, because the values are those the
    // record holds at this moment.
    const QHash<QString, QString> fields{
        {"DiskA", s.diskA}, {"DiskB", s.diskB}, {"Slot1", s.slot1}, {"Slot2", s.slot2}, {"Tape", s.tape}};
    return fields.value(box);
}

QString corpus(const QString &name)
{
    // The archives lie in the lzh folder under PINORUN_TESTDATA. With the variable unset the
    // result is a path such as "/lzh/regression/multiple.lzh", so the tests that read a corpus
    // archive need it.
    return qEnvironmentVariable("PINORUN_TESTDATA") + QStringLiteral("/lzh/") + name;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one: a comparison with QByteArray("")
    // passes only if the file exists and holds no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The file is opened without text mode, so CR and LF reach the disk as given. Earlier content
    // is replaced, and a short or failed write returns false, since write() then reports fewer
    // bytes or -1.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Makes an LZH archive with an independent archiver (`lha a`): the members in the given order,
/// each holding its own name. Returns false when the archive could not be made.
bool makeArchive(const QString &archivePath, const QStringList &members)
{
    // The member files live only until this function returns. Since lha runs inside this folder,
    // archivePath should be absolute, or the archive would be made here and removed with it.
    QTemporaryDir work;
    for (const QString &member : members) {
        // A member such as "sub/M.ROM" needs its folder first, because opening a file for writing
        // creates no folders.
        QDir().mkpath(QFileInfo(work.filePath(member)).path());
        if (!writeBytes(work.filePath(member), member.toUtf8()))
            return false;
    }
    QProcess lha;
    // Running inside the work folder lets the members be passed by relative name, so the archive
    // stores "sub/M.ROM" and not a temporary path.
    lha.setWorkingDirectory(work.path());
    lha.start(QStringLiteral("lha"), QStringList{QStringLiteral("a"), archivePath} + members);
    // waitForFinished() is false when lha could not be started or took longer than 60 seconds. The
    // file is checked as well, so an exit code of 0 without an archive still counts as failure.
    return lha.waitForFinished(60000) && lha.exitCode() == 0 && QFile::exists(archivePath);
}

} // namespace

/// The media dialog in a temporary start-up directory, with its chooser.
class MediaDialogTest : public QObject
{
    Q_OBJECT

private:
    // The dialog's start-up directory, where the list files are. It stays the same across
    // restart(), which is how the lists survive.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The dialog works on this very object: tests read its changes here, and values put here later
    // appear in the controls after loadFromSettings().
    LaunchSettings m_settings;
    // Declared before m_form, so that even the implicit destruction removes the dialog first and
    // the chooser it was given afterwards.
    std::unique_ptr<MemberChooser> m_chooser;
    std::unique_ptr<MediaDialog> m_form;
    // Message boxes in the order shown, filled by the handler that init() installs.
    QList<MessageBox::Shown> m_boxes;
    // File dialog requests in the order made, filled during browse().
    QList<FileDialog::Request> m_requests;

    /// Creates the dialog as at program start.
    void start()
    {
        // The chooser must exist before attachChooser() hands its pointer to the dialog. A second
        // start() in one test has to go through restart(), which removes the old dialog before the
        // old chooser.
        m_chooser = std::make_unique<MemberChooser>();
        m_form = std::make_unique<MediaDialog>(m_settings, m_dir->path());
        m_form->attachChooser(m_chooser.get());
    }

    /// Closes the dialog as the user does, ends the program and starts it again.
    void restart()
    {
        // Closing comes first because it writes the list files. The record is then reset, so
        // whatever the new dialog shows in its lists can only come from disk.
        closeForm();
        m_form.reset();
        m_chooser.reset();
        m_settings = LaunchSettings();
        start();
    }

    void showForm()
    {
        m_form->show();
        // A failed check in a helper returns from the helper alone; the failure is recorded, but
        // the calling test goes on with its next line.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void closeForm()
    {
        // Some tests, such as history(), never show the dialog themselves. Showing it first makes
        // close() act on an open window, as it would for a user.
        if (!m_form->isVisible())
            showForm();
        m_form->close();
    }

    // Gives null when no combo box has that object name, so callers must pass a name from
    // boxNames.
    QComboBox *box(const QString &name) const { return m_form->findChild<QComboBox *>(name); }

    void click(const QString &button)
    {
        auto *b = m_form->findChild<QPushButton *>(button);
        // Returns before the null pointer could be clicked and prints the name that was not found.
        QVERIFY2(b, qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }

    /// Browses for a box; the file dialog answers `answer` (no value: cancelled).
    void browse(const QString &boxName, const std::optional<QString> &answer)
    {
        // The answer is captured by value, and the handler serves just the one click below: the
        // dialog has to ask for the file while that click is being handled.
        FileDialog::setHandler([this, answer](const FileDialog::Request &request) {
            m_requests << request;
            return answer;
        });
        click(browseButtonOf(boxName));
        // Removed at once, so that a later click in the same test cannot receive this answer
        // again.
        FileDialog::setHandler(nullptr);
    }

    QString file(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    static QString libraryFile()
    {
        // Follows the library directory in force at the time of the call. requireLibrary()
        // therefore has to run before a test points that directory elsewhere, as libraryMissing()
        // does.
        return QDir(DynamicLibrary::libraryDirectory())
            .filePath(DynamicLibrary::platformFileName(QStringLiteral("UNLHA32.DLL")));
    }

    // A missing library counts as a failure, not as a skipped test, and the message names the path
    // that was looked for.
    void requireLibrary() { QVERIFY2(QFile::exists(libraryFile()), qPrintable(libraryFile() + " is not built")); }

private slots:
    void init()
    {
        // A new directory for each test and each data row, so no list file from an earlier row can
        // be read.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = LaunchSettings();
        m_boxes.clear();
        m_requests.clear();
        // Records the box and answers Ok at once, so nothing waits for a user. A test that expects
        // silence checks that m_boxes is empty.
        MessageBox::setHandler([this](const MessageBox::Shown &shown) {
            m_boxes << shown;
            return MessageBox::Button::Ok;
        });
        // Two tests redirect the library directory. Setting it here and again in cleanup() keeps
        // that change out of the tests that follow.
        DynamicLibrary::setLibraryDirectory(QString());
    }

    void cleanup()
    {
        // The dialog goes first, while the chooser it points to and its start-up directory still
        // exist. QTest calls cleanup() after a failed test too, so the handlers, which capture
        // this, do not stay installed.
        m_form.reset();
        m_chooser.reset();
        m_dir.reset();
        MessageBox::setHandler(nullptr);
        FileDialog::setHandler(nullptr);
        DynamicLibrary::setLibraryDirectory(QString());
    }

    void history_data()
    {
        // history() reads these columns by name and type, so a renamed or retyped column must
        // change there as well.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("boxes"); // the boxes the file is read into
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QString>("browseBox"); // empty: no browsing
        QTest::addColumn<QString>("browsePath");
        QTest::addColumn<QStringList>("listsAtStart");
        QTest::addColumn<QByteArray>("bytesAfterClose");
        QTest::addColumn<QStringList>("listsAfterRestart");

        const QStringList disks{"DiskA", "DiskB"};
        // No file gives a list without entries, and closing then writes a file of zero bytes. The
        // next start reads that file as one blank entry, so {} becomes {""} after the restart.
        QTest::newRow("first start without a file") << "disklog" << disks << QByteArray() << ""
                                                    << "" << QStringList{} << QByteArray("") << QStringList{""};
        // QByteArray("") is empty but not null, so the file is written. Its single blank entry is
        // saved as "\r\n", which reads back as one blank entry, not two: a final line end starts
        // no further entry.
        QTest::newRow("an empty file gives one empty entry")
            << "disklog" << disks << QByteArray("") << ""
            << "" << QStringList{""} << QByteArray("\r\n") << QStringList{""};
        // The last line has no line end in the file and is still read. On closing it gains CR LF,
        // so the four entries are saved as four ended lines.
        QTest::newRow("empty lines and repeats stay")
            << "romlog" << QStringList{"Slot1", "Slot2"} << QByteArray("/r/A.ROM\r\n\r\n/r/A.ROM\r\n/r/B.ROM") << ""
            << "" << QStringList{"/r/A.ROM", "", "/r/A.ROM", "/r/B.ROM"}
            << QByteArray("/r/A.ROM\r\n\r\n/r/A.ROM\r\n/r/B.ROM\r\n")
            << QStringList{"/r/A.ROM", "", "/r/A.ROM", "/r/B.ROM"};
        QTest::newRow("LF line ends read, written back as CR LF")
            << "taplog" << QStringList{"Tape"} << QByteArray("/t/A.CAS\n/t/B.CAS\n") << ""
            << "" << QStringList{"/t/A.CAS", "/t/B.CAS"} << QByteArray("/t/A.CAS\r\n/t/B.CAS\r\n")
            << QStringList{"/t/A.CAS", "/t/B.CAS"};
        // The bytes 87 40 must be read as ① and written back as the same two bytes, as must the
        // kana before them.
        QTest::newRow("Windows-31J byte for byte")
            << "disklog" << disks << QByteArray("/m/\x83\x51\x81\x5b\x83\x80\x87\x40.DSK\r\n") << ""
            << "" << QStringList{"/m/ゲーム①.DSK"} << QByteArray("/m/\x83\x51\x81\x5b\x83\x80\x87\x40.DSK\r\n")
            << QStringList{"/m/ゲーム①.DSK"};
        // Any bytes but LF are kept: lines read into the lists and written back as they were.
        const auto keptRow = [](const char *name, const QList<QByteArray> &lines) {
            // The same bytes serve as the input and as the expected output, while the expected
            // entries come from sjis::decode(). The row thus checks that reading and writing undo
            // each other for these lines.
            QByteArray bytes;
            QStringList entries;
            for (const QByteArray &line : lines) {
                bytes += line + "\r\n";
                entries << sjis::decode(line);
            }
            QTest::newRow(name) << "disklog" << QStringList{"DiskA", "DiskB"} << bytes << ""
                                << "" << entries << bytes << entries;
        };
        QByteArray every;
        // The counter is an int, since an 8-bit one would never reach 256. Leaving out LF puts CR
        // directly before 0x0E, so this line also shows that a lone CR inside a line is kept.
        for (int b = 0; b < 256; ++b) {
            if (b != '\n')
                every += static_cast<char>(b);
        }
        QByteArray pairs;
        for (int lead = 0; lead < 256; ++lead) {
            for (int second = 0; second < 256; ++second) {
                // LF is left out as a second byte too, because the file would be split into two
                // lines there.
                if (sjis::isLeadByte(static_cast<unsigned char>(lead)) && second != '\n')
                    pairs += QByteArray(1, static_cast<char>(lead)) + static_cast<char>(second);
            }
        }
        keptRow("every byte and every lead and second byte kept", {every, pairs, "/m/" + pairs});
        QList<QByteArray> odd{"/m/\x80\xa0\xfd\xfe\xff.DSK", "/m/\x81\x30.DSK", "/m/\x98\x7a\x85\x40\xeb\x40.DSK",
                              "/m/\xef\x40\xfc\x4c\\\x85\x5c.DSK", "/m/\xed\x40\xee\xfc\xfa\x4a\xfa\x54\x87\x90.DSK"};
        // Puts each byte from 0x80 to 0xFF last on its line, directly before CR LF. A lead byte in
        // that place must not take the CR as its second byte, or the entry would change and the
        // line end would be damaged.
        for (int b = 0x80; b < 256; ++b)
            odd << "/m/q" + QByteArray(1, static_cast<char>(b));
        keptRow("odd sequences and bytes at line ends kept", odd);
        // Browsing to a path already listed still sets the box text, but the file keeps its single
        // line.
        QTest::newRow("a path in the list is not added again")
            << "disklog" << disks << QByteArray("/m/GAME.DSK\r\n") << "DiskA"
            << "/m/GAME.DSK" << QStringList{"/m/GAME.DSK"} << QByteArray("/m/GAME.DSK\r\n")
            << QStringList{"/m/GAME.DSK"};
        // Entries are compared letter by letter, so GAME.DSK and game.dsk both stay, the new one
        // after the old.
        QTest::newRow("other letter case is a new entry")
            << "disklog" << disks << QByteArray("/m/GAME.DSK\r\n") << "DiskA"
            << "/m/game.dsk" << QStringList{"/m/GAME.DSK"} << QByteArray("/m/GAME.DSK\r\n/m/game.dsk\r\n")
            << QStringList{"/m/GAME.DSK", "/m/game.dsk"};
        QTest::newRow("a DiskB choice lands in both disk lists")
            << "disklog" << disks << QByteArray("/m/A.DSK\r\n") << "DiskB"
            << "/m/NEW.DSK" << QStringList{"/m/A.DSK"} << QByteArray("/m/A.DSK\r\n/m/NEW.DSK\r\n")
            << QStringList{"/m/A.DSK", "/m/NEW.DSK"};
        QTest::newRow("a Slot2 choice lands in both ROM lists")
            << "romlog" << QStringList{"Slot1", "Slot2"} << QByteArray() << "Slot2"
            << "/r/NEW.ROM" << QStringList{} << QByteArray("/r/NEW.ROM\r\n") << QStringList{"/r/NEW.ROM"};
        // The blank entry read from "\r\n" is kept, and the choice is added behind it, giving
        // "\r\n/t/NEW.CAS\r\n".
        QTest::newRow("a tape choice") << "taplog" << QStringList{"Tape"} << QByteArray("\r\n") << "Tape"
                                       << "/t/NEW.CAS" << QStringList{""} << QByteArray("\r\n/t/NEW.CAS\r\n")
                                       << QStringList{"", "/t/NEW.CAS"};
    }

    void history()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, boxes);
        QFETCH(QByteArray, before);
        QFETCH(QString, browseBox);
        QFETCH(QString, browsePath);
        QFETCH(QStringList, listsAtStart);
        QFETCH(QByteArray, bytesAfterClose);
        QFETCH(QStringList, listsAfterRestart);

        const QString path = m_dir->filePath(fileName);
        // The file has to be there before start(), as the lists are compared right after it. A
        // null value leaves the directory without the file.
        if (!before.isNull())
            QVERIFY(writeBytes(path, before));
        start();
        for (const QString &name : boxes)
            QCOMPARE(entriesOf(box(name)), listsAtStart);

        if (!browseBox.isEmpty())
            browse(browseBox, browsePath);
        // Only the browsed box shows the chosen path; a history entry sets no text.
        for (const QString &name : boxNames) {
            // Without browsing, browseBox is empty and matches no box, so each box and its setting
            // must be empty even when its list has entries.
            const QString text = name == browseBox ? browsePath : QString();
            QCOMPARE(box(name)->currentText(), text);
            QCOMPARE(fieldOf(m_settings, name), text);
        }
        closeForm();
        QCOMPARE(readBytes(path), bytesAfterClose);
        // Closing writes the other two files as well. Their lists are empty here, so they must
        // exist with zero bytes; a missing one would read as "<unreadable>".
        for (const char *other : {"disklog", "romlog", "taplog"}) {
            if (fileName != QLatin1String(other))
                QCOMPARE(readBytes(file(other)), QByteArray(""));
        }

        // The dialog is already closed, so restart() shows it and closes it a second time. That
        // second save must leave the entries as they were.
        restart();
        for (const QString &name : boxes)
            QCOMPARE(entriesOf(box(name)), listsAfterRestart);
        // Further closes and starts change nothing.
        restart();
        for (const QString &name : boxes)
            QCOMPARE(entriesOf(box(name)), listsAfterRestart);
    }

    void typedTextIsTheSetting_data()
    {
        QTest::addColumn<QString>("boxName");
        for (const QString &name : boxNames)
            QTest::newRow(qPrintable(name)) << name;
    }

    void typedTextIsTheSetting()
    {
        QFETCH(QString, boxName);
        // One entry in each file, so the selected box starts with a count of 1 whichever row is
        // running.
        QVERIFY(writeBytes(file("disklog"), "/m/GAME.DSK\r\n"));
        QVERIFY(writeBytes(file("romlog"), "/m/GAME.ROM\r\n"));
        QVERIFY(writeBytes(file("taplog"), "/m/GAME.CAS\r\n"));
        start();
        showForm();
        // Focus takes effect only in the active window, so the test waits for that before sending
        // keys.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QComboBox *b = box(boxName);
        b->setFocus();
        QTRY_VERIFY(b->hasFocus());

        // Typing the start of a history entry neither completes it nor, with Enter, adds an entry.
        QTest::keyClicks(b, QStringLiteral("/m/G"));
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(b->currentText(), QStringLiteral("/m/G"));
        QCOMPARE(fieldOf(m_settings, boxName), QStringLiteral("/m/G"));
        // By default an editable QComboBox appends typed text to its list on Enter, which would
        // make this 2, and it completes typed text from its entries.
        QCOMPARE(b->count(), 1);

        // Picking the history entry makes it the setting.
        b->setCurrentIndex(-1);
        QTest::keyClick(b, Qt::Key_Down);
        QCOMPARE(fieldOf(m_settings, boxName), b->itemText(0));
        closeForm();
        // The first letter of the box name selects the file: D for disklog, S for romlog,
        // otherwise taplog. One CR LF means one entry, so the typed "/m/G" was not saved as
        // history.
        QCOMPARE(readBytes(file(boxName.startsWith('D')   ? "disklog"
                                : boxName.startsWith('S') ? "romlog"
                                                          : "taplog"))
                     .count("\r\n"),
                 1);
    }

    void recordAndControls()
    {
        // Set before start(), because the dialog turns -1 into a real choice while it is being set
        // up.
        m_settings.slot1Mapper = -1;
        m_settings.slot2Mapper = -1;
        start();
        // With no mapper chosen, both lists show "Konami 16k", and the record says so.
        QCOMPARE(m_form->slot1Mapper->currentText(), QStringLiteral("Konami 16k"));
        QCOMPARE(m_form->slot2Mapper->currentText(), QStringLiteral("Konami 16k"));
        // The record holds the index in the list, so -1 has become 1, the index of "Konami 16k".
        QCOMPARE(m_settings.slot1Mapper, 1);
        QCOMPARE(m_settings.slot2Mapper, 1);
        // Six entries give the indexes 0 to 5, so the 5 chosen below is the last one.
        QCOMPARE(m_form->slot1Mapper->count(), 6);
        QVERIFY(m_form->diskDriveCheck->isChecked());

        showForm();
        QTest::mouseClick(m_form->diskDriveCheck, Qt::LeftButton);
        // The box was ticked at start, so one click clears it, and the record follows without
        // closing the dialog.
        QVERIFY(!m_settings.diskDrive);
        m_form->slot2Mapper->setCurrentIndex(5);
        QCOMPARE(m_settings.slot2Mapper, 5);

        // A loaded configuration shows in the controls.
        m_settings.diskB = QStringLiteral("/m/B.LZH*B.DSK");
        m_settings.slot1Mapper = 4;
        m_settings.diskDrive = true;
        // Changing the record alone does not update the controls; this call copies it into them.
        m_form->loadFromSettings();
        QCOMPARE(m_form->diskB->currentText(), QStringLiteral("/m/B.LZH*B.DSK"));
        QCOMPARE(m_form->slot1Mapper->currentText(), QStringLiteral("Ascii 8k"));
        QVERIFY(m_form->diskDriveCheck->isChecked());
        // Loading a path sets the box text only and adds no entry to the list.
        QCOMPARE(m_form->diskB->count(), 0);
    }

    void tabOrder()
    {
        start();
        showForm();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->diskA->setFocus();
        QTRY_VERIFY(m_form->diskA->hasFocus());
        // The reading order: each row left to right, its box under it, and round again.
        const QStringList expected{"DiskA", "diskb_san", "Bsyosan",   "DiskB",   "Button1", "sl1syosan", "type1",
                                   "Slot1", "Slot2_san", "sl2syosan", "type2",   "Slot2",   "Button2",   "tasyosan",
                                   "Tape",  "diskdrive", "diska_san", "Asyosan", "DiskA"};
        QStringList visited{"DiskA"};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            // Climbs to the nearest ancestor with an object name, so focus inside a box counts as
            // the box.
            while (focus && focus->objectName().isEmpty())
                focus = focus->parentWidget(); // the line edit inside an editable box
            visited << (focus ? focus->objectName() : QString());
        }
        QCOMPARE(visited, expected);
    }

    void browseRequest_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("folder");

        // First everything the box can use, its images and both kinds of archive; then each alone.
        const QString tail =
            QStringLiteral("ＬＺＨ圧縮ファイル(*.LZH)|*.lzh|ＺＩＰ圧縮ファイル(*.ZIP)|*.zip|すべてのファイル(*.*)|*.*");
        // Labels and patterns alternate, separated by "|". The combined entry stands first because
        // the request is expected to preselect index 0.
        const QString disk = QStringLiteral("Diskイメージと書庫(*.DSK,*.LZH,*.ZIP)|*.DSK;*.LZH;*.ZIP|"
                                            "Diskイメージ(*.DSK)|*.DSK|") +
                             tail;
        const QString rom =
            QStringLiteral("ROMイメージと書庫(*.ROM,*.MX1,*.MX2,*.MSX,*.LZH,*.ZIP)|*.ROM;*.MX1;*.MX2;*.MSX;*.LZH;*.ZIP|"
                           "ROMイメージ(*.ROM,*.MX1,*.MX2,*.MSX)|*.ROM;*.MX1;*.MX2;*.MSX|") +
            tail;
        const QString cas = QStringLiteral("カセットファイルと書庫(*.CAS,*.LZH,*.ZIP)|*.CAS;*.LZH;*.ZIP|"
                                           "カセットファイル(*.CAS)|*.CAS|") +
                            tail;
        QTest::newRow("empty disk box") << "DiskA"
                                        << "" << disk << "";
        QTest::newRow("disk B, no folder part") << "DiskB"
                                                << "GAME.DSK" << disk << "";
        // The folder keeps its final slash, here "/m/roms/"; a text without a slash gives no
        // folder, as in the row before.
        QTest::newRow("ROM path") << "Slot1"
                                  << "/m/roms/A.ROM" << rom << "/m/roms/";
        // The member part has to go before the folder is taken. Cutting the whole text at its last
        // slash would give "/m/arc/R.LZH*sub/".
        QTest::newRow("ROM member: the archive's folder") << "Slot2"
                                                          << "/m/arc/R.LZH*sub/A.ROM" << rom << "/m/arc/";
        // The first asterisk belongs to the folder x*y, so cutting there would leave "/t/". Only
        // the asterisk after T.LZH separates the member.
        QTest::newRow("tape") << "Tape"
                              << "/t/x*y/T.LZH*A.CAS" << cas << "/t/x*y/";
    }

    void browseRequest()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(QString, filter);
        QFETCH(QString, folder);

        start();
        showForm();
        box(boxName)->setEditText(text);
        browse(boxName, std::nullopt);
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().kind, FileDialog::Kind::Open);
        QCOMPARE(m_requests.first().filter, filter);
        QCOMPARE(m_requests.first().filterIndex, 0);
        QCOMPARE(m_requests.first().initialFolder, folder);
        // Cancelled: nothing changes.
        QCOMPARE(box(boxName)->currentText(), text);
        // No list file was written in this test, so the list began empty and a cancelled dialog
        // must leave it so.
        QCOMPARE(box(boxName)->count(), 0);
        QVERIFY(!m_chooser->isVisible());
        QVERIFY(m_form->isEnabled());
    }

    void browseToArchive_data()
    {
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<bool>("cancelAfterwards"); // browse again and cancel the file dialog
        QTest::addColumn<bool>("opensChooser");

        QTest::newRow("GAMES.LZH") << "GAMES.LZH" << false << true;
        QTest::newRow("games.lzh") << "games.lzh" << false << true;
        // Capitals matter for this ending: .LZH and .lzh open the chooser, while .Lzh is treated
        // as a plain image. The mixed-case .Zip row below does open it.
        QTest::newRow(".Lzh is an image") << "GAMES.Lzh" << false << false;
        // The name opens the chooser; the content (LZH here) picks the library that lists it.
        QTest::newRow("GAMES.ZIP") << "GAMES.ZIP" << false << true;
        QTest::newRow("games.Zip") << "games.Zip" << false << true;
        // After the cancel the box still holds a path ending in .LZH. A cancelled file dialog must
        // not open the chooser again because of that text.
        QTest::newRow("cancelled after an archive") << "GAMES.LZH" << true << false;
    }

    void browseToArchive()
    {
        QFETCH(QString, archiveName);
        QFETCH(bool, cancelAfterwards);
        QFETCH(bool, opensChooser);
        requireLibrary();

        const QString archivePath = m_dir->filePath(archiveName);
        QVERIFY(makeArchive(archivePath, {"TAPE1.CAS", "TAPE2.CAS"}));
        start();
        showForm();
        browse("Tape", archivePath);
        // The archive path is in the box as soon as the file is chosen, before a member is picked,
        // so cancelling the chooser leaves it there.
        QCOMPARE(m_form->tape->currentText(), archivePath);
        if (cancelAfterwards) {
            QVERIFY(m_chooser->isVisible());
            QTest::mouseClick(m_chooser->cancelButton, Qt::LeftButton);
            QVERIFY(m_form->isEnabled());
            browse("Tape", std::nullopt);
            QCOMPARE(m_form->tape->currentText(), archivePath);
        }
        QCOMPARE(m_chooser->isVisible(), opensChooser);
        QCOMPARE(m_form->isEnabled(), !opensChooser);
        if (opensChooser) {
            QCOMPARE(entriesOf(m_form->tape), QStringList{archivePath});
            // No row has been selected, so OK takes the first member, TAPE1.CAS.
            QTest::mouseClick(m_chooser->okButton, Qt::LeftButton);
            QCOMPARE(m_form->tape->currentText(), archivePath + "*TAPE1.CAS");
            QCOMPARE(m_settings.tape, archivePath + "*TAPE1.CAS");
            QVERIFY(m_form->isEnabled());
        }
        closeForm();
        // The history holds the archive path without the member, and holds it once even when the
        // chooser was used. The file is in Windows-31J, hence the encoding of the expected path.
        QCOMPARE(readBytes(file("taplog")), sjis::encode(archivePath) + "\r\n");
        QVERIFY(m_boxes.isEmpty());
    }

    void chooser_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("archive");   // "made:" + a folder inside the start-up directory, or a corpus name
        QTest::addColumn<QString>("oldMember"); // the member the box names already, if any
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<int>("pick");

        // The names are deliberately not in alphabetical order, so a chooser that sorted them
        // would fail the comparison.
        const QStringList made{"Z.DSK", "sub/M.ROM", "A.DSK"};
        QTest::newRow("made by lha, in its order") << "DiskA"
                                                   << "made:"
                                                   << "" << made << 2;
        QTest::newRow("box names a member: it is replaced") << "DiskB"
                                                            << "made:"
                                                            << "*OLD.DSK" << made << 1;
        // The box text ends in "x*y/GAMES.LZH*A.DSK". Picking row 0 must give
        // "x*y/GAMES.LZH*Z.DSK", so the asterisk in the folder name has to survive the
        // replacement.
        QTest::newRow("archive in a folder with an asterisk") << "Tape"
                                                              << "made:x*y"
                                                              << "*A.DSK" << made << 0;
        QTest::newRow("corpus, five members")
            << "Slot1"
            << "regression/multiple.lzh"
            << "" << QStringList{"file1.txt", "file2-1.txt", "file2-2.txt", "file3.txt", "file4.txt"} << 3;
        QTest::newRow("corpus, folder part") << "Slot2"
                                             << "lha213/subdir.lzh"
                                             << "*X" << QStringList{"SUBDIR/SUBDIR2/HELLO.TXT"} << 0;
    }

    void chooser()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, archive);
        QFETCH(QString, oldMember);
        QFETCH(QStringList, members);
        QFETCH(int, pick);
        requireLibrary();

        QString archivePath;
        if (archive.startsWith(QLatin1String("made:"))) {
            // Drops the five characters of "made:", so "made:x*y" becomes the folder x*y inside
            // the start-up directory.
            const QString folder = m_dir->filePath(archive.mid(5));
            QVERIFY(QDir().mkpath(folder));
            archivePath = folder + QStringLiteral("/GAMES.LZH");
            QVERIFY(makeArchive(archivePath, members));
        } else {
            archivePath = corpus(archive);
        }
        start();
        showForm();
        box(boxName)->setEditText(archivePath + oldMember);
        click(archiveButtonOf(boxName));

        QVERIFY(m_chooser->isVisible());
        QVERIFY(!m_form->isEnabled());
        // While the chooser is open the dialog still has the full text, old member included; it is
        // replaced only by OK.
        QCOMPARE(m_form->archiveBoxText(), archivePath + oldMember);
        QCOMPARE(m_form->target(), boxNames.indexOf(boxName));
        QStringList listed;
        for (int i = 0; i < m_chooser->memberList->count(); ++i)
            listed << m_chooser->memberList->item(i)->text();
        QCOMPARE(listed, members);
        // Nothing is selected when the list opens, although OK without a selection takes the first
        // member.
        QVERIFY(m_chooser->memberList->selectedItems().isEmpty());

        m_chooser->memberList->setCurrentRow(pick);
        QTest::mouseClick(m_chooser->okButton, Qt::LeftButton);
        QVERIFY(!m_chooser->isVisible());
        QVERIFY(m_form->isEnabled());
        // Archive and member are joined by one asterisk. The loop then checks that only the target
        // box and its setting changed.
        const QString expected = archivePath + QLatin1Char('*') + members.at(pick);
        for (const QString &name : boxNames) {
            QCOMPARE(box(name)->currentText(), name == boxName ? expected : QString());
            QCOMPARE(fieldOf(m_settings, name), name == boxName ? expected : QString());
            QCOMPARE(box(name)->count(), 0); // the chooser's result enters no history
        }
        QVERIFY(m_boxes.isEmpty());
    }

    // ZIP archives made by Info-ZIP's zip and Python's zipfile (tests/data/zip/fixtures.py), listed by their
    // content whatever their name: the file members in the archive's order, the names as the archive means
    // them; folders are not offered. One that cannot be listed opens no chooser, showing a reason of its own.
    void zipChooser_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<QStringList>("members"); // empty: no chooser
        QTest::addColumn<QStringList>("boxes");   // the message boxes' texts
        QTest::addColumn<int>("pick");

        QTest::newRow("Info-ZIP, a folder")
            << "infozip.zip"
            << "GAMES.ZIP" << QStringList{"README.TXT", "GAME.ROM", "DISKS/GAME.DSK"} << QStringList() << 2;
        QTest::newRow("zipfile, Windows-31J without the flag, UTF-8 with it")
            << "python.zip"
            << "games.zip" << QStringList{"ソフト.DSK", "ディスク.DSK", "SUB/TAPE.CAS"} << QStringList() << 0;
        // The ending .LZH opens the chooser, but the members must match those of the ZIP row
        // above, since the content decides how it is listed.
        QTest::newRow("a ZIP named .LZH")
            << "python.zip"
            << "GAMES.LZH" << QStringList{"ソフト.DSK", "ディスク.DSK", "SUB/TAPE.CAS"} << QStringList() << 1;
        // An empty member list tells zipChooser() to expect no chooser, so such a row must name
        // the message text instead; its pick is not used.
        QTest::newRow("multi-part") << "split.zip"
                                    << "SPLIT.ZIP" << QStringList() << QStringList{"分割されたZIP書庫は扱えません。"}
                                    << 0;
        QTest::newRow("damaged central directory")
            << "damaged-signature.zip"
            << "BAD.ZIP" << QStringList() << QStringList{"ZIP書庫が壊れているため、読めません。"} << 0;
        QTest::newRow("bsdtar, data descriptors")
            << "bsdtar-deflate.zip"
            << "BSD.ZIP" << QStringList{"README.TXT", "GAME.DSK", "SAVE.DSK"} << QStringList() << 1;
    }

    void zipChooser()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, savedAs);
        QFETCH(QStringList, members);
        QFETCH(QStringList, boxes);
        QFETCH(int, pick);

        QTemporaryDir fixtures;
        const QString script = qEnvironmentVariable("PINORUN_SOURCE_DIR") + "/tests/data/zip/fixtures.py";
        // The fixtures are made anew for each row. execute() returns the exit code, or a negative
        // value if python3 could not be started or crashed, so both cases fail here.
        QCOMPARE(QProcess::execute("python3", {script, "make", fixtures.path()}), 0);
        const QString archivePath = m_dir->filePath(savedAs);
        QVERIFY(QFile::copy(fixtures.filePath(fixture), archivePath));
        start();
        showForm();
        // Puts a known name into the chooser first. If a listing did not replace the old members,
        // EARLIER.DSK would show up in the comparison below.
        m_chooser->setMembers({"EARLIER.DSK"});
        m_form->diskB->setEditText(archivePath);
        click("Bsyosan");

        QStringList shown;
        for (const MessageBox::Shown &box : m_boxes)
            shown << box.text;
        // Compares the texts in order; rows with a working archive expect an empty list, that is,
        // no message at all.
        QCOMPARE(shown, boxes);
        QCOMPARE(m_chooser->isVisible(), !members.isEmpty());
        QCOMPARE(m_form->isEnabled(), members.isEmpty());
        if (members.isEmpty()) {
            QCOMPARE(m_form->diskB->currentText(), archivePath);
            // With no chooser open there is nothing to pick, and the box has kept the plain
            // archive path.
            return;
        }
        QStringList listed;
        for (int i = 0; i < m_chooser->memberList->count(); ++i)
            listed << m_chooser->memberList->item(i)->text();
        QCOMPARE(listed, members);
        m_chooser->memberList->setCurrentRow(pick);
        QTest::mouseClick(m_chooser->okButton, Qt::LeftButton);
        QCOMPARE(m_form->diskB->currentText(), archivePath + QLatin1Char('*') + members.at(pick));
        QCOMPARE(m_settings.diskB, archivePath + QLatin1Char('*') + members.at(pick));
    }

    void archiveCannotBeOpened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("missing file") << "/no/such/GAMES.LZH";
        // Only a marker: the test turns this text into a path in the corpus folder, while the
        // other rows are used as written.
        QTest::newRow("not an archive") << "README.md";
        QTest::newRow("member of a missing archive") << "/no/such/GAMES.LZH*A.DSK";
    }

    void archiveCannotBeOpened()
    {
        QFETCH(QString, text);
        requireLibrary();
        start();
        showForm();
        m_chooser->setMembers({"EARLIER.DSK"});
        const QString boxText = text == QLatin1String("README.md") ? corpus(text) : text;
        m_form->diskA->setEditText(boxText);
        click("Asyosan");
        // With the library present, an archive that cannot be opened leads to no chooser and no
        // message, even though the chooser holds an earlier member. A missing library behaves
        // differently, as libraryMissing() shows.
        QVERIFY(!m_chooser->isVisible());
        QVERIFY(m_form->isEnabled());
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_form->diskA->currentText(), boxText);
    }

    // A library that cannot open archives lists nothing, and the chooser shows the list it had.
    void libraryWithoutOpen()
    {
        start();
        showForm();
        m_chooser->setMembers({"EARLIER.DSK"});
        QTemporaryDir stub;
        // The copy takes the file name under which the library is looked for, so it stands in for
        // the real one once the directory is switched.
        QVERIFY(QFile::copy(qEnvironmentVariable("PINORUN_BIN_DIR") + "/libunlha32_noopen.so",
                            stub.filePath("libunlha32.so")));
        // Switched after start(), so the test relies on the library being looked for when the
        // button is clicked.
        DynamicLibrary::setLibraryDirectory(stub.path());
        m_form->diskA->setEditText(corpus("regression/multiple.lzh"));
        click("Asyosan");
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(m_chooser->isVisible());
        QVERIFY(!m_form->isEnabled());
        QCOMPARE(m_chooser->memberList->count(), 1);
        // EARLIER.DSK is the only entry, so OK without a selection joins it to the archive named
        // in the box, although it did not come from there.
        QTest::mouseClick(m_chooser->okButton, Qt::LeftButton);
        QCOMPARE(m_form->diskA->currentText(), corpus("regression/multiple.lzh") + "*EARLIER.DSK");
        QVERIFY(m_form->isEnabled());
    }

    void libraryMissing_data()
    {
        QTest::addColumn<bool>("listedBefore");
        QTest::newRow("after a listing: the old list") << true;
        QTest::newRow("first use: an empty list") << false;
    }

    void libraryMissing()
    {
        QFETCH(bool, listedBefore);
        start();
        showForm();
        if (listedBefore) {
            // Must come before the switch to the empty directory, where the library would no
            // longer be found.
            requireLibrary();
            m_form->slot1->setEditText(corpus("regression/multiple.lzh"));
            click("sl1syosan");
            QVERIFY(m_chooser->isVisible());
            // Cancelling hides the chooser but keeps its five members, which the second half of
            // the test expects to see again.
            QTest::mouseClick(m_chooser->cancelButton, Qt::LeftButton);
        }
        QTemporaryDir empty;
        DynamicLibrary::setLibraryDirectory(empty.path());
        // This archive does not exist either, but the missing library is what gets reported, in a
        // single message.
        m_form->tape->setEditText("/t/OTHER.LZH*OLD.CAS");
        click("tasyosan");

        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, QStringLiteral("UNLHA32.DLLが存在しません。"));
        QVERIFY(m_chooser->isVisible());
        QVERIFY(!m_form->isEnabled());
        // Five is the number of members in multiple.lzh from the first listing; without that
        // listing the chooser opens empty.
        QCOMPARE(m_chooser->memberList->count(), listedBefore ? 5 : 0);

        QTest::mouseClick(m_chooser->okButton, Qt::LeftButton);
        // OK takes the first old member, file1.txt, and puts it in place of OLD.CAS. With an empty
        // list there is nothing to take, so OK leaves the text alone, the chooser open and the
        // dialog disabled.
        if (listedBefore) {
            QCOMPARE(m_form->tape->currentText(), QStringLiteral("/t/OTHER.LZH*file1.txt"));
            QVERIFY(!m_chooser->isVisible());
            QVERIFY(m_form->isEnabled());
        } else {
            QCOMPARE(m_form->tape->currentText(), QStringLiteral("/t/OTHER.LZH*OLD.CAS"));
            QVERIFY(m_chooser->isVisible());
            QVERIFY(!m_form->isEnabled());
        }
    }
};

// Supplies main() with the application object that widgets need. The include after it is required
// because the class with Q_OBJECT is defined in a .cpp file, so its generated code has to be
// compiled here.
QTEST_MAIN(MediaDialogTest)
#include "tst_media.moc"
