#pragma once

#include "SettingsDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class MemberChooser;

/// The media dialog `Form2`: the disk, ROM and tape images with their history lists, the mapper
/// types and the disk drive switch. Each change goes into the settings record at once. The history
/// lists are read from `startdir` when the dialog is made and written back each time it is closed.
class MediaDialog : public SettingsDialog
{
    Q_OBJECT
public:
    /// `startdir` is the folder of the history files.
    MediaDialog(LaunchSettings &settings, const QString &startdir);

    /// The member chooser, opened by the archive-browse buttons and after browsing to an archive.
    void attachChooser(MemberChooser *chooser);

    void loadFromSettings() override;

    /// The browse operation for a media box: a file chosen in the open dialog goes into the box, into
    /// the box kind's history when the box's list lacks it, and opens the chooser for an LZH or ZIP archive.
    void sansyou(QComboBox *box);
    /// The archive browse operation for a media box: lists the archive the box names in the chooser.
    void syosan(QComboBox *box);
    /// Fills the chooser with the members of an archive (a ZIP archive by its content, else through the
    /// archive library) and shows it.
    void ListLZH(const QString &archivePath);
    /// The position (from 1) of the last asterisk in `path`, 0 when there is none; `archivePart` gets
    /// the text before it, or the whole path.
    int FindLZH(const QString &path, QString &archivePart) const;

    /// The text of the box whose archive-browse button was pressed last.
    const QString &arcpath() const { return m_arcpath; }
    /// The box receiving the chosen member: 0 DiskA, 1 DiskB, 2 Slot1, 3 Slot2, 4 Tape.
    int target() const { return m_target; }

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *diska_san = nullptr;
    QPushButton *Asyosan = nullptr;
    QComboBox *DiskA = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *diskb_san = nullptr;
    QPushButton *Bsyosan = nullptr;
    QComboBox *DiskB = nullptr;

    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *sl1syosan = nullptr;
    QComboBox *type1 = nullptr;
    QComboBox *Slot1 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Slot2_san = nullptr;
    QPushButton *sl2syosan = nullptr;
    QComboBox *type2 = nullptr;
    QComboBox *Slot2 = nullptr;

    QLabel *Label5 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *tasyosan = nullptr;
    QComboBox *Tape = nullptr;
    QCheckBox *diskdrive = nullptr;

public slots:
    void FormCreate();
    void diska_sanClick() { sansyou(DiskA); }
    void diskb_sanClick() { sansyou(DiskB); }
    void slot1_sanClick() { sansyou(Slot1); }
    void slot2_sanClick() { sansyou(Slot2); }
    void tape_sanClick() { sansyou(Tape); }
    void AsyosanClick() { syosan(DiskA); }
    void BsyosanClick() { syosan(DiskB); }
    void sl1syosanClick() { syosan(Slot1); }
    void sl2syosanClick() { syosan(Slot2); }
    void tasyosanClick() { syosan(Tape); }

protected:
    /// Writes the three history files; the main window enables itself on `closed()`.
    void FormClose() override;

private:
    void buildControls() override;
    void bindToSettings();
    /// The boxes sharing a box's history: both disk boxes, both ROM boxes, or the tape box.
    QList<QComboBox *> historyOf(QComboBox *box) const;
    QComboBox *targetBox();
    /// OK in the chooser: the archive part of `arcpath`, "*", the member, into the target box.
    void memberChosen(const QString &member);
    QString historyFile(const char *name) const;

    QString m_startdir;
    MemberChooser *m_chooser = nullptr;
    QString m_arcpath;
    int m_target = 0;
};
