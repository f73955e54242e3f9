// Nothing the emulator saved is lost, through the launch button: whatever goes wrong while disk images are
// split, joined, staged and written back, the stand-in's changes end up in the image or archive, or in a kept
// copy or kept pieces whose place the message names, and every other file stays byte for byte as it was.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "launch/LaunchJournal.h"

#include <QDirIterator>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const QString writeBackFailed = QStringLiteral("圧縮に失敗しました。書庫は更新されていない可能性があります。");
const QString archiveChanged = QStringLiteral(
    "書庫が前回の起動の後に変更されているため、書き戻しませんでした。イメージは次の場所に残してあります。");
const QString joinFailed = QStringLiteral("ディスクイメージの結合に失敗しました。");
constexpr int big = 800000; // larger than one piece of 737,280 bytes

/// Where the disk in a drive comes from: a plain image, or a member of an archive.
struct Disk
{
    QString image;   ///< the plain image's path; empty for a member
    QString archive; ///< the archive's path for a member
    QString member;
    QByteArray bytes;         ///< the disk as it was before the launch
    bool sharedWithA = false; ///< drive B names the very disk of drive A (another spelling)
};

/// Where the stand-in's changes to a disk must be found after the launch.
enum class Outcome {
    Back,        ///< in the image, or in the archive's member
    KeptCopy,    ///< in the staged copy that the write-back failure message names
    KeptChanged, ///< in the staged copy that the changed-archive message names
    KeptPieces,  ///< in the pieces in the folder that the join failure message names
};

struct Poke
{
    char drive;
    qint64 offset;
    QByteArray text;
};

struct Scenario
{
    bool at = false;
    Disk a;
    Disk b;
    Outcome outcomeA = Outcome::Back;
    Outcome outcomeB = Outcome::Back;
    QList<Poke> pokes;
    QMap<QString, lzh::Members> archives; ///< made before the launch
    std::function<void()> duringRun;      ///< what someone else does while the emulator runs
    std::function<void(QMap<QString, QByteArray> &)> changedByOthers; ///< their files as they left them
    std::function<void()> beforeLaunch;
};

using Files = QMap<QString, QByteArray>;

Files filesUnder(const QString &dir)
{
    Files files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, lzh::fileBytes(path));
    }
    return files;
}

QByteArray applied(QByteArray bytes, const QList<Poke> &pokes, const QList<char> &drives)
{
    for (const Poke &p : pokes) {
        if (drives.contains(p.drive))
            bytes = lzh::poked(bytes, p.offset, p.text);
    }
    return bytes;
}

QString mediaPathOf(const Disk &disk)
{
    return disk.image.isEmpty() ? disk.archive + QLatin1Char('*') + disk.member : disk.image;
}

void makeWritable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

class DataLossTest : public QObject
{
    Q_OBJECT

private slots:
    void nothingSavedIsLost_data();
    void nothingSavedIsLost();

private:
    Scenario scenario(const QString &name, LaunchFixture &f) const;
};

void DataLossTest::nothingSavedIsLost_data()
{
    QTest::addColumn<QString>("name");
    for (const char *row :
         {"1 join fails: image marked read-only during the run",
          "1 join fails: archived image, its copy marked read-only", //
          "1 pieces kept by an earlier launch stay as they are", "1 no new file fits beside the image: joined in place",
          "2 a piece would take another disk's staged copy", //
          "3 one member under two spellings", "3 one member under two spellings, split", "5 read-only archive",
          "6 archive rewritten during the run", "6 two members of one archive, both written back"})
        QTest::newRow(row) << QString::fromUtf8(row);
}

Scenario DataLossTest::scenario(const QString &name, LaunchFixture &f) const
{
    Scenario s;
    auto plain = [&](const QString &file, int size, int seed) {
        Disk d;
        d.image = f.mediaPath(file);
        d.bytes = lzh::image(size, seed);
        lzh::writeFile(d.image, d.bytes);
        return d;
    };
    auto member = [&](const QString &archive, const QString &memberName, int size, int seed) {
        Disk d;
        d.archive = f.mediaPath(archive);
        d.member = memberName;
        d.bytes = lzh::image(size, seed);
        s.archives[d.archive] << qMakePair(memberName, d.bytes);
        return d;
    };

    if (name.startsWith("1 join fails: image")) {
        s.at = true;
        s.a = plain("BIG.DSK", big, 1);
        s.pokes = {{'a', 737290, "CHANGED"}};
        s.outcomeA = Outcome::KeptPieces;
        const QString image = s.a.image;
        s.duringRun = [image] { QFile::setPermissions(image, QFileDevice::ReadOwner | QFileDevice::ReadGroup); };
    } else if (name.startsWith("1 join fails: archived")) {
        s.at = true;
        s.a = member("A.LZH", "BIG.DSK", big, 1);
        s.pokes = {{'a', 10, "CHANGED"}};
        s.outcomeA = Outcome::KeptPieces;
        const QString copy = f.tempdir() + "BIG.DSK";
        s.duringRun = [copy] { QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup); };
    } else if (name.startsWith("1 pieces kept")) {
        s.at = true;
        s.a = plain("BIG.DSK", big, 1);
        s.pokes = {{'a', 737290, "CHANGED"}, {'a', 5, "FIRST"}};
        const QString temp = f.tempdir();
        s.beforeLaunch = [temp] {
            lzh::writeFile(temp + "0BIG.DSK", lzh::image(737280, 7));
            lzh::writeFile(temp + "1BIG.DSK", lzh::image(62720, 8));
        };
    } else if (name.startsWith("1 no new file")) {
        // A temporary name beside the image would be longer than a file name may be.
        s.at = true;
        s.a = plain(QString(246, QLatin1Char('L')) + ".DSK", big, 1);
        s.pokes = {{'a', 737290, "CHANGED"}};
    } else if (name.startsWith("2 ")) {
        s.at = true;
        s.a = member("A.LZH", "0DISK.DSK", 4096, 1);
        s.b = member("B.LZH", "DISK.DSK", big, 2);
        s.pokes = {{'a', 10, "AAAA"}, {'b', 20, "BBBB"}, {'b', 737290, "BBBB"}};
    } else if (name.startsWith("3 ")) {
        const bool split = name.endsWith("split");
        s.at = split;
        s.a = member("A.LZH", "DISK.DSK", split ? big : 4096, 1);
        s.b = s.a;
        s.b.member = "disk.dsk";
        s.b.sharedWithA = true;
        s.pokes = {{'a', 10, "AAAA"}, {'b', split ? 737290 : 20, "BBBB"}};
    } else if (name.startsWith("5 ")) {
        s.a = member("A.LZH", "DISK.DSK", 4096, 1);
        s.pokes = {{'a', 10, "SAVED"}};
        s.outcomeA = Outcome::KeptCopy;
        const QString archive = s.a.archive;
        s.beforeLaunch = [archive] { QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::ReadGroup); };
    } else if (name.startsWith("6 archive rewritten")) {
        s.a = member("A.LZH", "DISK.DSK", 4096, 1);
        member("A.LZH", "OTHER.DSK", 2048, 3);
        s.pokes = {{'a', 10, "SAVED"}};
        s.outcomeA = Outcome::KeptChanged;
        // A second launcher wrote its own change into the archive meanwhile.
        const QString archive = s.a.archive;
        const QByteArray theirs = lzh::poked(s.a.bytes, 30, "THEIRS");
        s.duringRun = [archive, theirs] {
            QFile::remove(archive);
            lzh::make(archive, {{"DISK.DSK", theirs}, {"OTHER.DSK", lzh::image(2048, 3)}});
        };
        s.changedByOthers = [archive](Files &files) { files[archive] = lzh::fileBytes(archive); };
    } else if (name.startsWith("6 two members")) {
        s.a = member("A.LZH", "ONE.DSK", 4096, 1);
        s.b = member("A.LZH", "TWO.DSK", 4096, 2);
        s.pokes = {{'a', 10, "AAAA"}, {'b', 20, "BBBB"}};
    }
    return s;
}

void DataLossTest::nothingSavedIsLost()
{
    QFETCH(QString, name);
    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    Scenario s = scenario(name, f);
    for (auto it = s.archives.cbegin(); it != s.archives.cend(); ++it)
        QVERIFY(lzh::make(it.key(), it.value()));
    if (s.beforeLaunch)
        s.beforeLaunch();

    f.form()->settings().diskA = mediaPathOf(s.a);
    f.form()->settings().diskB = s.b.bytes.isNull() ? QString() : mediaPathOf(s.b);
    if (s.at) {
        f.form()->selectVariant(Variant::AT);
        f.form()->switchToFmsxAt();
    }
    QStringList control;
    for (const Poke &p : s.pokes)
        control << QStringLiteral("poke %1 %2 %3").arg(QChar::fromLatin1(p.drive)).arg(p.offset).arg(p.text);
    control << "wait 500";
    f.control(control);
    Files before = filesUnder(f.mediaPath(QString()));
    before.insert(filesUnder(f.tempdir()));
    if (s.duringRun) {
        f.onBox = [&](const platform::MessageBox::Shown &) {
            if (f.boxes.size() == 1)
                QTimer::singleShot(0, s.duringRun);
        };
    }

    f.form()->launchButton->click();

    if (s.changedByOthers)
        s.changedByOthers(before);
    makeWritable(s.a.image.isEmpty() ? s.a.archive : s.a.image);
    const QList<StandinStart> starts = f.starts();
    QCOMPARE(starts.size(), 1);
    for (const QString &poke : starts[0].pokes)
        QVERIFY2(poke.endsWith(" ok"), qPrintable(poke));
    QVERIFY(f.form()->isEnabled());

    // The disks as the stand-in left them, and where each must be now.
    struct Drive
    {
        const Disk *disk;
        Outcome outcome;
        QStringList given; ///< what the stand-in was given: the image, the copy, or the pieces
        QByteArray changed;
    };
    QList<Drive> drives{{&s.a, s.outcomeA, starts[0].diska, {}}};
    if (!s.b.bytes.isNull() && !s.b.sharedWithA)
        drives.append({&s.b, s.outcomeB, starts[0].diskb, {}});
    drives[0].changed = applied(s.a.bytes, s.pokes, s.b.sharedWithA ? QList<char>{'a', 'b'} : QList<char>{'a'});
    if (drives.size() > 1)
        drives[1].changed = applied(s.b.bytes, s.pokes, {'b'});

    QStringList expectedBoxes{"-rom 1,1"};
    QStringList keptFiles;    // new files that must be there, holding what the stand-in saved
    QStringList changedFiles; // files that take the stand-in's changes
    for (const Drive &d : drives) {
        QVERIFY(!d.given.isEmpty());
        const QString staged = d.disk->image.isEmpty() ? f.tempdir() + d.disk->member : d.disk->image;
        if (d.outcome == Outcome::KeptPieces) {
            const QString folder = QFileInfo(d.given.first()).path();
            expectedBoxes << joinFailed + "\n" + staged + "\n" + folder;
            QByteArray inPieces;
            for (const QString &piece : d.given) {
                QCOMPARE(QFileInfo(piece).path(), folder);
                inPieces += lzh::fileBytes(piece);
                keptFiles << piece;
            }
            QVERIFY(inPieces == d.changed);
            if (d.disk->image.isEmpty()) {
                // The copy the pieces could not go back into stays too, as it was extracted.
                QVERIFY(lzh::fileBytes(staged) == d.disk->bytes);
                keptFiles << staged;
            }
        } else if (d.outcome == Outcome::KeptCopy || d.outcome == Outcome::KeptChanged) {
            QCOMPARE(d.given.size(), 1);
            if (d.outcome == Outcome::KeptCopy)
                expectedBoxes << writeBackFailed + "\n" + d.given.first();
            else
                expectedBoxes << archiveChanged + "\n" + d.disk->archive + "*" + d.disk->member + "\n" +
                                     d.given.first();
            QVERIFY(lzh::fileBytes(d.given.first()) == d.changed);
            keptFiles << d.given.first();
        } else if (d.disk->image.isEmpty()) {
            QVERIFY2(lzh::member(d.disk->archive, d.disk->member) == d.changed, qPrintable(d.disk->member));
            changedFiles << d.disk->archive;
        } else {
            QVERIFY(lzh::fileBytes(d.disk->image) == d.changed);
            changedFiles << d.disk->image;
        }
    }
    QCOMPARE(f.boxTexts(), expectedBoxes);

    // Every other member of a rewritten archive is as it was.
    for (auto it = s.archives.cbegin(); it != s.archives.cend(); ++it) {
        if (!changedFiles.contains(it.key()))
            continue;
        for (const auto &[memberName, bytes] : it.value()) {
            const bool changed = std::any_of(drives.cbegin(), drives.cend(), [&](const Drive &d) {
                return d.disk->archive == it.key() && d.disk->member == memberName && d.outcome == Outcome::Back;
            });
            if (!changed)
                QVERIFY(lzh::member(it.key(), memberName) == bytes);
        }
    }

    // Every other file byte for byte as before; nothing new but what was kept.
    Files after = filesUnder(f.mediaPath(QString()));
    after.insert(filesUnder(f.tempdir()));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(after.contains(it.key()), qPrintable(it.key() + " is gone"));
        if (!changedFiles.contains(it.key()))
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + " changed"));
    }
    // What was kept stays named in the launcher's journal, so that the next start asks about it.
    const QString journalPath =
        f.tempdir() + archive::journalFileName(QCoreApplication::applicationPid(),
                                               archive::processStartTime(QCoreApplication::applicationPid()));
    const auto journal = archive::Journal::fromText(lzh::fileBytes(journalPath));
    QCOMPARE(journal.has_value(), !keptFiles.isEmpty());
    for (const QString &kept : keptFiles)
        QVERIFY2(journal->owns(kept), qPrintable(kept + " is not in the journal"));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(before.contains(it.key()) || keptFiles.contains(it.key()) || it.key() == journalPath,
                 qPrintable(it.key() + " is new"));
    for (const QString &kept : keptFiles)
        QVERIFY2(after.contains(kept), qPrintable(kept + " is not kept"));
}

QTEST_MAIN(DataLossTest)
#include "tst_dataloss.moc"
