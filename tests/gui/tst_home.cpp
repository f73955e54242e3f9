// The emulators' folder (which one a start uses, choosing another), files given on the command line, and
// what the window shows of the folder and of each configuration.
#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "app/StartFolder.h"
#include "config/ConfigFile.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using platform::MessageBox::Button;
using platform::MessageBox::Icon;
using platform::MessageBox::Shown;

// Runs the program's start-up, file opening and configuration list against temporary folders. The
// environment is redirected once for the whole run, while init and cleanup give each test its own
// m_dir and message box handler. Tests that need windows call start() themselves; folderRules and
// messageBoxIcons do without, so m_windows stays null there and form() and media() must not be
// used.
class HomeTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home; // HOME and the XDG folders of every test
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    // Filled by the handler that init installs, in the order the boxes appear; an empty list means
    // that nothing was reported.
    QList<Shown> m_shown;
    // Declared after m_dir, so even without cleanup the windows would be destroyed before their
    // folder.
    std::unique_ptr<AppWindows> m_windows;

    // Absolute path inside the test's folder; it is valid only between init and cleanup, while
    // m_dir is set.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    /// Starts the program in a fresh emulators' folder holding the fMSX programs and `configs`.
    void start(const QList<std::pair<QString, LaunchSettings>> &configs = {})
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("cfgs"))));
        for (const QString &program : guitest::emulatorPrograms())
            guitest::writeFile(path(program));
        // saveConfig gets only a name and writes to cfgs under the current directory, so the
        // directory is changed first. The configurations are saved before the windows are created,
        // so that the list can show them from the start.
        QVERIFY(QDir::setCurrent(m_dir->path()));
        for (const auto &[name, settings] : configs)
            QVERIFY(config::saveConfig(name, settings));
        m_windows = createWindows();
        m_windows->mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow));
    }

    MainWindow *form() const { return m_windows->mainWindow; }
    MediaDialog *media() const { return m_windows->mediaDialog; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Each variable gets a subfolder of its own name, for example XDG_CONFIG_HOME points to
        // <home folder>/XDG_CONFIG_HOME. Nothing is then read from or written to the real user's
        // settings, and the later temporary folders are made below m_home too, through TMPDIR.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            const QString folder = m_home.filePath(QLatin1String(name));
            QVERIFY(QDir().mkpath(folder));
            qputenv(name, QFile::encodeName(folder));
        }
        // Comes after the environment is set, so that standard paths looked up from here on lie
        // under m_home.
        initApplication(*qApp);
        m_oldCwd = QDir::currentPath();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_shown.clear();
        // Stands in for the real box, which would block the test waiting for a click. It notes
        // what would have been shown and answers with the first button, so each box must offer at
        // least one.
        platform::MessageBox::setHandler([this](const Shown &box) {
            m_shown << box;
            return box.buttons.first();
        });
    }

    void cleanup()
    {
        // Done while the handlers are still installed, so a box raised during destruction is
        // answered as well. The current directory is moved away before m_dir removes the folder.
        m_windows.reset();
        platform::MessageBox::setHandler({});
        platform::FileDialog::setHandler({});
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    // Which folder a start uses: `--folder` always; from a terminal the current folder; from the desktop entry
    // the folder chosen last time while it exists, else the user's own folder.
    void folderRules_data()
    {
        // The argument "ARG" is a relative name, to be resolved against the current folder. In the
        // last column stands the source that must win, which folderRules turns into a path.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("remembered"); // "existing", "gone" or none
        QTest::addColumn<QString>("expected");   // "argument", "remembered", "current" or "fallback"

        QTest::newRow("terminal") << "" << false << ""
                                  << "current";
        QTest::newRow("terminal, something remembered") << "" << false << "existing"
                                                        << "current";
        QTest::newRow("terminal, --folder") << "ARG" << false << "existing"
                                            << "argument";
        QTest::newRow("desktop, nothing remembered") << "" << true << ""
                                                     << "fallback";
        QTest::newRow("desktop, remembered") << "" << true << "existing"
                                             << "remembered";
        QTest::newRow("desktop, remembered folder gone") << "" << true << "gone"
                                                         << "fallback";
        QTest::newRow("desktop, --folder") << "ARG" << true << "existing"
                                           << "argument";
    }

    void folderRules()
    {
        QFETCH(QString, argument);
        QFETCH(bool, desktop);
        QFETCH(QString, remembered);
        QFETCH(QString, expected);

        // Creates "current/ARG" and "chosen" but not "removed", which is what makes a remembered
        // folder count as gone.
        QVERIFY(QDir().mkpath(path(QStringLiteral("current/ARG"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("chosen"))));
        startfolder::Inputs inputs;
        inputs.argument = argument;
        inputs.desktop = desktop;
        // The current folder is passed as plain input; the process itself does not change
        // directory here.
        inputs.current = path(QStringLiteral("current"));
        inputs.fallback = startfolder::fallbackFolder();
        // Every row writes the remembered folder, even the empty one, because the stored value
        // lives in m_home and would otherwise carry over from the row before.
        if (remembered == QLatin1String("existing"))
            startfolder::rememberFolder(path(QStringLiteral("chosen")));
        else if (remembered == QLatin1String("gone"))
            startfolder::rememberFolder(path(QStringLiteral("removed")));
        else
            startfolder::rememberFolder(QString());
        // Read back from storage instead of being set directly, so saving and loading are tested
        // along with the choice.
        inputs.remembered = startfolder::rememberedFolder();

        const startfolder::Choice choice = startfolder::choose(inputs);
        const QString folder =
            expected == QLatin1String("argument")     ? path(QStringLiteral("current/ARG"))
            : expected == QLatin1String("remembered") ? path(QStringLiteral("chosen"))
            : expected == QLatin1String("current")
                ? path(QStringLiteral("current"))
                : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pinorun");
        // For "ARG" the result must be the full path <m_dir>/current/ARG, not the relative name
        // that was given.
        QCOMPARE(choice.folder, folder);
        QCOMPARE(choice.isFallback, expected == QLatin1String("fallback"));
        // The user's own folder is made with its cfgs on first use.
        if (choice.isFallback) {
            // Only the fallback is prepared here; the test expects the call to create both the
            // folder and the cfgs inside it.
            QVERIFY(startfolder::prepareFolder(choice.folder));
            QVERIFY(QFileInfo(choice.folder + QStringLiteral("/cfgs")).isDir());
        }
    }

    // Another folder chosen from the list's popup menu is remembered in ~/.config, and the program is told.
    void chooseFolder()
    {
        start();
        const QString other = path(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        QList<platform::FileDialog::Request> requests;
        // Takes the place of the folder dialog: the request is kept for the checks below, and the
        // answer is the folder made above.
        platform::FileDialog::setHandler([&](const platform::FileDialog::Request &request) {
            requests << request;
            return std::optional<QString>(other);
        });
        QSignalSpy chosen(form(), &MainWindow::folderChosen);
        auto *item = form()->configMenu->findChild<QAction *>(QStringLiteral("folder_po"));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().kind, platform::FileDialog::Kind::Folder);
        // The dialog has to open at the folder in use, not at the one remembered or the one about
        // to be chosen.
        QCOMPARE(requests.first().initialFolder, form()->startdir());
        // One signal with the new path as its first argument; the same path must already be stored
        // when the trigger returns.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), other);
        QCOMPARE(startfolder::rememberedFolder(), other);
        QVERIFY(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/pinorun/pinorun.conf")));

        // A cancelled dialog changes nothing.
        platform::FileDialog::setHandler([](const platform::FileDialog::Request &) { return std::nullopt; });
        // The spy keeps counting from before, so a size still at 1 means that the cancelled dialog
        // sent no second signal.
        item->trigger();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(startfolder::rememberedFolder(), other);
    }

    // The folder in use is shown in the list frame's tooltip and in the About box.
    void folderShown()
    {
        start();
        QVERIFY(form()->configGroup->toolTip().contains(form()->startdir()));
        form()->openAboutBox();
        const QLabel *shown = m_windows->aboutBox->emailLabel;
        QCOMPARE(shown->toolTip(), form()->startdir());
        QVERIFY(!shown->text().isEmpty());
        for (const QLabel *label : m_windows->aboutBox->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(QLatin1String("example")), qPrintable(label->text()));
    }

    // A file of each kind goes into its box in the settings, ready to launch; no configuration changes.
    void openFiles_data()
    {
        // Rows mix upper and lower case extensions and an order unlike that of the boxes: T.cas,
        // G.rom, D.dsk must give D.dsk in DiskA, G.rom in Slot1 and T.cas in Tape. A second file
        // of the same kind goes to the second box, as B.DSK does in DiskB.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("boxes"); // DiskA, DiskB, Slot1, Slot2, Tape, as file names

        QTest::newRow("a disk") << QStringList{"GAME.DSK"} << QStringList{"GAME.DSK", "", "", "", ""};
        QTest::newRow("two disks") << QStringList{"A.dsk", "B.DSK"} << QStringList{"A.dsk", "B.DSK", "", "", ""};
        QTest::newRow("a ROM") << QStringList{"GAME.ROM"} << QStringList{"", "", "GAME.ROM", "", ""};
        QTest::newRow("a .msx ROM and a .mx2")
            << QStringList{"X.msx", "Y.MX2"} << QStringList{"", "", "X.msx", "Y.MX2", ""};
        QTest::newRow("a tape") << QStringList{"T.CAS"} << QStringList{"", "", "", "", "T.CAS"};
        QTest::newRow("one of each") << QStringList{"T.cas", "G.rom", "D.dsk"}
                                     << QStringList{"D.dsk", "", "G.rom", "", "T.cas"};
    }

    void openFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, boxes);
        // The saved configuration "kept" is there to show, at the end, that opening files leaves
        // it alone.
        start({{QStringLiteral("kept"), LaunchSettings()}});
        QStringList paths;
        for (const QString &file : files) {
            // All files hold the same few bytes, so their kind can only be told from the name.
            guitest::writeFile(path(file), "image");
            paths << path(file);
        }
        form()->openFiles(paths);
        // Any box here would mean a file was refused. Its text is taken only when there is one,
        // since first() needs a non-empty list.
        QVERIFY2(m_shown.isEmpty(), m_shown.isEmpty() ? "" : qPrintable(m_shown.first().text));
        const LaunchSettings &s = form()->settings();
        // Same order as the "boxes" column, so the two lists can be compared index by index.
        const QStringList got{s.diskA, s.diskB, s.slot1, s.slot2, s.tape};
        QStringList expected;
        for (const QString &box : boxes)
            expected << (box.isEmpty() ? QString() : path(box));
        QCOMPARE(got, expected);
        // The settings alone are not enough: the media dialog's box has to show the new disk as
        // well, though the dialog was never opened.
        QCOMPARE(media()->diskA->currentText(), expected.at(0));
        QVERIFY(form()->isEnabled()); // ready to launch: no window in the way
        QFile kept(path(QStringLiteral("cfgs/kept")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Compared byte for byte with a freshly written default configuration, so even an
        // equivalent rewrite in another form would fail.
        QCOMPARE(kept.readAll(), config::writeConfig(LaunchSettings()));
    }

    // A file that is missing or of no known kind is reported, and goes nowhere.
    void openFilesRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << "GONE.DSK" << false;
        QTest::newRow("unknown kind") << "README.TXT" << true;
    }

    void openFilesRefused()
    {
        QFETCH(QString, file);
        QFETCH(bool, exists);
        start();
        if (exists)
            guitest::writeFile(path(file), "text");
        form()->openFiles({path(file)});
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().icon, Icon::Warning);
        // A missing file must be named with its full path; for an unknown kind the file name is
        // enough.
        QVERIFY(m_shown.first().text.contains(exists ? file : path(file)));
        const LaunchSettings &s = form()->settings();
        QVERIFY(s.diskA.isEmpty() && s.slot1.isEmpty() && s.tape.isEmpty());
    }

    // An archive opens the media dialog with the chooser over it; the member goes into the box of its kind.
    void openArchive_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("box"); // 0 disk A, 2 slot 1, 4 tape
        QTest::newRow("ZIP with a ROM") << "GAMES.ZIP"
                                        << "GAME.ROM" << 2;
        QTest::newRow("zip with a tape") << "tapes.zip"
                                         << "T.CAS" << 4;
        QTest::newRow("ZIP with a disk") << "DISKS.ZIP"
                                         << "D.DSK" << 0;
    }

    void openArchive()
    {
        QFETCH(QString, archive);
        QFETCH(QString, member);
        QFETCH(int, box);
        start();
        QVERIFY(QDir().mkpath(path(QStringLiteral("in"))));
        // The member is written to a folder of its own and zip is run from there, so the archive
        // lists it as GAME.ROM and not as in/GAME.ROM. The archive path is absolute for the same
        // reason and ends up in m_dir.
        guitest::writeFile(path(QStringLiteral("in/") + member), QByteArray(4096, 'x'));
        QProcess zip;
        zip.setWorkingDirectory(path(QStringLiteral("in")));
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), path(archive), member});
        // Also false when zip could not be started at all, so a machine without the tool fails
        // here and not in the checks on the chooser.
        QVERIFY(zip.waitForFinished(60000));
        QCOMPARE(zip.exitCode(), 0);

        form()->openFiles({path(archive)});
        MemberChooser *chooser = m_windows->memberChooser;
        // Polls while events are processed, because the chooser need not be visible yet when
        // openFiles returns.
        QTRY_VERIFY(chooser->isVisible());
        QVERIFY(media()->isVisible());
        // Only the topmost window takes input: the chooser blocks the media dialog, which in turn
        // blocks the main window.
        QVERIFY(!media()->isEnabled());
        QVERIFY(!form()->isEnabled());
        QCOMPARE(chooser->windowTitle(), QStringLiteral("「%1」の中のファイル").arg(archive));
        QCOMPARE(chooser->memberList->count(), 1);
        // The test picks no row first, so OK has to work with the chooser's own initial selection,
        // the only member.
        QTest::mouseClick(chooser->okButton, Qt::LeftButton);
        QVERIFY(!chooser->isVisible());
        QVERIFY(media()->isEnabled());
        const LaunchSettings &s = form()->settings();
        const QStringList got{s.diskA, s.diskB, s.slot1, s.slot2, s.tape};
        // A member is stored as archive path, '*' and member name. For GAMES.ZIP with box 2 the
        // third entry must be <m_dir>/GAMES.ZIP*GAME.ROM and the other four empty.
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i), i == box ? path(archive) + QLatin1Char('*') + member : QString());
        // Closing the media dialog leaves the window ready to launch.
        media()->close();
        // The two windows are released one after the other: OK in the chooser enables the media
        // dialog, and closing that enables the main window.
        QVERIFY(form()->isEnabled());
    }

    // Each item shows the emulator of its configuration, and its media as a tooltip.
    void listMarks()
    {
        // One configuration per emulator, each with a single medium in a different box. The files
        // under /m are not created by this test, so the marks and tooltips must come from the
        // stored text alone.
        LaunchSettings dos;
        dos.variant = Variant::Dos;
        dos.diskA = QStringLiteral("/m/GAMES.LZH*A.DSK");
        LaunchSettings at;
        at.variant = Variant::AT;
        at.slot1 = QStringLiteral("/m/R.ROM");
        LaunchSettings msx;
        msx.variant = Variant::OpenMsx;
        msx.tape = QStringLiteral("/m/T.CAS");
        start({{QStringLiteral("dos"), dos}, {QStringLiteral("at"), at}, {QStringLiteral("msx"), msx}});
        const struct
        {
            const char *name;
            const char *emulator;
            const char *media;
        } expected[] = {
            {"dos", "fMSX-DOS", "/m/GAMES.LZH*A.DSK"}, {"at", "fMSX-AT", "/m/R.ROM"}, {"msx", "openMSX", "/m/T.CAS"}};
        for (const auto &e : expected) {
            // Must match exactly one item, as first() below depends on it.
            const QList<QListWidgetItem *> items = form()->configList->findItems(e.name, Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            const QListWidgetItem *item = items.first();
            QCOMPARE(item->data(Qt::AccessibleDescriptionRole).toString(), QLatin1String(e.emulator));
            QVERIFY(!item->icon().isNull());
            // The emulator's name opens the tooltip and the media follow somewhere after it; for
            // an archive member the full text with '*' is expected.
            QVERIFY2(item->toolTip().startsWith(QLatin1String(e.emulator)), qPrintable(item->toolTip()));
            QVERIFY2(item->toolTip().contains(QLatin1String(e.media)), qPrintable(item->toolTip()));
        }
        // Three emulators, three marks that differ.
        QSet<QByteArray> looks;
        for (const auto &e : expected) {
            const QImage image =
                form()->configList->findItems(e.name, Qt::MatchExactly).first()->icon().pixmap(32, 15).toImage();
            // The pixel bytes are copied into the set, so the image may go out of scope. Equal
            // pictures collapse into one entry: if two emulators shared a mark, the size would be
            // 2 instead of 3.
            looks << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
        }
        QCOMPARE(looks.size(), 3);

        // Saving under a new name and overwriting change the mark to the emulator saved with.
        form()->selectVariant(Variant::OpenMsx);
        // "dos" already exists, so this overwrites it; any question asked on the way gets its
        // first button from init's handler. The item is then looked up again by name, not reused
        // from the loop above.
        QVERIFY(form()->saveConfiguration(QStringLiteral("dos")));
        QCOMPARE(form()
                     ->configList->findItems("dos", Qt::MatchExactly)
                     .first()
                     ->data(Qt::AccessibleDescriptionRole)
                     .toString(),
                 QStringLiteral("openMSX"));
    }

    // Each box shows the icon of its kind in the real message box.
    void messageBoxIcons_data()
    {
        // Both enums travel through the table as int; the test casts the first one back to Icon
        // before showing the box.
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("shown");
        QTest::newRow("error") << int(Icon::Error) << int(QMessageBox::Critical);
        QTest::newRow("warning") << int(Icon::Warning) << int(QMessageBox::Warning);
        QTest::newRow("question") << int(Icon::Question) << int(QMessageBox::Question);
        QTest::newRow("information") << int(Icon::Information) << int(QMessageBox::Information);
    }

    void messageBoxIcons()
    {
        QFETCH(int, icon);
        QFETCH(int, shown);
        // The real box this once; afterwards an unanswered box fails the test again.
        platform::MessageBox::setHandler({});
        // With both handlers empty, nothing answers in place of the real QMessageBox.
        platform::MessageBox::setFallbackHandler({});
        // No QMessageBox icon has the value -1, so the comparison at the end fails if the box was
        // never found.
        int seen = -1;
        QTimer poll;
        // show() does not return until the box is answered, so the answer has to come from a timer
        // running in the box's own event loop. A tick that finds no modal message box does nothing
        // and the next one tries again.
        connect(&poll, &QTimer::timeout, this, [&seen] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Read before the click, which closes the box and lets show() return.
                seen = int(box->icon());
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(20);
        platform::MessageBox::show(nullptr, QStringLiteral("Pinorun"), QStringLiteral("text"), Icon(icon),
                                   {Button::Ok});
        poll.stop();
        // Put back before the QCOMPARE, which returns on failure and would leave later tests
        // without the fallback. It records the failure and still returns a button, so the calling
        // code can go on; value(0, Ok) copes with an empty button list.
        platform::MessageBox::setFallbackHandler([](const Shown &box) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected message box: ") + box.text), __FILE__, __LINE__);
            return box.buttons.value(0, Button::Ok);
        });
        QCOMPARE(seen, shown);
    }

    // The archive layer's messages (the library missing, an archive refused) are errors.
    void archiveMessagesAreErrors()
    {
        start();
        // A multi-part archive: refused with a reason of its own.
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("cd '%1' && head -c 200000 /dev/urandom > r.bin && "
                                                                "zip -q -s 64k split.zip r.bin")
                                                     .arg(m_dir->path())});
        // Random data hardly compresses, so 200000 bytes exceed the 64 KiB limit and split into
        // several parts, the last of them named split.zip. If that file is absent, the zip tool
        // cannot split and the test is skipped, not failed.
        if (!QFile::exists(path(QStringLiteral("split.zip"))))
            QSKIP("zip cannot make a multi-part archive here");
        form()->openFiles({path(QStringLiteral("split.zip"))});
        // The message may arrive only after openFiles has returned, so the list is polled while
        // events run.
        QTRY_VERIFY(!m_shown.isEmpty());
        // An archive that cannot be read counts as an error, whereas a missing or unknown file in
        // openFilesRefused is only a warning.
        QCOMPARE(m_shown.first().icon, Icon::Error);
    }
};

// As the Q_OBJECT class sits in this .cpp file, its moc source has to be included after the class.
QTEST_MAIN(HomeTest)
#include "tst_home.moc"
