#pragma once

#include "FormWindow.h"

class QListWidget;
class QPushButton;

/// The archive member chooser `Form8`: lists the members of one archive; OK hands the chosen member
/// to the media dialog, which joins it to the archive's path. Enter and a double-click on a member act
/// as OK, Esc as Cancel; the window cannot be made so small that its buttons leave it.
class MemberChooser : public FormWindow
{
    Q_OBJECT
public:
    MemberChooser();

    /// The window that is disabled while the chooser is shown; every close enables it again.
    void setMediaDialog(QWidget *dialog) { m_mediaDialog = dialog; }

    /// Titles the window after the archive whose members it lists.
    void setArchiveName(const QString &name);

    /// Replaces the list with the members, in the given order, with no item selected.
    void setMembers(const QStringList &members);

    /// Lays the window out for a proposed outer size (frame and title bar included) and allows it:
    /// the list fills the width and all but the bottom 60 pixels, the buttons sit 5 pixels under it,
    /// centred in the left and right halves.
    bool FormCanResize(int newWidth, int newHeight);

    QListWidget *memberList = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

signals:
    /// OK was pressed with this member selected (the first one when none was).
    void memberChosen(const QString &member);

public slots:
    /// Takes the selected member (the first when none is selected) and closes; on an empty list it
    /// does nothing and the chooser stays open.
    void okButtonClicked();
    void cancelButtonClicked();

protected:
    /// Runs on every close (OK, Cancel, the close box): enables the media dialog again.
    void FormClose() override;
    void resizeEvent(QResizeEvent *event) override;
    /// Opens over the media dialog (centred on it), or in the middle of the screen without it.
    void showEvent(QShowEvent *event) override;
    /// Enter acts as OK, Esc as Cancel.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_mediaDialog = nullptr;
};
