#include "FormLayout.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>

#include <algorithm>

namespace formlayout {

QString frameStyle()
{
    return QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0px 1px; }"
        "QRadioButton, QCheckBox { spacing: 3px; }");
}

void applyFrameStyle(QWidget *widget)
{
    widget->setStyleSheet(frameStyle());
}

void applyDialogFont(QWidget *parent, const QFont &font)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->testAttribute(Qt::WA_SetFont))
            continue;
        w->setFont(font);
        applyDialogFont(w, font);
    }
}

void fitCaptions(QWidget *dialog)
{
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!qobject_cast<QLabel *>(w) && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w))
            continue;
        const QVariant designed = w->property("designWidth");
        if (!designed.isValid())
            continue;
        w->ensurePolished();
        const int room = w->parentWidget()->width() - w->x() - 2;
        w->resize(std::max(designed.toInt(), std::min(w->sizeHint().width(), room)), w->height());
    }
}

std::vector<std::unique_ptr<QSignalBlocker>> blockSignalsOf(const QList<QWidget *> &controls)
{
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget *w : controls)
        blockers.push_back(std::make_unique<QSignalBlocker>(w));
    return blockers;
}

void chainTabOrder(const QList<QWidget *> &order)
{
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

void focusFirstStop(const QList<QWidget *> &order)
{
    for (QWidget *w : order) {
        const auto *radio = qobject_cast<QRadioButton *>(w);
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && (!radio || radio->isChecked())) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void setRadioTabStop(QRadioButton *button)
{
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void keepRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        setRadioTabStop(button);
        QObject::connect(button, &QRadioButton::toggled, button, [button] { setRadioTabStop(button); });
    }
}

void updateRadioTabStops(QWidget *dialog)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>())
        setRadioTabStop(button);
}

} // namespace formlayout
