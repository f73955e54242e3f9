// Recovering what a launcher that died during a run left in `tempdir`, with the real archive library.
#include "launch/support_lzh.h"

#include "archive/ArchiveLibrary.h"
#include "archive/zip/ZipArchive.h"
#include "core/DiskSplit.h"
#include "launch/LaunchJournal.h"
#include "launch/Recovery.h"
#include "launch/Staging.h"
#include "platform/MessageBox.h"

#include <QtTest>

#include <csignal>
#include <optional>

using Result = archive::RecoveryOutcome::Result;
Q_DECLARE_METATYPE(Result)

class TestJournalRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writeBackAfterCrash();
    void keepOrDiscard_data();
    void keepOrDiscard();
    void archiveChangedKeepsItsCopy_data();
    void archiveChangedKeepsItsCopy();
    void piecesJoinedBeforeWriteBack_data();
    void piecesJoinedBeforeWriteBack();
    void questionNamesEachMedium();
    void zipWrittenBackAfterCrash();
    void writtenBackBeforeTheCrash_data();
    void writtenBackBeforeTheCrash();
    void untrustedJournalIsNamed_data();
    void untrustedJournalIsNamed();

private:
    bool crash(const archive::LaunchJournal &journal, archive::Journal &pending);
    QString journalName() const;

    qint64 m_deadPid = 0;
    quint64 m_deadStarted = 0;
    QTemporaryDir *m_temp = nullptr;
    QTemporaryDir *m_media = nullptr;
    QString m_tempdir;
    QStringList m_boxes;
};

// A launcher process that is gone: started for real and killed.
void TestJournalRecovery::initTestCase()
{
    QProcess launcher;
    launcher.start("sleep", {"600"});
    QVERIFY(launcher.waitForStarted());
    m_deadPid = launcher.processId();
    m_deadStarted = archive::processStartTime(m_deadPid);
    QVERIFY(m_deadStarted != 0);
    QCOMPARE(::kill(static_cast<pid_t>(m_deadPid), SIGKILL), 0);
    QVERIFY(launcher.waitForFinished());
}

void TestJournalRecovery::init()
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

void TestJournalRecovery::cleanup()
{
    platform::MessageBox::setHandler({});
    delete m_media;
    delete m_temp;
}

QString TestJournalRecovery::journalName() const
{
    return archive::journalFileName(m_deadPid, m_deadStarted);
}

// The launcher dies during the run: its journal stays as it was last written, and its process is gone.
// The next launcher finds it among the pending journals.
bool TestJournalRecovery::crash(const archive::LaunchJournal &journal, archive::Journal &pending)
{
    auto left = archive::Journal::fromText(lzh::fileBytes(journal.path()));
    if (!left || !QFile::remove(journal.path()))
        return false;
    left->pid = m_deadPid;
    left->started = m_deadStarted;
    if (!archive::writeJournalFile(m_tempdir + journalName(), *left))
        return false;
    const std::vector<archive::Journal> found = archive::pendingJournals(m_tempdir);
    if (found.size() != 1)
        return false;
    pending = found[0];
    return true;
}

// The emulator saved into two members of one archive and one of another; the launcher was killed before
// the write-back. Writing back puts every save into its archive, leaves the other members alone and
// leaves nothing in `tempdir`.
void TestJournalRecovery::writeBackAfterCrash()
{
    const QString games = m_media->filePath("GAMES.LZH");
    const QString tapes = m_media->filePath("TAPES.LZH");
    const QByteArray disk = lzh::image(20000, 1);
    const QByteArray save = lzh::image(8192, 2);
    const QByteArray other = lzh::image(4096, 3);
    const QByteArray tape = lzh::image(3000, 4);
    QVERIFY(lzh::make(games, {{"DISK.DSK", disk}, {"SUB/SAVE.DSK", save}, {"OTHER.DSK", other}}));
    QVERIFY(lzh::make(tapes, {{"TAPE.CAS", tape}}));
    const QStringList members = archive::listMembers(nullptr, games).members;
    const QString saveMember = members.filter("SAVE").value(0);
    QVERIFY(!saveMember.isEmpty());

    archive::Staging staging(m_tempdir);
    const QString diskCopy = staging.stage(games + "*DISK.DSK").path;
    const QString saveCopy = staging.stage(games + "*" + saveMember).path;
    const QString tapeCopy = staging.stage(tapes + "*TAPE.CAS").path;
    archive::LaunchJournal journal(m_tempdir);
    QVERIFY(journal.record(staging.copies(), {}));
    QVERIFY(lzh::writeFile(diskCopy, lzh::poked(disk, 100, "DISK SAVED")));
    QVERIFY(lzh::writeFile(saveCopy, lzh::poked(save, 8000, "GAME SAVED")));
    QVERIFY(lzh::writeFile(tapeCopy, lzh::poked(tape, 0, "TAPE SAVED")));

    archive::Journal pending;
    QVERIFY(crash(journal, pending));
    QCOMPARE(pending.copies.size(), size_t(3));
    const archive::RecoveryReport report = archive::recoverByWritingBack(pending);

    QCOMPARE(report.outcomes.size(), size_t(3));
    for (const archive::RecoveryOutcome &outcome : report.outcomes)
        QCOMPARE(outcome.result, Result::WrittenBack);
    QVERIFY(report.journalRemoved);
    QCOMPARE(archive::recoveryReportMessage(report), QString());
    QCOMPARE(m_boxes, QStringList());
    QVERIFY(lzh::member(games, "DISK.DSK") == lzh::poked(disk, 100, "DISK SAVED"));
    QVERIFY(lzh::member(games, "SUB/SAVE.DSK") == lzh::poked(save, 8000, "GAME SAVED"));
    QVERIFY(lzh::member(games, "OTHER.DSK") == other);
    QVERIFY(lzh::member(tapes, "TAPE.CAS") == lzh::poked(tape, 0, "TAPE SAVED"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
    QVERIFY(archive::pendingJournals(m_tempdir).empty());
}

// "Keep" changes nothing, so the question comes again; "discard" deletes the copies and the journal and
// leaves the archive as it was.
void TestJournalRecovery::keepOrDiscard_data()
{
    QTest::addColumn<bool>("discard");
    QTest::newRow("keep") << false;
    QTest::newRow("discard") << true;
}

void TestJournalRecovery::keepOrDiscard()
{
    QFETCH(bool, discard);
    const QString games = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(20000, 1);
    QVERIFY(lzh::make(games, {{"DISK.DSK", disk}, {"SUB/SAVE.DSK", lzh::image(500, 2)}}));
    const QString saveMember = archive::listMembers(nullptr, games).members.filter("SAVE").value(0);

    archive::Staging staging(m_tempdir);
    const QString diskCopy = staging.stage(games + "*DISK.DSK").path;
    QVERIFY(!staging.stage(games + "*" + saveMember).path.isEmpty());
    archive::LaunchJournal journal(m_tempdir);
    QVERIFY(journal.record(staging.copies(), {}));
    QVERIFY(lzh::writeFile(diskCopy, lzh::poked(disk, 1, "SAVED")));
    const QByteArray archiveBefore = lzh::fileBytes(games);

    archive::Journal pending;
    QVERIFY(crash(journal, pending));
    const QStringList entriesBefore = lzh::entriesUnder(m_tempdir);
    const QByteArray journalBefore = lzh::fileBytes(pending.file);
    const archive::RecoveryReport report =
        discard ? archive::recoverByDiscarding(pending) : archive::recoverByKeeping(pending);

    QCOMPARE(report.outcomes.size(), size_t(2));
    for (const archive::RecoveryOutcome &outcome : report.outcomes)
        QCOMPARE(outcome.result, discard ? Result::Discarded : Result::Kept);
    QCOMPARE(report.journalRemoved, discard);
    QCOMPARE(archive::recoveryReportMessage(report), QString());
    QVERIFY(lzh::fileBytes(games) == archiveBefore);
    if (discard) {
        QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
    } else {
        QCOMPARE(lzh::entriesUnder(m_tempdir), entriesBefore);
        QVERIFY(lzh::fileBytes(diskCopy) == lzh::poked(disk, 1, "SAVED"));
        QCOMPARE(lzh::fileBytes(pending.file), journalBefore);
        QCOMPARE(archive::pendingJournals(m_tempdir).size(), size_t(1));
    }
}

// An archive that someone else wrote after the extraction, or that is marked read-only, does not take the
// copy: the copy is kept with the save, named in the message, and the journal now names only it. The
// copy of another archive goes back all the same.
void TestJournalRecovery::archiveChangedKeepsItsCopy_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<Result>("result");
    QTest::newRow("rewritten") << "rewritten" << Result::ArchiveChanged;
    QTest::newRow("touched") << "touched" << Result::ArchiveChanged;
    QTest::newRow("read-only") << "read-only" << Result::ReadOnly;
}

void TestJournalRecovery::archiveChangedKeepsItsCopy()
{
    QFETCH(QString, cause);
    QFETCH(Result, result);
    const QString games = m_media->filePath("GAMES.LZH");
    const QString tapes = m_media->filePath("TAPES.LZH");
    const QByteArray disk = lzh::image(20000, 1);
    const QByteArray tape = lzh::image(3000, 4);
    QVERIFY(lzh::make(games, {{"DISK.DSK", disk}}));
    QVERIFY(lzh::make(tapes, {{"TAPE.CAS", tape}}));

    archive::Staging staging(m_tempdir);
    const QString diskCopy = staging.stage(games + "*DISK.DSK").path;
    const QString tapeCopy = staging.stage(tapes + "*TAPE.CAS").path;
    archive::LaunchJournal journal(m_tempdir);
    QVERIFY(journal.record(staging.copies(), {}));
    QVERIFY(lzh::writeFile(diskCopy, lzh::poked(disk, 5, "MINE")));
    QVERIFY(lzh::writeFile(tapeCopy, lzh::poked(tape, 5, "MINE")));
    archive::Journal pending;
    QVERIFY(crash(journal, pending));

    if (cause == "rewritten") {
        QVERIFY(QFile::remove(games));
        QVERIFY(lzh::make(games, {{"DISK.DSK", lzh::poked(disk, 9, "THEIRS")}}));
    } else if (cause == "touched") {
        QFile f(games);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QFileInfo(games).lastModified().addSecs(2), QFileDevice::FileModificationTime));
    } else {
        QVERIFY(QFile::setPermissions(games, QFileDevice::ReadOwner));
    }
    const QByteArray archiveBefore = lzh::fileBytes(games);
    const archive::RecoveryReport report = archive::recoverByWritingBack(pending);
    QVERIFY(QFile::setPermissions(games, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QCOMPARE(report.outcomes.size(), size_t(2));
    QCOMPARE(report.outcomes[0].result, result);
    QCOMPARE(report.outcomes[1].result, Result::WrittenBack);
    QVERIFY(!report.journalRemoved);
    const QString message = archive::recoveryReportMessage(report);
    QVERIFY2(message.endsWith("\n" + diskCopy), qPrintable(message));
    QVERIFY(lzh::fileBytes(games) == archiveBefore);
    QVERIFY(lzh::fileBytes(diskCopy) == lzh::poked(disk, 5, "MINE"));
    QVERIFY(lzh::member(tapes, "TAPE.CAS") == lzh::poked(tape, 5, "MINE"));
    QCOMPARE(lzh::entriesUnder(m_tempdir), (QStringList{"DISK.DSK", journalName()}));

    const std::vector<archive::Journal> still = archive::pendingJournals(m_tempdir);
    QCOMPARE(still.size(), size_t(1));
    QCOMPARE(still[0].copies.size(), size_t(1));
    QCOMPARE(still[0].copies[0].path(), diskCopy);
    QVERIFY(still[0].pieces.empty());
}

// fMSX-AT ran on the pieces of a staged image. The pieces are joined into the copy before it goes back,
// also when the launcher died while it deleted the pieces of a finished join. A set of pieces that
// cannot be joined is kept, and so is the copy, which does not hold them.
void TestJournalRecovery::piecesJoinedBeforeWriteBack_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<Result>("joined");
    QTest::addColumn<Result>("writtenBack");
    QTest::newRow("every piece there") << "whole" << Result::Joined << Result::WrittenBack;
    QTest::newRow("killed while deleting pieces") << "deleting" << Result::Joined << Result::WrittenBack;
    QTest::newRow("a piece missing") << "missing" << Result::JoinFailed << Result::JoinFailed;
}

void TestJournalRecovery::piecesJoinedBeforeWriteBack()
{
    QFETCH(QString, state);
    QFETCH(Result, joined);
    QFETCH(Result, writtenBack);
    const QString games = m_media->filePath("GAMES.LZH");
    const QByteArray big = lzh::image(2 * 737280 + 100, 5);
    const QByteArray other = lzh::image(4096, 6);
    QVERIFY(lzh::make(games, {{"BIG.DSK", big}, {"OTHER.DSK", other}}));

    archive::Staging staging(m_tempdir);
    const QString copy = staging.stage(games + "*BIG.DSK").path;
    DiskPieces split;
    QVERIFY(split.split(copy, m_tempdir).contains(';'));
    const auto pieces = archive::JournalPieces::of(split, copy, m_tempdir);
    QVERIFY(pieces);
    archive::LaunchJournal journal(m_tempdir);
    QVERIFY(journal.record(staging.copies(), {*pieces}));

    // The emulator saves into the second piece.
    const QByteArray saved = lzh::poked(big, 737280 + 10, "SAVED");
    QVERIFY(lzh::writeFile(pieces->pieces[1], saved.mid(737280, 737280)));
    if (state == "deleting") {
        QVERIFY(lzh::writeFile(copy, saved));
        QVERIFY(QFile::remove(pieces->pieces[0]));
    } else if (state == "missing") {
        QVERIFY(QFile::remove(pieces->pieces[2]));
    }
    const QByteArray archiveBefore = lzh::fileBytes(games);
    archive::Journal pending;
    QVERIFY(crash(journal, pending));
    const archive::RecoveryReport report = archive::recoverByWritingBack(pending);

    QCOMPARE(report.outcomes.size(), size_t(2));
    QCOMPARE(report.outcomes[0].result, joined);
    QCOMPARE(report.outcomes[1].result, writtenBack);
    QCOMPARE(m_boxes, QStringList());
    if (joined == Result::Joined) {
        QVERIFY(report.journalRemoved);
        QVERIFY(lzh::member(games, "BIG.DSK") == saved);
        QVERIFY(lzh::member(games, "OTHER.DSK") == other);
        QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
    } else {
        QVERIFY(!report.journalRemoved);
        QCOMPARE(archive::recoveryReportMessage(report), DiskPieces::joinFailureMessage(copy, pieces->folder));
        QVERIFY(lzh::fileBytes(games) == archiveBefore);
        QVERIFY(lzh::fileBytes(copy) == big);
        QVERIFY(lzh::fileBytes(pieces->pieces[1]) == saved.mid(737280, 737280));
        QCOMPARE(lzh::entriesUnder(m_tempdir), (QStringList{"0BIG.DSK", "1BIG.DSK", "BIG.DSK", journalName()}));
        QCOMPARE(archive::pendingJournals(m_tempdir).at(0).pieces.size(), size_t(1));
    }
}

// One question for every journal left: each archive and member, and a plain image whose pieces were
// left (the pieces of a copy are named by the copy).
void TestJournalRecovery::questionNamesEachMedium()
{
    archive::Journal first;
    archive::JournalCopy copy;
    copy.copy.archivePath = "/msx/GAMES.LZH";
    copy.copy.member = "SUB/ゲーム.DSK";
    copy.copy.dir = "/tmp/p/";
    first.copies.push_back(copy);
    archive::JournalPieces ofCopy;
    ofCopy.image = "/tmp/p/SUB/ゲーム.DSK";
    archive::JournalPieces ofPlain;
    ofPlain.image = "/msx/BIG.DSK";
    first.pieces = {ofCopy, ofPlain};
    archive::Journal second;
    copy.copy.archivePath = "/msx/TAPES.LZH";
    copy.copy.member = "TAPE.CAS";
    second.copies.push_back(copy);

    QCOMPARE(archive::recoveryQuestion({first, second}),
             QStringLiteral("前回の起動で書き戻されなかったファイルがあります。\n\n"
                            "/msx/GAMES.LZH*SUB/ゲーム.DSK\n/msx/BIG.DSK\n/msx/TAPES.LZH*TAPE.CAS"));
}

namespace {

// Runs Info-ZIP's zip or unzip; its standard output, or no value when it failed.
std::optional<QByteArray> infoZip(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, args);
    const bool ok =
        process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return ok ? std::optional<QByteArray>(process.readAllStandardOutput()) : std::nullopt;
}

// Creates the ZIP archive `path` holding the members, made with Info-ZIP's zip.
bool makeZip(const QString &path, const lzh::Members &members)
{
    QTemporaryDir source;
    QStringList args{"-q", path};
    for (const auto &[name, bytes] : members) {
        if (!lzh::writeFile(source.filePath(name), bytes))
            return false;
        args << name;
    }
    return infoZip("zip", args, source.path()).has_value();
}

} // namespace

// A copy taken out of a ZIP archive goes back through the ZIP back end, the archive told by its content.
void TestJournalRecovery::zipWrittenBackAfterCrash()
{
    const QByteArray disk = lzh::image(20000, 1);
    const QByteArray other = lzh::image(4096, 2);
    const QString games = m_media->filePath("GAMES.LZH");
    QVERIFY(makeZip(games, {{"DISK.DSK", disk}, {"OTHER.DSK", other}}));

    archive::Staging staging(m_tempdir);
    const archive::Staging::Staged staged = staging.stage(games + "*DISK.DSK");
    QVERIFY2(!staged.failed(), qPrintable(staged.failure));
    archive::LaunchJournal journal(m_tempdir);
    QVERIFY(journal.record(staging.copies(), {}));
    QVERIFY(lzh::writeFile(staged.path, lzh::poked(disk, 100, "DISK SAVED")));

    archive::Journal pending;
    QVERIFY(crash(journal, pending));
    const archive::RecoveryReport report = archive::recoverByWritingBack(pending);

    QCOMPARE(report.outcomes.size(), size_t(1));
    QCOMPARE(report.outcomes[0].result, Result::WrittenBack);
    QVERIFY(report.journalRemoved);
    QVERIFY(infoZip("unzip", {"-tqq", games}));
    QVERIFY(infoZip("unzip", {"-p", games, "DISK.DSK"}) == lzh::poked(disk, 100, "DISK SAVED"));
    QVERIFY(infoZip("unzip", {"-p", games, "OTHER.DSK"}) == other);
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

// The launcher died after its write-back had replaced the archive but before it deleted the copy and
// rewrote the journal: the archive no longer looks as recorded, but its member holds exactly the copy, so
// the copy goes (nothing is lost) without the "changed archive" message. A member holding something else
// is still a change of someone else's (see archiveChangedKeepsItsCopy).
void TestJournalRecovery::writtenBackBeforeTheCrash_data()
{
    QTest::addColumn<bool>("zip");
    QTest::newRow("LZH") << false;
    QTest::newRow("ZIP") << true;
}

void TestJournalRecovery::writtenBackBeforeTheCrash()
{
    QFETCH(bool, zip);
    const QByteArray disk = lzh::image(20000, 1);
    const QByteArray other = lzh::image(4096, 2);
    const QString games = m_media->filePath(zip ? "GAMES.ZIP" : "GAMES.LZH");
    const lzh::Members members{{"DISK.DSK", disk}, {"OTHER.DSK", other}};
    QVERIFY(zip ? makeZip(games, members) : lzh::make(games, members));

    archive::Staging staging(m_tempdir);
    const archive::Staging::Staged staged = staging.stage(games + "*DISK.DSK");
    QVERIFY2(!staged.failed(), qPrintable(staged.failure));
    archive::LaunchJournal journal(m_tempdir);
    QVERIFY(journal.record(staging.copies(), {}));
    const QByteArray saved = lzh::poked(disk, 100, "DISK SAVED");
    QVERIFY(lzh::writeFile(staged.path, saved));
    if (zip)
        QCOMPARE(archive::zip::writeBack(games, "DISK.DSK", staged.path).error, archive::zip::Error::Ok);
    else
        QCOMPARE(archive::runCommand(nullptr, archive::Staging::writeBackCommand(games, m_tempdir, "DISK.DSK")), 0);
    const QByteArray archiveAfter = lzh::fileBytes(games);

    archive::Journal pending;
    QVERIFY(crash(journal, pending));
    const archive::RecoveryReport report = archive::recoverByWritingBack(pending);

    QCOMPARE(report.outcomes.size(), size_t(1));
    QCOMPARE(report.outcomes[0].result, Result::WrittenBack);
    QVERIFY(report.journalRemoved);
    QCOMPARE(archive::recoveryReportMessage(report), QString());
    QVERIFY(lzh::fileBytes(games) == archiveAfter);
    if (zip)
        QVERIFY(infoZip("unzip", {"-p", games, "DISK.DSK"}) == saved);
    else
        QVERIFY(lzh::member(games, "DISK.DSK") == saved);
    QCOMPARE(lzh::entriesUnder(m_tempdir), QStringList());
}

// A journal that names files a launch never stages (by hand, or by a faulty version), one cut short and
// one that is no text: none is acted on, whatever the answer; each is named with what could be read of
// it; discarding removes the journal file and nothing it names.
void TestJournalRecovery::untrustedJournalIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("discard");
    for (const char *kind : {"copy outside", "own folder outside", "member leading out", "pieces outside",
                             "image not of the launch", "relative archive", "truncated", "binary"}) {
        QTest::newRow(QByteArray(kind) + ", written back") << QString(kind) << false;
        QTest::newRow(QByteArray(kind) + ", discarded") << QString(kind) << true;
    }
}

void TestJournalRecovery::untrustedJournalIsNamed()
{
    QFETCH(QString, kind);
    QFETCH(bool, discard);
    const QString games = m_media->filePath("GAMES.LZH");
    const QByteArray disk = lzh::image(4096, 1);
    QVERIFY(lzh::make(games, {{"DISK.DSK", disk}}));
    const QByteArray archived = lzh::fileBytes(games);
    // The files outside that a trusting recovery would write back, delete or join into.
    const QString outside = m_media->filePath("OUTSIDE/");
    QVERIFY(QDir().mkpath(outside));
    for (const char *name : {"DISK.DSK", "0IMAGE.DSK", "1IMAGE.DSK", "IMAGE.DSK"})
        QVERIFY(lzh::writeFile(outside + name, QByteArray(name) + " outside"));
    QVERIFY(lzh::writeFile(outside + "IMAGE.DSK", QByteArray(737280 + 10, 'i')));

    archive::Journal journal;
    journal.pid = m_deadPid;
    journal.started = m_deadStarted;
    archive::JournalCopy copy;
    copy.copy.archivePath = games;
    copy.copy.member = "DISK.DSK";
    copy.copy.dir = m_tempdir;
    copy.copy.archive = archive::ArchiveState::of(games);
    archive::JournalPieces pieces;
    pieces.image = outside + "IMAGE.DSK";
    pieces.size = 737280 + 10;
    pieces.folder = m_tempdir + "pieces-1";
    pieces.ownFolder = true;
    pieces.pieces = QStringList{pieces.folder + "/0IMAGE.DSK", pieces.folder + "/1IMAGE.DSK"};
    if (kind == "copy outside") {
        copy.copy.dir = outside;
        copy.copy.ownDir = true;
    } else if (kind == "own folder outside") {
        copy.copy.dir = m_tempdir + "../" + QFileInfo(m_media->path()).fileName() + "/OUTSIDE/";
        copy.copy.ownDir = true;
    } else if (kind == "member leading out") {
        copy.copy.member = "../" + QFileInfo(m_media->path()).fileName() + "/OUTSIDE/DISK.DSK";
    }
    journal.copies.push_back(copy);
    if (kind == "pieces outside") {
        pieces.folder = outside.chopped(1);
        pieces.pieces = QStringList{outside + "0IMAGE.DSK", outside + "1IMAGE.DSK"};
        journal.media << pieces.image;
        journal.pieces.push_back(pieces);
    } else if (kind == "image not of the launch") {
        QVERIFY(QDir().mkpath(pieces.folder));
        QVERIFY(lzh::writeFile(pieces.pieces[0], QByteArray(737280, 'p')));
        QVERIFY(lzh::writeFile(pieces.pieces[1], QByteArray(10, 'p')));
        journal.pieces.push_back(pieces);
    }
    QVERIFY(lzh::writeFile(m_tempdir + "DISK.DSK", lzh::poked(disk, 7, "STAGED")));
    QByteArray text = journal.toText();
    if (kind == "truncated")
        text.chop(5);                    // the last line is missing
    else if (kind == "relative archive") // as an earlier version wrote it, as typed
        text.replace(("archive " + games).toUtf8(), "archive GAMES.LZH");
    else if (kind == "binary") {
        static const char binary[] = "\x00\x01\xff\xfe PK\x03\x04 garbage\n";
        text = QByteArray(binary, sizeof binary - 1) + QByteArray(300, '\x80');
    }
    const QString file = m_tempdir + journalName();
    QVERIFY(lzh::writeFile(file, text));

    const archive::JournalScan scan = archive::scanJournals(m_tempdir);
    QVERIFY(scan.pending.empty());
    QCOMPARE(scan.unreadable.size(), size_t(1));
    const QString question = archive::recoveryQuestion({}, scan.unreadable);
    QVERIFY2(question.contains(QDir::toNativeSeparators(file)), qPrintable(question));
    if (kind == "truncated")
        QVERIFY2(question.contains("archive " + games), qPrintable(question));
    for (const QString &path : scan.unreadable[0].refused)
        QVERIFY2(question.contains(QDir::toNativeSeparators(path)), qPrintable(question));
    if (kind != "truncated" && kind != "binary")
        QVERIFY(!scan.unreadable[0].refused.isEmpty());

    const QString message =
        archive::recoveryReportMessage(archive::settleUnreadable(scan.unreadable[0], discard, !discard));
    QCOMPARE(QFileInfo::exists(file), !discard);
    if (!discard)
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    // Nothing it names was touched: not the archive, not the copy, not a file outside.
    QCOMPARE(lzh::fileBytes(games), archived);
    QCOMPARE(lzh::fileBytes(m_tempdir + "DISK.DSK"), lzh::poked(disk, 7, "STAGED"));
    for (const char *name : {"DISK.DSK", "0IMAGE.DSK", "1IMAGE.DSK"})
        QCOMPARE(lzh::fileBytes(outside + name), QByteArray(name) + " outside");
    QCOMPARE(lzh::fileBytes(outside + "IMAGE.DSK"), QByteArray(737280 + 10, 'i'));
}

QTEST_MAIN(TestJournalRecovery)
#include "tst_journalrecovery.moc"
