#include "AboutBox.h"

#include "dialogs/FormWindow.h"
#include "platform/Screen.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

AboutBox::AboutBox()
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("ヴァージョン情報"));
    setFont(formFont(12));
    setFixedSize(306, 187);
    setModal(false);

    panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 6, 290, 144);
    // A lowered outer bevel around a raised inner one.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(1);

    auto label = [this](const char *name, const QString &text, int x, int y, int w, int h, int px = 12) {
        auto *l = new QLabel(text, panel);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        l->setFont(formFont(px));
        return l;
    };
    productName = label("ProductName", QStringLiteral("Pinorun"), 12, 8, 140, 22, 18);
    version = label("Version", QStringLiteral("Version　1.31"), 160, 12, 120, 16);
    // The two sentences are wider than the box: they wrap onto a second line.
    plansLabel =
        label("Label1", QStringLiteral("一応正式版ですが、これから少しずつ成長する予定です。"), 12, 34, 266, 30);
    ideasLabel = label("Label2", QStringLiteral("何かよいアイディアがありましたら、ご連絡ください。"), 12, 64, 266, 30);
    plansLabel->setWordWrap(true);
    ideasLabel->setWordWrap(true);
    authorLabel = label("Label3", QStringLiteral("作者: Pinorun 開発チーム"), 12, 96, 266, 14);
    webLabel = label("Label4", QStringLiteral("Web: https://pinorun.example.org/"), 12, 111, 266, 14);
    emailLabel = label("Label5", QStringLiteral("E-mail: pinorun@example.org"), 12, 126, 266, 14);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    okButton->setGeometry(115, 156, 75, 25);
    okButton->setDefault(true);
    growToFitText();
    connect(okButton, &QPushButton::clicked, this, &AboutBox::okButtonClicked);
}

void AboutBox::growToFitText()
{
    // A font with taller lines than the designed one moves the lines below down, and the panel, the OK
    // button and the box grow by as much.
    int shift = 0;
    for (QLabel *l : {plansLabel, ideasLabel, authorLabel, webLabel, emailLabel}) {
        l->move(l->x(), l->y() + shift);
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        if (needed > l->height()) {
            shift += needed - l->height();
            l->resize(l->width(), needed);
        }
    }
    panel->resize(panel->width(), panel->height() + shift);
    okButton->move(okButton->x(), okButton->y() + shift);
    setFixedSize(width(), height() + shift);
}

void AboutBox::okButtonClicked()
{
    close();
}

void AboutBox::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        platform::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}
