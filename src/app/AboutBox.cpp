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

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 6, 290, 144);
    // A lowered outer bevel around a raised inner one.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(1);

    auto label = [this](const char *name, const QString &text, int x, int y, int w, int h, int px = 12) {
        auto *l = new QLabel(text, Panel1);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        l->setFont(formFont(px));
        return l;
    };
    ProductName = label("ProductName", QStringLiteral("Pinorun"), 12, 8, 140, 22, 18);
    Version = label("Version", QStringLiteral("Version　1.31"), 160, 12, 120, 16);
    // The two sentences are wider than the box: they wrap onto a second line.
    Label1 = label("Label1", QStringLiteral("一応正式版ですが、これから少しずつ成長する予定です。"), 12, 34, 266, 30);
    Label2 = label("Label2", QStringLiteral("何かよいアイディアがありましたら、ご連絡ください。"), 12, 64, 266, 30);
    Label1->setWordWrap(true);
    Label2->setWordWrap(true);
    Label3 = label("Label3", QStringLiteral("作者: Pinorun 開発チーム"), 12, 96, 266, 14);
    Label4 = label("Label4", QStringLiteral("Web: https://pinorun.example.org/"), 12, 111, 266, 14);
    Label5 = label("Label5", QStringLiteral("E-mail: pinorun@example.org"), 12, 126, 266, 14);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(115, 156, 75, 25);
    OKButton->setDefault(true);
    growToFitText();
    connect(OKButton, &QPushButton::clicked, this, &AboutBox::OKButtonClick);
}

void AboutBox::growToFitText()
{
    // A font with taller lines than the designed one moves the lines below down, and the panel, the OK
    // button and the box grow by as much.
    int shift = 0;
    for (QLabel *l : {Label1, Label2, Label3, Label4, Label5}) {
        l->move(l->x(), l->y() + shift);
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        if (needed > l->height()) {
            shift += needed - l->height();
            l->resize(l->width(), needed);
        }
    }
    Panel1->resize(Panel1->width(), Panel1->height() + shift);
    OKButton->move(OKButton->x(), OKButton->y() + shift);
    setFixedSize(width(), height() + shift);
}

void AboutBox::OKButtonClick()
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
