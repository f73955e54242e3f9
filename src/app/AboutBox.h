#pragma once

#include <QDialog>

class QLabel;
class QFrame;
class QPushButton;

/// The About box: the program's name and version, who makes it, and the emulators' folder in use.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    AboutBox();

    /// Shows the emulators' folder in use (shortened in the middle when it is wider than the box).
    void setFolder(const QString &folder);

    QFrame *panel = nullptr;
    QLabel *productName = nullptr;
    QLabel *version = nullptr;
    QLabel *plansLabel = nullptr;
    QLabel *ideasLabel = nullptr;
    QLabel *authorLabel = nullptr;
    QLabel *webLabel = nullptr;
    QLabel *emailLabel = nullptr;
    QPushButton *okButton = nullptr;

public slots:
    void okButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Makes room for the texts when the font draws them taller than designed.
    void growToFitText();

    bool m_centred = false;
};
