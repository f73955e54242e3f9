#pragma once

#include <QDialog>

class QLabel;
class QFrame;
class QPushButton;

/// The About box: the program's name, version and where to reach its author.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    AboutBox();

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
