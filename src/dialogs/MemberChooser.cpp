#include "MemberChooser.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {
constexpr int clientWidth = 297;
constexpr int clientHeight = 230;
// The smallest client area that still holds both buttons side by side, under a strip of the list.
constexpr int smallestWidth = 130;
constexpr int smallestHeight = 90;
} // namespace

MemberChooser::MemberChooser()
    : FormWindow(QStringLiteral("Form8"), QStringLiteral("Form8"), clientWidth, clientHeight)
{
    // Resizable, unlike the other windows, and placed rather than centred.
    setMinimumSize(smallestWidth, smallestHeight);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(clientWidth, clientHeight);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setCentredOnShow(false);
    move(194, 100);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSortingEnabled(false);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setGeometry(0, 0, 297, 185);

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(40, 198, 57, 25);
    connect(OK, &QPushButton::clicked, this, &MemberChooser::OKClick);

    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(184, 198, 57, 25);
    connect(Cancel, &QPushButton::clicked, this, &MemberChooser::CancelClick);

    // A double-click on a member takes it, as OK does.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        ListBox1->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        OKClick();
    });
}

void MemberChooser::setMembers(const QStringList &members)
{
    ListBox1->clear();
    for (const QString &member : members) {
        auto *item = new QListWidgetItem(member, ListBox1);
        item->setSizeHint(QSize(-1, 12));
    }
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
}

bool MemberChooser::FormCanResize(int newWidth, int newHeight)
{
    ListBox1->setGeometry(0, 0, newWidth, newHeight - 60);
    const int top = ListBox1->height() + 5;
    const int half = newWidth / 2;
    OK->move((half - OK->width()) / 2, top);
    Cancel->move(half + (half - Cancel->width()) / 2, top);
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
    const int lowest = height() - OK->height() - 5;
    if (OK->y() > lowest) {
        const int top = std::max(0, lowest);
        OK->move(OK->x(), top);
        Cancel->move(Cancel->x(), top);
        ListBox1->resize(ListBox1->width(), std::max(0, top - 5));
    }
}

void MemberChooser::keyPressEvent(QKeyEvent *event)
{
    // Enter takes the selected member, as OK does, unless a button has the focus (it presses that
    // button itself); Esc leaves, as Cancel does.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OKClick();
        return;
    case Qt::Key_Escape:
        CancelClick();
        return;
    default:
        FormWindow::keyPressEvent(event);
    }
}

void MemberChooser::OKClick()
{
    if (ListBox1->count() == 0)
        return;
    if (ListBox1->selectedItems().isEmpty())
        ListBox1->setCurrentRow(0);
    const QString member = ListBox1->currentItem()->text();
    emit memberChosen(member);
    close();
}

void MemberChooser::FormClose()
{
    if (m_mediaDialog)
        m_mediaDialog->setEnabled(true);
}

void MemberChooser::CancelClick()
{
    close();
}
