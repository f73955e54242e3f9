// Staging media out of archives and putting them back, without a window, with the real archive library.
#include "launch/support_lzh.h"

#include "archive/ArchiveLibrary.h"
#include "launch/Staging.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"

#include <QtTest>

class StagingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandTexts();
    void libraryMissing();
    void discardWithoutCopy();
    void memberWithFolderPart();
    void fileLeftInTempdirIsNotOverwritten();
    void noFolderOfItsOwn();
    void japaneseFolders();
    void oneMemberTwoSpellings_data();
    void oneMemberTwoSpellings();
    void writeBackRefused_data();
    void writeBackRefused();
    void twoMembersOfOneArchive();

private:
    // Each operation's messages are recorded with the boxes the archive library shows, in the order a
    // launch shows them.
    QString stage(archive::Staging &staging, const QString &mediaPath);
    void writeBack(archive::Staging &staging, const QString &mediaPath);
    void discard(archive::Staging &staging, const QString &mediaPath);

    QTemporaryDir *m_temp = nullptr;
    QTemporaryDir *m_media = nullptr;
    QString m_tempdir;
    QStringList m_boxes;
};

void StagingTest::init()
{
    // The window layers show the archive layer's messages as plain message boxes; so does this test.
    archive::setMessageShower([](const QString &text) { platform::MessageBox::plain(text); });
    m_temp = new QTemporaryDir;
    m_media = new QTemporaryDir;
    m_tempdir = m_temp->path() + "/";
    m_boxes.clear();
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown &shown) {
        m_boxes << shown.text;
        return shown.buttons.first();
    });
}

QString StagingTest::stage(archive::Staging &staging, const QString &mediaPath)
{
    const archive::Staging::Staged staged = staging.stage(mediaPath);
    if (staged.failed())
        m_boxes << staged.failure;
    return staged.path;
}

void StagingTest::writeBack(archive::Staging &staging, const QString &mediaPath)
{
    m_boxes << staging.writeBack(mediaPath, false);
}

void StagingTest::discard(archive::Staging &staging, const QString &mediaPath)
{
    m_boxes << staging.discard(mediaPath);
}

void StagingTest::cleanup()
{
    platform::MessageBox::setHandler({});
    platform::DynamicLibrary::setLibraryDirectory(QString());
    delete m_media;
    delete m_temp;
}

void StagingTest::commandTexts()
{
    QStringList commands;
    archive::Staging staging(m_tempdir, [&](const QString &command) {
        commands << command;
        return 0;
    });
    const QString arc = m_media->filePath("GAMES.LZH");
    QVERIFY(lzh::writeFile(arc, "archive"));
    QCOMPARE(stage(staging, arc + "*DISK.DSK"), m_tempdir + "DISK.DSK");
    QVERIFY(lzh::writeFile(m_tempdir + "DISK.DSK", "x"));
    writeBack(staging, arc + "*DISK.DSK");

    QCOMPARE(commands, (QStringList{"e \"" + arc + "\" \"" + m_tempdir + "\" \"DISK.DSK\"",
                                    "f \"" + arc + "\" \"" + m_tempdir + "\" \"DISK.DSK\" -c1"}));
    QCOMPARE(m_boxes, QStringList());
    QVERIFY(!QFile::exists(m_tempdir + "DISK.DSK"));
}

void StagingTest::libraryMissing()
{
    QTemporaryDir noLibrary;
    platform::DynamicLibrary::setLibraryDirectory(noLibrary.path());
    archive::Staging staging(m_tempdir);

    // Plain paths never need the library.
    QCOMPARE(stage(staging, "/msx/PLAIN.DSK"), QStringLiteral("/msx/PLAIN.DSK"));
    writeBack(staging, "/msx/PLAIN.DSK");
    discard(staging, "/msx/PLAIN.DSK");
    QCOMPARE(m_boxes, QStringList());

    QCOMPARE(stage(staging, m_media->filePath("GAMES.LZH*DISK.DSK")), archive::Staging::failureMarker());
    QCOMPARE(m_boxes,
             (QStringList{"UNLHA32.DLLが存在しません。", "解凍に失敗しました。エミュレーターの起動は中止します"}));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

void StagingTest::discardWithoutCopy()
{
    archive::Staging staging(m_tempdir);
    discard(staging, m_media->filePath("GAMES.LZH*GONE.ROM"));
    QCOMPARE(m_boxes, QStringList{"テンポラリにイメージが残っている可能性があります。"});
}

void StagingTest::memberWithFolderPart()
{
    const QString arc = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"SUB/DISK.DSK", disk}}));
    const archive::Listing listing = archive::listMembers(nullptr, arc);
    QCOMPARE(listing.members.size(), 1);
    const QString mediaPath = arc + "*" + listing.members[0];

    archive::Staging staging(m_tempdir);
    const QString copy = stage(staging, mediaPath);
    QCOMPARE(copy, m_tempdir + listing.members[0]);
    QVERIFY(lzh::fileBytes(copy) == disk);
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 3, "NEW")));
    writeBack(staging, mediaPath);

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "SUB/DISK.DSK") == lzh::poked(disk, 3, "NEW"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

// A file already at the copy's place (such as a copy kept after a failed write-back) stays as it is:
// the member is staged beside it and put back from there.
void StagingTest::fileLeftInTempdirIsNotOverwritten()
{
    const QString arc = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}}));
    QVERIFY(lzh::writeFile(m_tempdir + "DISK.DSK", "kept"));

    archive::Staging staging(m_tempdir);
    const QString copy = stage(staging, arc + "*DISK.DSK");
    QVERIFY(copy != m_tempdir + "DISK.DSK");
    QVERIFY2(copy.startsWith(m_tempdir) && copy.endsWith("/DISK.DSK"), qPrintable(copy));
    QVERIFY(lzh::fileBytes(copy) == disk);
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 0, "NEW")));
    writeBack(staging, arc + "*DISK.DSK");

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "DISK.DSK") == lzh::poked(disk, 0, "NEW"));
    QCOMPARE(lzh::fileBytes(m_tempdir + "DISK.DSK"), QByteArray("kept"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList{"DISK.DSK"});
}

// The second medium's usual place is taken, and no folder of its own can be made in `tempdir` (here
// because the folder's path would be too long, which holds for any user): the extraction fails with its
// message, and nothing is removed, neither the first medium's copy nor anything outside `tempdir`.
void StagingTest::noFolderOfItsOwn()
{
    const QString member = "DISK.DSK";
    QString deep = m_temp->path();
    const qsizetype wanted = 4086; // tempdir with its separator; + member fits a path, + "stage-XXXXXX" does not
    while (deep.size() + 1 < wanted) {
        const qsizetype room = wanted - deep.size() - 2;
        deep += "/" + QString(std::min<qsizetype>(room, 200), QLatin1Char('d'));
    }
    const QString tempdir = deep + "/";
    QCOMPARE(tempdir.size(), wanted);
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(lzh::writeFile(m_media->filePath("OUTSIDE.TXT"), "outside"));

    QStringList commands;
    archive::Staging staging(tempdir, [&](const QString &command) {
        commands << command;
        return lzh::writeFile(tempdir + member, "first") ? 0 : 1;
    });
    QCOMPARE(stage(staging, m_media->filePath("A.LZH*") + member), tempdir + member);
    QCOMPARE(stage(staging, m_media->filePath("B.LZH*") + member), archive::Staging::failureMarker());

    QCOMPARE(commands.size(), 1);
    QCOMPARE(m_boxes, QStringList{"解凍に失敗しました。エミュレーターの起動は中止します"});
    QCOMPARE(lzh::fileBytes(tempdir + member), QByteArray("first"));
    QCOMPARE(lzh::fileBytes(m_media->filePath("OUTSIDE.TXT")), QByteArray("outside"));
}

// The archive and `tempdir` in folders with Japanese names: the commands carry them in Windows-31J, and the
// copy is where the launcher looks for it.
void StagingTest::japaneseFolders()
{
    const QString arc = m_media->filePath("ゲーム/GAMES.LZH");
    QVERIFY(QDir().mkpath(QFileInfo(arc).path()));
    const QByteArray disk = lzh::image(4096, 2);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}}));
    const QString tempdir = m_tempdir + "一時/";
    QVERIFY(QDir().mkpath(tempdir));
    QCOMPARE(archive::listMembers(nullptr, arc).members, QStringList{"DISK.DSK"});

    archive::Staging staging(tempdir);
    const QString copy = stage(staging, arc + "*DISK.DSK");
    QCOMPARE(copy, tempdir + "DISK.DSK");
    QVERIFY(lzh::fileBytes(copy) == disk);
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 5, "NEW")));
    writeBack(staging, arc + "*DISK.DSK");

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "DISK.DSK") == lzh::poked(disk, 5, "NEW"));
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

// Two media paths name one member when the library takes them for one: ASCII letters regardless of case,
// every other byte exactly, the second byte of a double-byte character too (ゲ is 83 51, ヒ 83 71: "Q" and "q").
// One member gets one copy, extracted once and written back once; two members get two.
void StagingTest::oneMemberTwoSpellings_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");
    QTest::newRow("letter case") << "SUB/DISK.DSK"
                                 << "sub/Disk.dsk" << true;
    QTest::newRow("half-width kana are single bytes") << "ｱA.DSK"
                                                      << "ｱa.dsk" << true;
    QTest::newRow("ゲ and ヒ") << "ゲーム.DSK"
                               << "ヒーム.DSK" << false;
    QTest::newRow("ア and ヂ") << "ア.DSK"
                               << "ヂ.DSK" << false;
    QTest::newRow("full-width letters") << "ＤＩＳＫ.DSK"
                                        << "ｄｉｓｋ.DSK" << false;
    QTest::newRow("separators") << "SUB/DISK.DSK"
                                << "SUB\\DISK.DSK" << false;
}

void StagingTest::oneMemberTwoSpellings()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, shared);
    const QString arc = m_media->filePath("GAMES.LZH");
    QVERIFY(lzh::writeFile(arc, "archive"));
    QStringList commands;
    archive::Staging staging(m_tempdir, [&](const QString &command) {
        commands << command;
        if (command.startsWith("e ")) {
            const QStringList words = command.split('"');
            const QString target = words.at(3) + words.at(5);
            QDir().mkpath(QFileInfo(target).path());
            return lzh::writeFile(target, "copy") ? 0 : 1;
        }
        return 0;
    });

    const QString copyA = stage(staging, arc + "*" + first);
    const QString copyB = stage(staging, arc + "*" + second);
    QCOMPARE(copyA, m_tempdir + first);
    QCOMPARE(copyA == copyB, shared);
    QCOMPARE(staging.copies().size(), shared ? size_t(1) : size_t(2));
    writeBack(staging, arc + "*" + first);
    writeBack(staging, arc + "*" + second);

    const int extractions = static_cast<int>(commands.filter(QRegularExpression("^e ")).size());
    const int writeBacks = static_cast<int>(commands.filter(QRegularExpression("^f ")).size());
    QCOMPARE(extractions, shared ? 1 : 2);
    QCOMPARE(writeBacks, shared ? 1 : 2);
    QCOMPARE(m_boxes, QStringList());
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

// The archive may not take the copy back: marked read-only (which holds for an administrator too), or
// written by someone else since the member was extracted. The write-back is refused with its message, the
// copy with the changes is kept, and the archive stays exactly as it is.
void StagingTest::writeBackRefused_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only archive") << "read-only";
    QTest::newRow("archive rewritten") << "rewritten";
    QTest::newRow("archive touched") << "touched";
}

void StagingTest::writeBackRefused()
{
    QFETCH(QString, cause);
    const QString arc = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}, {"OTHER.DSK", lzh::image(1024, 2)}}));
    const QDateTime madeAt = QFileInfo(arc).lastModified();

    archive::Staging staging(m_tempdir);
    const QString copy = stage(staging, arc + "*DISK.DSK");
    QCOMPARE(copy, m_tempdir + "DISK.DSK");
    QCOMPARE(staging.copies().at(0).archive, archive::ArchiveState::of(arc));
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 7, "MINE")));

    if (cause == "read-only") {
        QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (cause == "rewritten") {
        QVERIFY(QFile::remove(arc));
        QVERIFY(lzh::make(arc, {{"DISK.DSK", lzh::poked(disk, 9, "THEIRS")}}));
    } else {
        QFile f(arc);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(madeAt.addSecs(2), QFileDevice::FileModificationTime));
    }
    const QByteArray before = lzh::fileBytes(arc);
    writeBack(staging, arc + "*DISK.DSK");

    // Someone else's change is told as such, with the archive and the member.
    QCOMPARE(m_boxes,
             QStringList{cause == "read-only" ? "圧縮に失敗しました。書庫は更新されていない可能性があります。\n" + copy
                                              : "書庫が前回の起動の後に変更されているため、書き戻しませんでした。"
                                                "イメージは次の場所に残してあります。\n" +
                                                    arc + "*DISK.DSK\n" + copy});
    QVERIFY(lzh::fileBytes(copy) == lzh::poked(disk, 7, "MINE"));
    QVERIFY(lzh::fileBytes(arc) == before);
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList{"DISK.DSK"});
    QVERIFY(QFile::setPermissions(arc, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// Two members of one archive: the write-back of the first changes the archive, which is no one else's change.
void StagingTest::twoMembersOfOneArchive()
{
    const QString arc = m_media->filePath("GAMES.LZH");
    const QByteArray one = lzh::image(4096, 1);
    const QByteArray two = lzh::image(4096, 2);
    QVERIFY(lzh::make(arc, {{"ONE.DSK", one}, {"TWO.DSK", two}}));

    archive::Staging staging(m_tempdir);
    QVERIFY(lzh::writeFile(stage(staging, arc + "*ONE.DSK"), lzh::poked(one, 1, "1")));
    QVERIFY(lzh::writeFile(stage(staging, arc + "*TWO.DSK"), lzh::poked(two, 2, "2")));
    writeBack(staging, arc + "*ONE.DSK");
    writeBack(staging, arc + "*TWO.DSK");

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "ONE.DSK") == lzh::poked(one, 1, "1"));
    QVERIFY(lzh::member(arc, "TWO.DSK") == lzh::poked(two, 2, "2"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

QTEST_MAIN(StagingTest)
#include "tst_staging.moc"
