#include "AboutBox.h"

#include "dialogs/FormLayout.h"
#include "dialogs/FormWindow.h"
#include "platform/Screen.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>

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
    plansLabel =
        label("Label1", QStringLiteral("一応正式版ですが、これから少しずつ成長する予定です。"), 12, 34, 266, 30);
    ideasLabel = label("Label2", QStringLiteral("何かよいアイディアがありましたら、ご連絡ください。"), 12, 64, 266, 30);
    // A sentence wider than the box goes on after its comma on a second line, never in the middle of a
    // word; one that its commas cannot break wraps where the font allows.
    for (QLabel *sentence : {plansLabel, ideasLabel}) {
        const std::optional<QString> lines = formlayout::breakOnlyAfter(sentence->text(), sentence->fontMetrics(),
                                                                        sentence->width(), QStringLiteral("、"));
        if (lines)
            sentence->setText(*lines);
        else
            sentence->setWordWrap(true);
    }
    authorLabel = label("Label3", QStringLiteral("作者: Pinorun 開発チーム"), 12, 96, 266, 14);
    // The project has no web site or mail address of its own: these two lines show the folder in use.
    webLabel = label("Label4", QStringLiteral("エミュレーターのフォルダー:"), 12, 111, 266, 14);
    emailLabel = label("Label5", QString(), 12, 126, 266, 14);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    okButton->setGeometry(115, 156, 75, 25);
    okButton->setDefault(true);
    growToFitText();
    connect(okButton, &QPushButton::clicked, this, &AboutBox::okButtonClicked);
}

void AboutBox::growToFitText()
{
    // Each text is as tall as its lines and starts at its designed place, or lower when the text above
    // it reaches further: then `lineGap` pixels under that one, so no two texts touch. When the last
    // one ends below its designed end, the panel, the OK button and the box grow by as much.
    constexpr int lineGap = 2;
    const int designedEnd = emailLabel->y() + emailLabel->height();
    for (QLabel *title : {productName, version})
        title->resize(title->width(), std::max(title->height(), title->sizeHint().height()));
    int end = std::max(productName->y() + productName->height(), version->y() + version->height());
    for (QLabel *l : {plansLabel, ideasLabel, authorLabel, webLabel, emailLabel}) {
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(l->x(), std::max(l->y(), end + lineGap), l->width(), needed);
        end = l->y() + l->height();
    }
    const int shift = std::max(0, end - designedEnd);
    panel->resize(panel->width(), panel->height() + shift);
    okButton->move(okButton->x(), okButton->y() + shift);
    setFixedSize(width(), height() + shift);
}

void AboutBox::setFolder(const QString &folder)
{
    // A few pixels to spare: the width of an elided text and that of the same text drawn may differ by one.
    emailLabel->setText(emailLabel->fontMetrics().elidedText(folder, Qt::ElideMiddle, emailLabel->width() - 4));
    emailLabel->setToolTip(folder);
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
