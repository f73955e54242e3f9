/*
 * Checks how a media path splits at an asterisk, then runs listing and extraction through the
 * archive library, both with the library absent and with it present. Before each data row init
 * installs a handler that records message boxes in a shared list instead of showing them, so a
 * test can require one exact box or none at all. The library directory is process-wide state:
 * missingLibrary points it at an empty folder, and init and cleanup set it back around each row.
 * The listing and extraction tests read archives from a test data folder named by an environment
 * variable.
 */
#include "archive/ArchiveLibrary.h"
#include "archive/MediaPath.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using platform::DynamicLibrary;
namespace MessageBox = platform::MessageBox;

/// Media paths, and the launcher's two jobs through the archive library loaded by name.
class MediaLibraryTest : public QObject
{
    Q_OBJECT

private:
    // Filled by the handler from init. One test object serves all rows, so init has to clear what
    // the previous row left.
    QList<MessageBox::Shown> m_boxes;

    // With the variable unset the path starts at "/lzh/", so the rows that need a real archive
    // fail instead of being skipped.
    static QString corpus(const QString &name)
    {
        return qEnvironmentVariable("PINORUN_TESTDATA") + QStringLiteral("/lzh/") + name;
    }

    /// The library the launcher loads, beside the test executables.
    static QString libraryFile()
    {
        // Follows the library directory in force at the time of the call, so it is meaningful only
        // while that directory is not redirected.
        return QDir(DynamicLibrary::libraryDirectory())
            .filePath(DynamicLibrary::platformFileName(QString::fromLatin1(archive::libraryName)));
    }

private slots:
    void init()
    {
        // The window layers show the archive layer's messages as plain message boxes; so does this test.
        archive::setMessageShower([](const QString &text) { platform::MessageBox::plain(text); });
        m_boxes.clear();
        // Answers Ok at once, so no test waits for a user. The lambda captures this, which is why
        // cleanup removes it.
        MessageBox::setHandler([this](const MessageBox::Shown &shown) {
            m_boxes << shown;
            return MessageBox::Button::Ok;
        });
        DynamicLibrary::setLibraryDirectory(QString());
    }

    // Qt Test runs this even when a check has ended the test early, so the redirected directory
    // does not reach the next row.
    void cleanup()
    {
        MessageBox::setHandler(nullptr);
        DynamicLibrary::setLibraryDirectory(QString());
    }

    void findLZH_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("archivePart");
        QTest::addColumn<QString>("member");

        // The position counts characters from 1 and 0 means no asterisk. In the next row "C:\MSX\"
        // has 7 characters and "GAMES.LZH" 9, so the asterisk is the 17th.
        QTest::newRow("plain path") << "C:\\MSX\\GAME.DSK" << 0 << "C:\\MSX\\GAME.DSK"
                                    << "";
        QTest::newRow("member") << "C:\\MSX\\GAMES.LZH*GAME.DSK" << 17 << "C:\\MSX\\GAMES.LZH"
                                << "GAME.DSK";
        QTest::newRow("two asterisks split at the second") << "a*b.lzh*c.dsk" << 8 << "a*b.lzh"
                                                           << "c.dsk";
        // The archive part is empty here as it is for an empty path; only the position, 1 against
        // 0, tells the two apart.
        QTest::newRow("asterisk first") << "*GAME.DSK" << 1 << ""
                                        << "GAME.DSK";
        QTest::newRow("asterisk last") << "GAMES.LZH*" << 10 << "GAMES.LZH"
                                       << "";
        QTest::newRow("empty path") << "" << 0 << ""
                                    << "";
        QTest::newRow("member with folder part") << "/m/GAMES.LZH*SUB/GAME.DSK" << 13 << "/m/GAMES.LZH"
                                                 << "SUB/GAME.DSK";
        // Positions count QString characters, not encoded bytes: 5 for the folder with its
        // slashes, 2 for the name and 4 for ".LZH" put the asterisk at 12.
        QTest::newRow("Japanese names") << "/ゲーム/全部.LZH*魔城.DSK" << 12 << "/ゲーム/全部.LZH"
                                        << "魔城.DSK";
    }

    void findLZH()
    {
        QFETCH(QString, path);
        QFETCH(int, position);
        QFETCH(QString, archivePart);
        QFETCH(QString, member);

        // A non-empty start value proves that FindLZH always sets its output, also where the
        // expected part is empty.
        QString part = QStringLiteral("stale");
        QCOMPARE(media::FindLZH(path, part), position);
        QCOMPARE(part, archivePart);
        QCOMPARE(media::memberPart(path), member);
    }

    void missingLibrary_data()
    {
        QTest::addColumn<bool>("command");
        QTest::newRow("command") << true;
        QTest::newRow("listing") << false;
    }

    void missingLibrary()
    {
        QFETCH(bool, command);
        QTemporaryDir empty;
        DynamicLibrary::setLibraryDirectory(empty.path());
        QTemporaryDir out;

        if (command) {
            // The two-argument arg() fills both places in one pass, so a percent sign in a path is
            // not taken for a placeholder. The slash is added because path() returns the folder
            // without one.
            const QString text = QStringLiteral("e \"%1\" \"%2/\" \"file1.txt\"")
                                     .arg(corpus(QStringLiteral("regression/multiple.lzh")), out.path());
            QVERIFY(archive::runCommand(nullptr, text) != 0);
            QVERIFY(!QFile::exists(out.filePath(QStringLiteral("file1.txt"))));
        } else {
            const archive::Listing listing =
                archive::listMembers(nullptr, corpus(QStringLiteral("regression/multiple.lzh")));
            QVERIFY(!listing.libraryLoaded);
            QVERIFY(listing.members.isEmpty());
        }
        // The size is compared first because a failed QCOMPARE leaves the function, which keeps
        // first() off an empty list.
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, QStringLiteral("UNLHA32.DLLが存在しません。"));
        QCOMPARE(m_boxes.first().icon, MessageBox::Icon::None);
        QCOMPARE(m_boxes.first().buttons, QList<MessageBox::Button>{MessageBox::Button::Ok});
    }

    void listing_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QStringList>("members");

        QTest::newRow("five members in archive order")
            << corpus(QStringLiteral("regression/multiple.lzh")) << true
            << QStringList{"file1.txt", "file2-1.txt", "file2-2.txt", "file3.txt", "file4.txt"};
        QTest::newRow("folder part inside the archive") << corpus(QStringLiteral("lha213/subdir.lzh")) << true
                                                        << QStringList{QStringLiteral("SUBDIR/SUBDIR2/HELLO.TXT")};
        // An archive that cannot be opened is reported by the opened flag alone: listing still
        // expects the library to be loaded and no box to appear.
        QTest::newRow("missing file") << corpus(QStringLiteral("no-such.lzh")) << false << QStringList{};
        QTest::newRow("not an archive") << corpus(QStringLiteral("README.md")) << false << QStringList{};
        QTest::newRow("empty name") << QString() << false << QStringList{};
    }

    void listing()
    {
        // Fails early with the expected file name, so an unbuilt library is not mistaken for a
        // listing fault.
        QVERIFY2(QFile::exists(libraryFile()), qPrintable(libraryFile() + QStringLiteral(" is not built")));
        QFETCH(QString, archive);
        QFETCH(bool, opened);
        QFETCH(QStringList, members);

        const archive::Listing listing = archive::listMembers(nullptr, archive);
        QVERIFY(listing.libraryLoaded);
        QCOMPARE(listing.opened, opened);
        QCOMPARE(listing.members, members);
        QVERIFY(m_boxes.isEmpty());
    }

    void command_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("a member") << "file2-2.txt" << true;
        QTest::newRow("no such member") << "file9.txt" << false;
    }

    void command()
    {
        QVERIFY2(QFile::exists(libraryFile()), qPrintable(libraryFile() + QStringLiteral(" is not built")));
        QFETCH(QString, member);
        QFETCH(bool, succeeds);
        QTemporaryDir out;
        const QString archivePath = corpus(QStringLiteral("regression/multiple.lzh"));
        const QString text = QStringLiteral("e \"%1\" \"%2/\" \"%3\"").arg(archivePath, out.path(), member);

        const int result = archive::runCommand(nullptr, text);
        // Only zero against non-zero matters; no particular error code is required.
        QCOMPARE(result == 0, succeeds);
        QCOMPARE(QFile::exists(out.filePath(member)), succeeds);
        if (succeeds) {
            QProcess lha; // lhasa, an independent reader
            // Prints the member to standard output, so its bytes can be compared without a second
            // extracted file. If the program cannot be started, the wait below returns false and
            // the row fails.
            lha.start(QStringLiteral("lhasa"), {QStringLiteral("pq"), archivePath, member});
            QVERIFY(lha.waitForFinished(60000));
            QFile extracted(out.filePath(member));
            QVERIFY(extracted.open(QIODevice::ReadOnly));
            QCOMPARE(extracted.readAll(), lha.readAllStandardOutput());
        }
        // Holds for the failing row too: a missing member is reported by the result, not by a box.
        QVERIFY(m_boxes.isEmpty());
    }
};

QTEST_MAIN(MediaLibraryTest)
#include "tst_medialib.moc"
