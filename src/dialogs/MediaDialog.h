#pragma once

#include "SettingsDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class MemberChooser;

namespace launch {
class LaunchSession;
}

/// The media dialog `Form2`: the disk, ROM and tape images with their history lists, the mapper
/// types and the disk drive switch. Each change goes into the settings record at once. The history
/// lists are read from `startdir` when the dialog is made and written back each time it is closed.
///
/// While openMSX runs, the dialog can follow the run instead (followRun): the disk and tape boxes show what
/// the running emulator's drives hold, and a path chosen, picked from the history or typed (Enter, or
/// leaving the box) goes into the drive at once; an empty box empties it. The settings record is left as it
/// was; the cartridges are shown as launched and cannot be changed.
class MediaDialog : public SettingsDialog
{
    Q_OBJECT
public:
    /// `startdir` is the folder of the history files.
    MediaDialog(LaunchSettings &settings, const QString &startdir);

    /// The member chooser, opened by the archive-browse buttons and after browsing to an archive.
    void attachChooser(MemberChooser *chooser);

    /// The browse operation for a media box: a file chosen in the open dialog goes into the box, into
    /// the box kind's history when the box's list lacks it, and opens the chooser for an LZH or ZIP archive.
    void browseImage(QComboBox *box);
    /// The archive browse operation for a media box: lists the archive the box names in the chooser. With
    /// an empty box a file dialog for archives asks for one first.
    void browseArchive(QComboBox *box);
    /// Sets a box's text as the user's typing would (the settings follow; no history entry).
    void setMediaPath(QComboBox *box, const QString &path);
    /// Lists an archive given from outside the dialog in the chooser; the member chosen goes into the box
    /// of its kind (a ROM image into slot 1, a tape image into the tape box, anything else into disk A).
    void chooseFromArchive(const QString &archivePath);
    /// Fills the chooser with the members of an archive (a ZIP archive by its content, else through the
    /// archive library) and shows it.
    void listArchive(const QString &archivePath);
    /// The position (from 1) of the last asterisk in `path`, 0 when there is none; `archivePart` gets
    /// the text before it, or the whole path.
    int findArchivePart(const QString &path, QString &archivePart) const;

    /// Follows the run of `session` (see above); null goes back to the settings record.
    void followRun(launch::LaunchSession *session);
    bool followsRun() const { return m_session != nullptr; }
    /// Shows again what the running emulator's drives hold.
    void showRunningDrives();

    /// The text of the box whose archive-browse button was pressed last.
    const QString &archiveBoxText() const { return m_archiveBoxText; }
    /// The box receiving the chosen member: 0 disk A, 1 disk B, 2 slot 1, 3 slot 2, 4 the tape.
    int target() const { return m_target; }

    QGroupBox *floppyGroup = nullptr;
    QLabel *diskALabel = nullptr;
    QPushButton *diskABrowseButton = nullptr;
    QPushButton *diskAArchiveButton = nullptr;
    QComboBox *diskA = nullptr;
    QLabel *diskBLabel = nullptr;
    QPushButton *diskBBrowseButton = nullptr;
    QPushButton *diskBArchiveButton = nullptr;
    QComboBox *diskB = nullptr;

    QGroupBox *romGroup = nullptr;
    QLabel *slot1Label = nullptr;
    QPushButton *slot1BrowseButton = nullptr;
    QPushButton *slot1ArchiveButton = nullptr;
    QComboBox *slot1Mapper = nullptr;
    QComboBox *slot1 = nullptr;
    QLabel *slot2Label = nullptr;
    QPushButton *slot2BrowseButton = nullptr;
    QPushButton *slot2ArchiveButton = nullptr;
    QComboBox *slot2Mapper = nullptr;
    QComboBox *slot2 = nullptr;

    QLabel *tapeLabel = nullptr;
    QPushButton *tapeBrowseButton = nullptr;
    QPushButton *tapeArchiveButton = nullptr;
    QComboBox *tape = nullptr;
    QCheckBox *diskDriveCheck = nullptr;

public slots:
    void readHistoryAtCreation();
    void diskABrowseClicked() { browseImage(diskA); }
    void diskBBrowseClicked() { browseImage(diskB); }
    void slot1BrowseClicked() { browseImage(slot1); }
    void slot2BrowseClicked() { browseImage(slot2); }
    void tapeBrowseClicked() { browseImage(tape); }
    void diskAArchiveClicked() { browseArchive(diskA); }
    void diskBArchiveClicked() { browseArchive(diskB); }
    void slot1ArchiveClicked() { browseArchive(slot1); }
    void slot2ArchiveClicked() { browseArchive(slot2); }
    void tapeArchiveClicked() { browseArchive(tape); }

protected:
    /// Writes the three history files; the main window enables itself on `closed()`.
    void FormClose() override;

private:
    void buildControls() override;
    void bindToSettings();
    /// The boxes sharing a box's history: both disk boxes, both ROM boxes, or the tape box.
    QList<QComboBox *> historyOf(QComboBox *box) const;
    QComboBox *targetBox();
    /// OK in the chooser: the archive part of `archiveBoxText`, "*", the member, into the target box.
    void memberChosen(const QString &member);
    QString historyFile(const char *name) const;
    /// During a run: the box's text goes into its drive when it differs from what the drive holds.
    void applyDuringRun(QComboBox *box);

    QString m_startdir;
    MemberChooser *m_chooser = nullptr;
    QString m_archiveBoxText;
    int m_target = 0;
    /// The chosen member's kind picks the box (an archive given from outside).
    bool m_targetByKind = false;
    launch::LaunchSession *m_session = nullptr;
    bool m_applying = false;
    /// The controls this dialog disabled for the run, enabled again after it.
    QList<QWidget *> m_disabledForRun;
    QString m_romToolTip;
};
