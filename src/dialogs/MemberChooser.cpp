#include "MemberChooser.h"

#include "platform/Screen.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int clientWidth = 297;
constexpr int clientHeight = 230;
// The smallest client area that still holds both buttons side by side, under a strip of the list.
constexpr int smallestWidth = 130;
constexpr int smallestHeight = 90;
} // namespace

MemberChooser::MemberChooser()
    : FormWindow(QStringLiteral("Form8"), QStringLiteral("書庫の中のファイル"), clientWidth, clientHeight)
{
    // Resizable, unlike the other windows; placed over the media dialog when shown.
    setMinimumSize(smallestWidth, smallestHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(clientWidth, clientHeight);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setCentredOnShow(false);

    memberList = new QListWidget(this);
    memberList->setObjectName(QStringLiteral("ListBox1"));
    memberList->setAccessibleName(QStringLiteral("ListBox1"));
    memberList->setSelectionMode(QAbstractItemView::SingleSelection);
    memberList->setSortingEnabled(false);
    memberList->setUniformItemSizes(true);
    memberList->setGeometry(0, 0, 297, 185);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OK"));
    okButton->setGeometry(40, 198, 57, 25);
    connect(okButton, &QPushButton::clicked, this, &MemberChooser::okButtonClicked);

    cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton->setObjectName(QStringLiteral("Cancel"));
    cancelButton->setGeometry(184, 198, 57, 25);
    connect(cancelButton, &QPushButton::clicked, this, &MemberChooser::cancelButtonClicked);

    // A double-click on a member takes it, as OK does.
    connect(memberList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        memberList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        okButtonClicked();
    });
}

void MemberChooser::setArchiveName(const QString &name)
{
    setWindowTitle(QStringLiteral("「%1」の中のファイル").arg(name));
}

void MemberChooser::showEvent(QShowEvent *event)
{
    QWidget *over = m_mediaDialog && m_mediaDialog->isVisible() ? m_mediaDialog : nullptr;
    if (over) {
        // The frame's centre on the media dialog's centre, kept on the dialog's screen.
        const QSize frame = frameGeometry().size().expandedTo(size());
        QPoint topLeft = over->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
        if (const QScreen *screen = over->screen()) {
            const QRect area = screen->availableGeometry();
            topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - frame.width())));
            topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
        }
        move(topLeft);
    } else {
        platform::centreOnScreen(this);
    }
    FormWindow::showEvent(event);
}

void MemberChooser::setMembers(const QStringList &members)
{
    memberList->clear();
    for (const QString &member : members) {
        auto *item = new QListWidgetItem(member, memberList);
        item->setSizeHint(QSize(-1, 12));
    }
    memberList->setCurrentRow(-1);
    memberList->clearSelection();
}

bool MemberChooser::FormCanResize(int newWidth, int newHeight)
{
    memberList->setGeometry(0, 0, newWidth, newHeight - 60);
    const int top = memberList->height() + 5;
    const int half = newWidth / 2;
    okButton->move((half - okButton->width()) / 2, top);
    cancelButton->move(half + (half - cancelButton->width()) / 2, top);
    return true;
}

void MemberChooser::resizeEvent(QResizeEvent *event)
{
    FormWindow::resizeEvent(event);
    // The first size a window gets when it is shown is the one it was made with: that layout is
    // the designed one. Every real change of size lays the window out anew.
    if (!event->oldSize().isValid() && event->size() == QSize(clientWidth, clientHeight))
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    FormCanResize(width() + frame.width(), height() + frame.height());
    // A frame taller than the rule reckons with would push the buttons out at the bottom: they stay
    // inside, and the list gives way.
    const int lowest = height() - okButton->height() - 5;
    if (okButton->y() > lowest) {
        const int top = std::max(0, lowest);
        okButton->move(okButton->x(), top);
        cancelButton->move(cancelButton->x(), top);
        memberList->resize(memberList->width(), std::max(0, top - 5));
    }
}

void MemberChooser::keyPressEvent(QKeyEvent *event)
{
    // Enter takes the selected member, as OK does, unless a button has the focus (it presses that
    // button itself); Esc leaves, as Cancel does.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        okButtonClicked();
        return;
    case Qt::Key_Escape:
        cancelButtonClicked();
        return;
    default:
        FormWindow::keyPressEvent(event);
    }
}

void MemberChooser::okButtonClicked()
{
    if (memberList->count() == 0)
        return;
    if (memberList->selectedItems().isEmpty())
        memberList->setCurrentRow(0);
    const QString member = memberList->currentItem()->text();
    emit memberChosen(member);
    close();
}

void MemberChooser::FormClose()
{
    if (m_mediaDialog)
        m_mediaDialog->setEnabled(true);
}

void MemberChooser::cancelButtonClicked()
{
    close();
}
