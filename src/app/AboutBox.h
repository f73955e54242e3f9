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

    QFrame *Panel1 = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *OKButton = nullptr;

public slots:
    void OKButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Makes room for the texts when the font draws them taller than designed.
    void growToFitText();

    bool m_centred = false;
};
