#include "launch/LaunchSession.h"

#include "platform/PathIdentity.h"

#include "archive/ArchiveBackend.h"
#include "archive/MediaPath.h"
#include "core/Sjis.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "launch/Recovery.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace launch {

namespace {

// Whether staging `mediaPath` would use what `journal` names: the same member of the same archive (its
// copy holds a save the archive lacks), the place its copy would be extracted to, or a plain image whose
// pieces, or which itself, the journal names.
bool mediumUses(const archive::Journal &journal, const QString &mediaPath, const QString &tempdir)
{
    if (mediaPath.isEmpty())
        return false;
    QString archivePath;
    if (media::FindLZH(mediaPath, archivePath) == 0) {
        const QString image = platform::cleanAbsolute(mediaPath);
        return journal.owns(image) ||
               std::any_of(journal.pieces.cbegin(), journal.pieces.cend(), [&](const archive::JournalPieces &item) {
                   return platform::cleanAbsolute(item.image) == image;
               });
    }
    const QString member = media::memberPart(mediaPath);
    const QString key = platform::archiveKey(archivePath);
    // Members compare as the archive's back end compares them.
    const std::unique_ptr<archive::ArchiveBackend> backend = archive::backendFor(archivePath);
    const QString memberKey = backend->memberKey(member);
    return journal.owns(tempdir + sjis::fileSystemName(backend->memberName(member))) ||
           std::any_of(journal.copies.cbegin(), journal.copies.cend(), [&](const archive::JournalCopy &item) {
               return platform::archiveKey(item.copy.archivePath) == key &&
                      backend->memberKey(item.copy.member) == memberKey;
           });
}

} // namespace

LaunchSession::LaunchSession(LaunchHost &host, EmulatorRunner &runner, const LaunchSettings &settings, Variant variant,
                             const QString &startdir, const QString &tempdir, archive::Staging::Command unlha)
    : m_host(host)
    , m_runner(runner)
    , m_settings(settings)
    , m_variant(variant)
    , m_startdir(startdir)
    , m_tempdir(tempdir)
    , m_staging(tempdir, std::move(unlha))
    , m_journal(tempdir)
{
}

// Where the media will be staged: an archive member's copy in tempdir under its own name, a plain
// image where it is.
option::StagedPaths LaunchSession::expectedStagedPaths() const
{
    option::StagedPaths expected;
    for (Medium medium : media) {
        const QString &path = mediaPath(m_settings, medium);
        QString archivePath;
        if (path.isEmpty() || media::FindLZH(path, archivePath) == 0)
            stagedPath(expected, medium) = path;
        else
            stagedPath(expected, medium) = m_tempdir + sjis::fileSystemName(media::memberPart(path));
    }
    return expected;
}

namespace {

int &runningLaunches()
{
    static int count = 0;
    return count;
}

} // namespace

bool LaunchSession::anyRunning()
{
    return runningLaunches() > 0;
}

bool LaunchSession::run()
{
    ++runningLaunches();
    m_log.begin(m_host.configurationName());
    const bool staged = runLaunch();
    m_log.end();
    --runningLaunches();
    return staged;
}

bool LaunchSession::runLaunch()
{
    // Settings the emulator cannot run (openMSX: a disk on a machine without a drive) stop the launch
    // before it begins.
    const QString refusal = m_runner.checkBeforeLaunch(m_settings);
    if (!refusal.isEmpty()) {
        problem(refusal);
        return false;
    }

    // Without its staging folder nothing is staged, and DOSBox has no D:. The folder is never replaced by
    // another place: the user is told which one is not usable.
    if (m_tempdir.isEmpty()) {
        problem(platform::stagingProblem());
        return false;
    }

    // 1. The head, shown before anything else happens (as the runner shows it: openMSX its command line).
    const QString head = option::head(m_settings);
    m_shownHead =
        m_runner.shownHead(RunRequest{m_variant, m_startdir, m_tempdir, m_settings, expectedStagedPaths(), head});
    m_host.showMessage(m_shownHead);

    // What a launcher that died during its run left behind goes back before it could be staged again.
    recoverPendingMedia();
    // What this launcher kept after a failure in an earlier launch stays named in its journal.
    QFile previous(m_journal.path());
    if (previous.open(QIODevice::ReadOnly)) {
        if (const auto journal = archive::Journal::fromText(previous.readAll())) {
            m_carriedCopies = journal->copies;
            m_carriedPieces = journal->pieces;
        }
    }

    // 2. A failed extraction abandons the launch; the main window was never disabled.
    if (!stageMedia())
        return false;
    if (m_variant != Variant::None)
        runEmulator(head);
    putMediaBack();
    return true;
}

void LaunchSession::recoverPendingMedia()
{
    openmsx::removeLeftErrorFiles(m_tempdir);
    archive::JournalScan scan = archive::scanJournals(m_tempdir);
    std::vector<archive::Journal> used;
    for (archive::Journal &journal : scan.pending) {
        if (usesJournal(journal))
            used.push_back(std::move(journal));
    }
    // The emulator of a launcher that is gone still has a copy of these media: this launch gets copies
    // of its own, and that one goes back once its emulator ends.
    std::vector<archive::Journal> running;
    for (archive::Journal &journal : scan.waiting) {
        if (usesJournal(journal))
            running.push_back(std::move(journal));
    }
    scan = {};
    if (!running.empty())
        m_host.showWarning(archive::emulatorStillRunningMessage(running));
    if (!used.empty())
        m_host.recoverPending(used);
}

bool LaunchSession::usesJournal(const archive::Journal &journal) const
{
    return std::any_of(media.cbegin(), media.cend(),
                       [&](Medium medium) { return mediumUses(journal, mediaPath(m_settings, medium), m_tempdir); });
}

// Names in the journal what is out of place at this moment: the copies not put back yet, the pieces
// not joined yet, and what was kept after a failure. With nothing out of place the journal goes.
void LaunchSession::recordJournal()
{
    std::vector<archive::JournalCopy> copies = m_carriedCopies;
    for (const archive::StagedCopy &copy : m_staging.copies()) {
        const auto known =
            std::find_if(m_crcs.cbegin(), m_crcs.cend(), [&](const auto &entry) { return entry.first == copy.path(); });
        if (known != m_crcs.cend()) {
            copies.push_back(archive::JournalCopy{copy, known->second});
        } else {
            m_crcs.emplace_back(copy.path(), archive::fileCrc16(copy.path()));
            copies.push_back(archive::JournalCopy{copy, m_crcs.back().second});
        }
    }
    std::vector<archive::JournalPieces> pieces = m_carriedPieces;
    pieces.insert(pieces.end(), m_splitPieces.cbegin(), m_splitPieces.cend());
    m_journal.record(copies, pieces);
    m_journalStarted = true;
    m_host.journalWritten();
}

// The copies that left the staging in the last put-back and are still there: with `carry` (a failed
// write-back, a copy kept for its pieces) they hold the emulator's work and stay in the journal.
void LaunchSession::carryLeftOver(const std::vector<archive::StagedCopy> &before, bool carry)
{
    if (!carry)
        return;
    const std::vector<archive::StagedCopy> after = m_staging.copies();
    for (const archive::StagedCopy &copy : before) {
        const bool staged = std::any_of(after.cbegin(), after.cend(),
                                        [&](const archive::StagedCopy &other) { return other.path() == copy.path(); });
        if (staged || !QFileInfo::exists(copy.path()))
            continue;
        const auto known =
            std::find_if(m_crcs.cbegin(), m_crcs.cend(), [&](const auto &entry) { return entry.first == copy.path(); });
        m_carriedCopies.push_back(
            archive::JournalCopy{copy, known != m_crcs.cend() ? known->second : std::optional<quint16>()});
    }
}

bool LaunchSession::stageMedia()
{
    for (size_t i = 0; i < media.size(); ++i) {
        const Medium medium = media[i];
        m_mediaPaths[i] = mediaPath(m_settings, medium);
        const archive::Staging::Staged staged = m_staging.stage(m_mediaPaths[i]);
        if (!m_mediaPaths[i].isEmpty())
            m_log.add(QStringLiteral("準備: ") + m_mediaPaths[i] +
                      (staged.failed() ? QStringLiteral(" … 失敗") : QStringLiteral(" → ") + staged.path));
        if (staged.failed()) {
            problem(staged.failure);
            show(m_staging.abandon());
            return false;
        }
        stagedPath(m_staged, medium) = staged.path;
    }
    return true;
}

void LaunchSession::runEmulator(const QString &head)
{
    // openMSX takes its settings as arguments: no option text, no FM-PAC ROM to rename, no FMSX.CFG. Its
    // copies are named in the journal all the same before it can change them.
    if (m_variant == Variant::OpenMsx) {
        recordJournal();
        platform::setCurrentDirectory(m_startdir);
        runAndReport(QString());
        return;
    }
    // 3. The option text; for fMSX-AT large disk images are split into pieces here. The runner says how
    // the text names the files (a DOS program run through DOSBox reaches them by their DOS forms).
    const option::PathMapper paths =
        m_runner.prepare(RunRequest{m_variant, m_startdir, m_tempdir, m_settings, m_staged, QString()});
    const QString text = option::optionText(
        m_settings, head, m_staged, m_variant, [this](const QString &disk) { return splitDisk(disk); }, paths);
    // Before the emulator can change anything, the journal names the copies and the pieces.
    for (const QString &disk : {m_staged.diskA, m_staged.diskB}) {
        const auto pieces = disk.isEmpty() ? std::nullopt : archive::JournalPieces::of(m_pieces, disk, m_tempdir);
        const bool named = pieces && std::any_of(m_splitPieces.cbegin(), m_splitPieces.cend(),
                                                 [&](const auto &item) { return item.image == pieces->image; });
        if (pieces && !named)
            m_splitPieces.push_back(*pieces);
    }
    recordJournal();
    // 4.-6. In the emulators' folder: the FM-PAC ROM's name, then FMSX.CFG. Failures go unreported.
    platform::setCurrentDirectory(m_startdir);
    bringFmPacRom(m_startdir, m_variant);
    option::writeResponseFile(QDir(m_startdir).filePath(QLatin1String(responseFileName)), text);

    runAndReport(text);
}

void LaunchSession::runAndReport(const QString &optionText)
{
    // 7.-9. Run the emulator with the main window disabled. It inherits the launcher's lock, so that its
    // copies stay this launch's while it runs, even when the launcher is gone.
    platform::Process::setSharedDescriptor(m_journal.lockDescriptor());
    m_log.add(QStringLiteral("エミュレーター: ") +
              (m_variant == Variant::None ? QStringLiteral("(なし)") : emulatorName(m_variant)));
    if (m_variant == Variant::OpenMsx)
        m_log.add(QStringLiteral("コマンドライン: ") + m_shownHead);
    else
        m_log.add(QStringLiteral("コマンドライン: ") + commandLine(m_variant) + QStringLiteral("\nFMSX.CFG: ") +
                  optionText);
    m_host.setMainWindowEnabled(false);
    const RunResult result =
        m_runner.run(RunRequest{m_variant, m_startdir, m_tempdir, m_settings, m_staged, optionText, this});
    // openMSX's exit status, when it was not 0, is in its message.
    m_log.add(QStringLiteral("終了: ") + (!result.ran                ? QStringLiteral("起動できませんでした")
                                          : result.message.isEmpty() ? QStringLiteral("終わりました")
                                                                     : QStringLiteral("異常がありました")));
    if (!result.message.isEmpty())
        problem(result.message);
}

void LaunchSession::putMediaBack()
{
    // 10. fMSX-AT: the pieces back into the disk images. An image whose join failed does not hold the
    // emulator's work (its pieces do): a copy of an archive member then goes neither back nor away.
    // The journal is rewritten after each join: pieces joined back are no longer out of place, those
    // that could not be stay named.
    QStringList unjoined;
    if (m_variant == Variant::AT) {
        for (const QString &disk : {m_staged.diskA, m_staged.diskB}) {
            if (disk.isEmpty())
                continue;
            const QString image = platform::cleanAbsolute(disk);
            const auto split = std::find_if(m_splitPieces.begin(), m_splitPieces.end(),
                                            [&](const auto &item) { return item.image == image; });
            if (!joinDisk(disk)) {
                unjoined << disk;
                if (split != m_splitPieces.end()) {
                    m_carriedPieces.push_back(*split);
                    m_splitPieces.erase(split);
                }
            } else if (split != m_splitPieces.end()) {
                m_splitPieces.erase(split);
            } else {
                continue;
            }
            recordJournal();
        }
    }
    // What the run left in tempdir goes before anything is written back from there.
    m_runner.cleanup();
    // 11.
    m_host.setMainWindowEnabled(true);
    // 12. Disk and tape images back into their archives; ROM images only deleted.
    // The journal is rewritten after each of them; a copy kept after a failure stays named.
    for (size_t i = 0; i < media.size(); ++i) {
        const Medium medium = media[i];
        // One that left its drive during the run went back then.
        if (m_putBackDuringRun[i])
            continue;
        const std::vector<archive::StagedCopy> before = m_staging.copies();
        QStringList messages;
        if (unjoined.contains(stagedPath(m_staged, medium))) {
            m_staging.keep(m_mediaPaths[i]);
            carryLeftOver(before, true);
        } else if (writtenBack(medium)) {
            const bool discard = m_host.controlKeyHeld();
            messages = m_staging.writeBack(m_mediaPaths[i], discard);
            carryLeftOver(before, !discard);
            logPutBack(m_mediaPaths[i], discard ? QStringLiteral("破棄") : QStringLiteral("書き戻し"), messages);
        } else {
            messages = m_staging.discard(m_mediaPaths[i]);
            logPutBack(m_mediaPaths[i], QStringLiteral("破棄"), messages);
        }
        if (m_journalStarted && m_staging.copies().size() != before.size())
            recordJournal();
        show(messages);
    }
    // Media staged during the run, in the order they came.
    for (const ExtraMedium &extra : std::exchange(m_extraMedia, {})) {
        if (extra.putBack)
            continue;
        const std::vector<archive::StagedCopy> before = m_staging.copies();
        const bool discard = !extra.writtenBack || m_host.controlKeyHeld();
        const QStringList messages =
            discard ? m_staging.discard(extra.mediaPath) : m_staging.writeBack(extra.mediaPath, false);
        carryLeftOver(before, !discard);
        logPutBack(extra.mediaPath, discard ? QStringLiteral("破棄") : QStringLiteral("書き戻し"), messages);
        if (m_journalStarted && m_staging.copies().size() != before.size())
            recordJournal();
        show(messages);
    }
}

archive::Staging::Staged LaunchSession::stageDuringRun(const QString &mediaPath, bool writtenBack,
                                                       const QString &failureMessage)
{
    const archive::Staging::Staged staged = m_staging.stage(mediaPath, failureMessage);
    m_log.add(QStringLiteral("実行中に準備: ") + mediaPath +
              (staged.failed() ? QStringLiteral(" … 失敗\n") + staged.failure : QStringLiteral(" → ") + staged.path));
    if (!staged.failed()) {
        m_extraMedia.push_back(ExtraMedium{mediaPath, staged.path, writtenBack});
        // Named before the emulator is given the copy.
        recordJournal();
    }
    return staged;
}

namespace {

constexpr std::array<Medium, 3> driveMedia{Medium::DiskA, Medium::DiskB, Medium::Tape};

size_t driveIndex(Medium medium)
{
    return medium == Medium::DiskA ? 0 : medium == Medium::DiskB ? 1 : 2;
}

bool isDrive(Medium medium)
{
    return std::find(driveMedia.cbegin(), driveMedia.cend(), medium) != driveMedia.cend();
}

QString driveCaption(Medium medium)
{
    return medium == Medium::DiskA   ? QStringLiteral("ディスクA")
           : medium == Medium::DiskB ? QStringLiteral("ディスクB")
                                     : QStringLiteral("テープ");
}

bool sameFile(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && platform::cleanAbsolute(a) == platform::cleanAbsolute(b);
}

} // namespace

void LaunchSession::drivesReady(RunningDrives &drives)
{
    m_drives = &drives;
    for (Medium medium : driveMedia)
        m_driveContents[driveIndex(medium)] = drives.contents(medium);
    m_host.runningMediaChanged();
}

void LaunchSession::driveChanged(Medium medium)
{
    if (m_drives && isDrive(medium))
        followDrive(medium);
}

void LaunchSession::drivesGone()
{
    m_drives = nullptr;
    m_host.runningMediaChanged();
}

QString LaunchSession::mediaPathOf(const QString &image) const
{
    if (image.isEmpty())
        return QString();
    for (size_t i = 0; i < media.size(); ++i) {
        if (!m_putBackDuringRun[i] && sameFile(stagedPath(m_staged, media[i]), image))
            return m_mediaPaths[i];
    }
    for (const ExtraMedium &extra : m_extraMedia) {
        if (!extra.putBack && sameFile(extra.path, image))
            return extra.mediaPath;
    }
    return image;
}

QString LaunchSession::mediumDuringRun(Medium medium) const
{
    return m_drives && isDrive(medium) ? mediaPathOf(m_driveContents[driveIndex(medium)]) : QString();
}

bool LaunchSession::changeDuringRun(Medium medium, const QString &mediaPath)
{
    if (!m_drives || !isDrive(medium))
        return false;
    if (mediaPath == mediumDuringRun(medium))
        return true;
    QString path;
    if (!mediaPath.isEmpty()) {
        const archive::Staging::Staged staged = stageDuringRun(
            mediaPath, writtenBack(medium),
            QStringLiteral("「%1」の解凍に失敗しました。%2はそのままです").arg(mediaPath, driveCaption(medium)));
        if (staged.failed()) {
            problem(staged.failure);
            return false;
        }
        path = staged.path;
    }
    // The drive's change is logged here; the emulator's report of it is not a change of the user's.
    m_changing = true;
    const QString refusal = m_drives ? m_drives->change(medium, path) : QStringLiteral("openMSX has ended");
    if (!refusal.isEmpty()) {
        m_changing = false;
        m_log.add(driveCaption(medium) + QStringLiteral(": ") +
                  (mediaPath.isEmpty() ? QStringLiteral("取り出し") : mediaPath) + QStringLiteral(" … 失敗"));
        problem((mediaPath.isEmpty()
                     ? QStringLiteral("%1を取り出せませんでした。").arg(driveCaption(medium))
                     : QStringLiteral("「%1」を%2に入れられませんでした。").arg(mediaPath, driveCaption(medium))) +
                QLatin1Char('\n') + refusal);
        // The copy never reached the emulator, as far as it says; it is put back all the same (written
        // back if it changed), so that nothing is lost. A copy shared with a drive stays for that drive.
        if (!path.isEmpty() && !m_extraMedia.empty() && !m_extraMedia.back().putBack) {
            m_extraMedia.back().putBack = true;
            putBack(m_extraMedia.back().mediaPath, m_extraMedia.back().writtenBack);
        }
        return false;
    }
    m_log.add(driveCaption(medium) + QStringLiteral(": ") +
              (mediaPath.isEmpty() ? QStringLiteral("取り出し") : QStringLiteral("挿入 ") + mediaPath));
    if (m_drives)
        followDrive(medium);
    m_changing = false;
    return true;
}

void LaunchSession::followDrive(Medium medium)
{
    QString &held = m_driveContents[driveIndex(medium)];
    const QString now = m_drives->contents(medium);
    if (held == now)
        return;
    const QString left = std::exchange(held, now);
    // A change the user made in the emulator itself (the launch's own are logged where they are made).
    if (!m_changing)
        m_log.add(driveCaption(medium) + QStringLiteral(": エミュレーターで") +
                  (now.isEmpty() ? QStringLiteral("取り出し") : QStringLiteral("挿入 ") + now));
    if (!left.isEmpty())
        m_leftDrives.push_back(left);
    putBackLeftImages();
    m_host.runningMediaChanged();
}

// The images that left the drives go back one after the other. A put-back serves the event loop while it
// works (its progress window): a change reported meanwhile only queues its image, which the put-back
// running takes after its own, so that two write-backs into one archive never overlap.
void LaunchSession::putBackLeftImages()
{
    if (m_puttingBack)
        return;
    m_puttingBack = true;
    while (!m_leftDrives.empty()) {
        const QString image = m_leftDrives.front();
        m_leftDrives.erase(m_leftDrives.begin());
        // Back in a drive meanwhile (the user put it in again): it stays the emulator's.
        const bool inADrive = std::any_of(m_driveContents.cbegin(), m_driveContents.cend(),
                                          [&](const QString &other) { return sameFile(other, image); });
        if (!inADrive)
            putBackFromDrive(image);
    }
    m_puttingBack = false;
}

// One media path staged by the launch goes back during the run, as it would after it.
void LaunchSession::putBack(const QString &mediaPath, bool back)
{
    const std::vector<archive::StagedCopy> before = m_staging.copies();
    const QStringList messages = back ? m_staging.writeBack(mediaPath, false) : m_staging.discard(mediaPath);
    carryLeftOver(before, back);
    logPutBack(mediaPath, back ? QStringLiteral("書き戻し") : QStringLiteral("破棄"), messages);
    if (m_journalStarted && m_staging.copies().size() != before.size())
        recordJournal();
    show(messages);
}

// An image that left the emulator's drives goes back now: each media path the launch staged onto it. A
// file that was never the launch's is the user's own and stays as it is.
void LaunchSession::putBackFromDrive(const QString &image)
{
    for (size_t i = 0; i < media.size(); ++i) {
        if (!m_putBackDuringRun[i] && sameFile(stagedPath(m_staged, media[i]), image)) {
            m_putBackDuringRun[i] = true;
            putBack(m_mediaPaths[i], writtenBack(media[i]));
        }
    }
    for (ExtraMedium &extra : m_extraMedia) {
        if (!extra.putBack && sameFile(extra.path, image)) {
            extra.putBack = true;
            putBack(extra.mediaPath, extra.writtenBack);
        }
    }
}

QString LaunchSession::splitDisk(const QString &diskPath)
{
    return m_pieces.split(diskPath, m_tempdir);
}

bool LaunchSession::joinDisk(const QString &diskPath)
{
    if (m_pieces.join(diskPath) != DiskPieces::JoinResult::Failed)
        return true;
    problem(DiskPieces::joinFailureMessage(diskPath, m_pieces.keptFolder(diskPath)));
    return false;
}

void LaunchSession::show(const QStringList &messages)
{
    for (const QString &message : messages)
        problem(message);
}

void LaunchSession::problem(const QString &text)
{
    m_log.add(QStringLiteral("エラー: ") + text);
    m_host.showProblem(text);
}

// An archive member's copy put back (a plain image stays where it is: nothing to tell).
void LaunchSession::logPutBack(const QString &mediaPath, const QString &action, const QStringList &messages)
{
    QString archivePath;
    if (mediaPath.isEmpty() || media::FindLZH(mediaPath, archivePath) == 0)
        return;
    m_log.add(action + QStringLiteral(": ") + mediaPath +
              (messages.isEmpty() ? QStringLiteral(" … 成功") : QStringLiteral(" … 失敗")));
}

} // namespace launch
