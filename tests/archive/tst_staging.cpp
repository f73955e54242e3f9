// Staging media out of archives and putting them back, without a window, with the real archive library.
#include "launch/support_lzh.h"

#include "archive/ArchiveLibrary.h"
#include "archive/Staging.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"

#include <QtTest>

class TestStaging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandTexts();
    void libraryMissing();
    void deleWithoutCopy();
    void memberWithFolderPart();
    void fileLeftInTempdirIsNotOverwritten();
    void noFolderOfItsOwn();
    void japaneseFolders();

private:
    QTemporaryDir *m_temp = nullptr;
    QTemporaryDir *m_media = nullptr;
    QString m_tempdir;
    QStringList m_boxes;
};

void TestStaging::init()
{
    m_temp = new QTemporaryDir;
    m_media = new QTemporaryDir;
    m_tempdir = m_temp->path() + "/";
    m_boxes.clear();
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown &shown) {
        m_boxes << shown.text;
        return shown.buttons.first();
    });
}

void TestStaging::cleanup()
{
    platform::MessageBox::setHandler({});
    platform::DynamicLibrary::setLibraryDirectory(QString());
    delete m_media;
    delete m_temp;
}

void TestStaging::commandTexts()
{
    QStringList commands;
    archive::Staging staging(m_tempdir, [&](const QString &command) {
        commands << command;
        return 0;
    });
    QCOMPARE(staging.melt("D:/MSX/GAMES.LZH*DISK.DSK"), m_tempdir + "DISK.DSK");
    QVERIFY(lzh::writeFile(m_tempdir + "DISK.DSK", "x"));
    staging.comp("D:/MSX/GAMES.LZH*DISK.DSK");

    QCOMPARE(commands, (QStringList{"e \"D:/MSX/GAMES.LZH\" \"" + m_tempdir + "\" \"DISK.DSK\"",
                                    "f \"D:/MSX/GAMES.LZH\" \"" + m_tempdir + "\" \"DISK.DSK\" -c1"}));
    QCOMPARE(m_boxes, QStringList());
    QVERIFY(!QFile::exists(m_tempdir + "DISK.DSK"));
}

void TestStaging::libraryMissing()
{
    QTemporaryDir noLibrary;
    platform::DynamicLibrary::setLibraryDirectory(noLibrary.path());
    archive::Staging staging(m_tempdir);

    // Plain paths never need the library.
    QCOMPARE(staging.melt("/msx/PLAIN.DSK"), QStringLiteral("/msx/PLAIN.DSK"));
    staging.comp("/msx/PLAIN.DSK");
    staging.dele("/msx/PLAIN.DSK");
    QCOMPARE(m_boxes, QStringList());

    QCOMPARE(staging.melt(m_media->filePath("GAMES.LZH*DISK.DSK")), archive::Staging::failureMarker());
    QCOMPARE(m_boxes, (QStringList{"UNLHA32.DLLが存在しません。", "解凍に失敗しました。エミュレーターの起動は中止します"}));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

void TestStaging::deleWithoutCopy()
{
    archive::Staging staging(m_tempdir);
    staging.dele(m_media->filePath("GAMES.LZH*GONE.ROM"));
    QCOMPARE(m_boxes, QStringList{"テンポラリにイメージが残っている可能性があります。"});
}

void TestStaging::memberWithFolderPart()
{
    const QString arc = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"SUB/DISK.DSK", disk}}));
    const archive::Listing listing = archive::listMembers(nullptr, arc);
    QCOMPARE(listing.members.size(), 1);
    const QString mediaPath = arc + "*" + listing.members[0];

    archive::Staging staging(m_tempdir);
    const QString copy = staging.melt(mediaPath);
    QCOMPARE(copy, m_tempdir + listing.members[0]);
    QVERIFY(lzh::fileBytes(copy) == disk);
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 3, "NEW")));
    staging.comp(mediaPath);

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "SUB/DISK.DSK") == lzh::poked(disk, 3, "NEW"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

// A file already at the copy's place (such as a copy kept after a failed write-back) stays as it is:
// the member is staged beside it and put back from there.
void TestStaging::fileLeftInTempdirIsNotOverwritten()
{
    const QString arc = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}}));
    QVERIFY(lzh::writeFile(m_tempdir + "DISK.DSK", "kept"));

    archive::Staging staging(m_tempdir);
    const QString copy = staging.melt(arc + "*DISK.DSK");
    QVERIFY(copy != m_tempdir + "DISK.DSK");
    QVERIFY2(copy.startsWith(m_tempdir) && copy.endsWith("/DISK.DSK"), qPrintable(copy));
    QVERIFY(lzh::fileBytes(copy) == disk);
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 0, "NEW")));
    staging.comp(arc + "*DISK.DSK");

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "DISK.DSK") == lzh::poked(disk, 0, "NEW"));
    QCOMPARE(lzh::fileBytes(m_tempdir + "DISK.DSK"), QByteArray("kept"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList{"DISK.DSK"});
}

// The second medium's usual place is taken, and no folder of its own can be made in `tempdir` (here
// because the folder's path would be too long, which holds for any user): the extraction fails with its
// message, and nothing is removed, neither the first medium's copy nor anything outside `tempdir`.
void TestStaging::noFolderOfItsOwn()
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
    QCOMPARE(staging.melt(m_media->filePath("A.LZH*") + member), tempdir + member);
    QCOMPARE(staging.melt(m_media->filePath("B.LZH*") + member), archive::Staging::failureMarker());

    QCOMPARE(commands.size(), 1);
    QCOMPARE(m_boxes, QStringList{"解凍に失敗しました。エミュレーターの起動は中止します"});
    QCOMPARE(lzh::fileBytes(tempdir + member), QByteArray("first"));
    QCOMPARE(lzh::fileBytes(m_media->filePath("OUTSIDE.TXT")), QByteArray("outside"));
}

// The archive and `tempdir` in folders with Japanese names: the commands carry them in Windows-31J, and the
// copy is where the launcher looks for it.
void TestStaging::japaneseFolders()
{
    const QString arc = m_media->filePath("ゲーム/GAMES.LZH");
    QVERIFY(QDir().mkpath(QFileInfo(arc).path()));
    const QByteArray disk = lzh::image(4096, 2);
    QVERIFY(lzh::make(arc, {{"DISK.DSK", disk}}));
    const QString tempdir = m_tempdir + "一時/";
    QVERIFY(QDir().mkpath(tempdir));
    QCOMPARE(archive::listMembers(nullptr, arc).members, QStringList{"DISK.DSK"});

    archive::Staging staging(tempdir);
    const QString copy = staging.melt(arc + "*DISK.DSK");
    QCOMPARE(copy, tempdir + "DISK.DSK");
    QVERIFY(lzh::fileBytes(copy) == disk);
    QVERIFY(lzh::writeFile(copy, lzh::poked(disk, 5, "NEW")));
    staging.comp(arc + "*DISK.DSK");

    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(arc, "DISK.DSK") == lzh::poked(disk, 5, "NEW"));
    QCOMPARE(lzh::entriesUnder(tempdir), QStringList());
}

QTEST_MAIN(TestStaging)
#include "tst_staging.moc"
