#include "FormWindow.h"

#include "platform/Screen.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWindow>

namespace {

/// The family set by `setFormFamily`; the chosen one when empty.
QString &familyOverride()
{
    static QString family;
    return family;
}

QString firstInstalledFamily()
{
    for (const QString &family : formFamilies()) {
        // The font database answers a missing name with a substitute; only an exact match counts.
        if (QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0)
            return family;
    }
    return QString();
}

} // namespace

QStringList formFamilies()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")};
}

QString formFamily()
{
    if (!familyOverride().isEmpty())
        return familyOverride();
    static const QString chosen = firstInstalledFamily();
    return chosen;
}

void setFormFamily(const QString &family)
{
    familyOverride() = family;
}

QFont formFont(int pixelHeight)
{
    QFont font;
    const QString family = formFamily();
    if (family.isEmpty())
        font.setFamilies(formFamilies());
    else
        font.setFamily(family);
    font.setPixelSize(pixelHeight);
    return font;
}

namespace {
/// Links a window to its owner each time it is about to be shown: its platform window exists then,
/// and the window manager learns of the owner before it places and maps the window.
class TransientLink : public QObject
{
public:
    TransientLink(QWidget *window, QWidget *owner)
        : QObject(window)
        , m_window(window)
        , m_owner(owner)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_owner) {
            QWindow *handle = m_window->windowHandle();
            QWindow *ownerHandle = m_owner->window()->windowHandle();
            if (handle && ownerHandle && handle->transientParent() != ownerHandle)
                handle->setTransientParent(ownerHandle);
        }
        return false;
    }

private:
    QWidget *m_window;
    QPointer<QWidget> m_owner;
};
} // namespace

void keepAbove(QWidget *window, QWidget *owner)
{
    window->installEventFilter(new TransientLink(window, owner));
}

FormWindow::FormWindow(const QString &objectName, const QString &caption, int clientWidth, int clientHeight,
                       QWidget *parent)
    // A dialog window: the window manager then keeps it above the window it is transient for.
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(formFont(12));
    setFixedSize(clientWidth, clientHeight);
    setAutoFillBackground(true);
}

void pressOnEnter(QWidget *window)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        button->setAutoDefault(true);
}

void FormWindow::showEvent(QShowEvent *event)
{
    pressOnEnter(this);
    if (m_centreOnShow) {
        m_centreOnShow = false;
        platform::centreOnScreen(this);
    }
    QWidget::showEvent(event);
}

void FormWindow::closeEvent(QCloseEvent *event)
{
    // A disabled window takes no input, its close box and Alt+F4 included.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    QWidget::closeEvent(event);
    emit closed();
}
