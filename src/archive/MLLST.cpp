/*
 * Shows a resizable list of archive members and announces the chosen one through memberChosen.
 * setMembers fills the list with nothing selected; OK then emits a name and closes the window,
 * while Cancel closes it without emitting. Size changes pass through resizeEvent to FormCanResize,
 * which places the list and buttons. FormClose enables the media dialog again.
 */
#include "MLLST.h"

#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int clientWidth = 297;
constexpr int clientHeight = 230;
} // namespace

TForm8::TForm8()
    : platform::FormWindow(QStringLiteral("Form8"), QStringLiteral("Form8"), clientWidth, clientHeight)
{
    // Resizable, unlike the other windows, and placed rather than centred.
    setMinimumSize(0, 0);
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
    connect(OK, &QPushButton::clicked, this, &TForm8::OKClick);

    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(184, 198, 57, 25);
    connect(Cancel, &QPushButton::clicked, this, &TForm8::CancelClick);
}

void TForm8::setMembers(const QStringList &members)
{
    ListBox1->clear();
    for (const QString &member : members) {
        auto *item = new QListWidgetItem(member, ListBox1);
        item->setSizeHint(QSize(-1, 12));
    }
    // No row is preselected, so OKClick can tell an untouched list and fall back to its first row.
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
}

// Takes the outer size, frame included, so the 60 pixels kept below the list cover both the frame
// and the button row. Each button is centred in its half: for 400 by 300 the list is 240 high, the
// buttons sit at y 245, OK at x 71 and Cancel at x 271.
bool TForm8::FormCanResize(int newWidth, int newHeight)
{
    ListBox1->setGeometry(0, 0, newWidth, newHeight - 60);
    const int top = ListBox1->height() + 5;
    const int half = newWidth / 2;
    OK->move((half - OK->width()) / 2, top);
    Cancel->move(half + (half - Cancel->width()) / 2, top);
    return true;
}

void TForm8::resizeEvent(QResizeEvent *event)
{
    FormWindow::resizeEvent(event);
    // The first size a window gets when it is shown is the one it was made with: that layout is
    // the designed one. Every real change of size lays the window out anew.
    if (!event->oldSize().isValid() && event->size() == QSize(clientWidth, clientHeight))
        return;
    // The event carries the client size, so the frame is added to get the outer size that
    // FormCanResize works with.
    const QSize frame = frameGeometry().size() - geometry().size();
    FormCanResize(width() + frame.width(), height() + frame.height());
}

void TForm8::OKClick()
{
    if (ListBox1->count() == 0)
        return;
    // With nothing selected, OK takes the first member; the count check above ensures that row 0
    // exists.
    if (ListBox1->selectedItems().isEmpty())
        ListBox1->setCurrentRow(0);
    // The name is copied before the signal, so a receiver that refills the list cannot change it.
    const QString member = ListBox1->currentItem()->text();
    emit memberChosen(member);
    close();
}

void TForm8::FormClose()
{
    if (m_mediaDialog)
        m_mediaDialog->setEnabled(true);
}

void TForm8::CancelClick()
{
    close();
}
