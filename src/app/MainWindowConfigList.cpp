// The list of configurations and its commands.
#include "MainWindow.h"

#include "config/ConfigList.h"
#include "dialogs/SaveAsDialog.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <functional>
#include <utility>

namespace {

/// The MIME type of a drag of the configuration list.
const QString listDragType = QStringLiteral("application/x-pinorun-configuration");

/// What a drag of the list carries: the process's id, so that a drag begun in another program (or in
/// another run of this one) is never taken for ours.
QByteArray listDragToken()
{
    return QByteArray::number(QCoreApplication::applicationPid());
}

/// Hands the mouse and drag events of the watched widgets to a function of the main window. Other
/// events never reach it, so nothing is called while the window is being taken apart.
class EventHook : public QObject
{
public:
    EventHook(QObject *parent, std::function<bool(QObject *, QEvent *)> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return m_handler(watched, event);
        default:
            return false;
        }
    }

private:
    std::function<bool(QObject *, QEvent *)> m_handler;
};

/// Whether `pos` lies on the widget itself rather than on an enabled control inside it. Qt hands a drag
/// that a control refuses on to the control's parent; this keeps the list's refusal from turning into
/// the group box's acceptance. A disabled control takes no drag, so what lies under it is the parent.
bool isBareSpot(const QWidget *widget, const QPoint &pos)
{
    const QWidget *child = widget->childAt(pos);
    while (child && child->parentWidget() != widget)
        child = child->parentWidget();
    return !child || !child->isEnabled();
}

int selectedRow(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

} // namespace

void MainWindow::fillConfigList()
{
    config::ensureConfigDirectory();
    configList->addItems(config::listConfigNames(QString::fromLatin1(config::configDirectory)));
    markConfigItems();
}

void MainWindow::setUpDragAndDrop()
{
    auto *hook =
        new EventHook(this, [this](QObject *watched, QEvent *event) { return configListEvent(watched, event); });

    // The list: selection by either button, the popup, double-click, the start of a drag. It takes drags
    // itself only to refuse them, so that they do not fall through to the group box beneath.
    configList->viewport()->installEventFilter(hook);
    configList->setAcceptDrops(true);
    configList->setDragEnabled(false);
    configList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(configList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { configMenu->popup(configList->viewport()->mapToGlobal(pos)); });

    // The nine drop targets; the bare main window is its client area.
    const std::initializer_list<QWidget *> targets{launchButton,    fmsxDosButton, fmsxAtButton,
                                                   openMsxButton,   configGroup,   saveAsButton,
                                                   overwriteButton, deleteButton,  centralWidget()};
    for (QWidget *target : targets) {
        target->setAcceptDrops(true);
        target->installEventFilter(hook);
    }
}

bool MainWindow::configListEvent(QObject *watched, QEvent *event)
{
    if (watched == configList->viewport()) {
        // A disabled window takes no input (the save-as dialog or an emulator is running).
        if (!configList->isEnabled())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            configListMousePressed(mouse->button(), mouse->position().toPoint());
            return false;
        }
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_dragPossible || !(mouse->buttons() & Qt::LeftButton))
                return false;
            // Until the drag starts the pressed item stays selected: the move does not select.
            if (config::startsDrag(m_dragStart, mouse->position().toPoint()))
                startListDrag();
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_dragPossible = false;
            return false;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                configListDoubleClicked();
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }

    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop)
        return false;

    using Over = bool (MainWindow::*)(const QMimeData *);
    using Drop = void (MainWindow::*)();
    struct Target
    {
        const QObject *widget;
        Over over;
        Drop drop;
    };
    const std::array<Target, 9> targets{{
        {launchButton, &MainWindow::launchButtonDragOver, &MainWindow::launchButtonDragDrop},
        {fmsxDosButton, &MainWindow::fmsxDosButtonDragOver, &MainWindow::fmsxDosButtonDragDrop},
        {fmsxAtButton, &MainWindow::fmsxAtButtonDragOver, &MainWindow::fmsxAtButtonDragDrop},
        // The openMsxButton button takes a drop as the two others do.
        {openMsxButton, &MainWindow::fmsxAtButtonDragOver, &MainWindow::fmsxAtButtonDragDrop},
        {configGroup, &MainWindow::configGroupDragOver, &MainWindow::configGroupDragDrop},
        {saveAsButton, &MainWindow::saveAsButtonDragOver, &MainWindow::saveAsButtonDragDrop},
        {overwriteButton, &MainWindow::overwriteButtonDragOver, &MainWindow::overwriteButtonDragDrop},
        {deleteButton, &MainWindow::deleteButtonDragOver, &MainWindow::deleteButtonDragDrop},
        {centralWidget(), &MainWindow::windowDragOver, &MainWindow::windowDragDrop},
    }};
    for (const Target &target : targets) {
        if (watched != target.widget)
            continue;
        auto *drag = static_cast<QDropEvent *>(event);
        const auto *widget = static_cast<const QWidget *>(watched);
        const bool accepted = isBareSpot(widget, drag->position().toPoint()) && (this->*target.over)(drag->mimeData());
        if (!accepted) {
            event->ignore();
            return true;
        }
        drag->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            // The launch runs once the drag has ended, not inside the drop.
            const Drop drop = target.drop;
            QMetaObject::invokeMethod(
                this, [this, drop] { (this->*drop)(); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

void MainWindow::configListMousePressed(Qt::MouseButton button, const QPoint &pos)
{
    if (button == Qt::LeftButton) {
        m_dragStart = pos;
        m_dragPossible = true;
        return;
    }
    m_dragPossible = false;
    if (button == Qt::RightButton) {
        if (QListWidgetItem *item = configList->itemAt(pos))
            configList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
}

void MainWindow::startListDrag()
{
    m_dragPossible = false;
    auto *mime = new QMimeData;
    mime->setData(listDragType, listDragToken());
    auto *drag = new QDrag(configList);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

bool MainWindow::isListDrag(const QMimeData *dragged) const
{
    return dragged && dragged->data(listDragType) == listDragToken();
}

bool MainWindow::launchButtonDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::fmsxDosButtonDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::fmsxAtButtonDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::configGroupDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::saveAsButtonDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::overwriteButtonDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::deleteButtonDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

bool MainWindow::windowDragOver(const QMimeData *dragged)
{
    return isListDrag(dragged);
}

void MainWindow::launchButtonDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::fmsxDosButtonDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::fmsxAtButtonDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::configGroupDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::saveAsButtonDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::overwriteButtonDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::deleteButtonDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::windowDragDrop()
{
    loadConfigurationAndLaunch();
}

void MainWindow::addConfigName(const QString &name)
{
    configList->addItem(name);
    markConfigItems(name);
}

void MainWindow::selectConfigName(const QString &name)
{
    for (int row = configList->count() - 1; row >= 0; --row) {
        if (configList->item(row)->text() == name) {
            configList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    configList->clearSelection();
    configList->setCurrentRow(-1);
}

void MainWindow::deleteConfiguration()
{
    const int row = selectedRow(configList);
    if (row < 0)
        return;
    if (!config::removeConfig(configList->item(row)->text())) {
        namespace box = platform::MessageBox;
        box::show(this, QApplication::applicationDisplayName(), QStringLiteral("なんかしらんけど削除に失敗しました。"),
                  box::Icon::Error, {box::Button::Yes});
        return;
    }
    delete configList->takeItem(row);
    const int next = config::rowAfterRemoval(row, configList->count());
    if (next < 0) {
        configList->clearSelection();
        configList->setCurrentRow(-1);
    } else {
        configList->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
    }
}

void MainWindow::saveConfigurationAs()
{
    ensureWindows();
    if (!saveAsDialog)
        return;
    saveAsDialog->nameField->clear();
    showDialog(saveAsDialog);
}

void MainWindow::loadConfigurationAndLaunch()
{
    loadConfiguration();
    launch();
}

void MainWindow::configListDoubleClicked()
{
    loadConfiguration();
}

void MainWindow::launchMenuItemTriggered()
{
    loadConfigurationAndLaunch();
}

void MainWindow::loadMenuItemTriggered()
{
    loadConfiguration();
}

void MainWindow::saveAsMenuItemTriggered()
{
    saveConfigurationAs();
}

void MainWindow::saveAsButtonClicked()
{
    saveConfigurationAs();
}

void MainWindow::overwriteMenuItemTriggered()
{
    const int row = selectedRow(configList);
    if (row >= 0)
        saveConfiguration(configList->item(row)->text());
}

void MainWindow::overwriteButtonClicked()
{
    const int row = selectedRow(configList);
    if (row >= 0)
        saveConfiguration(configList->item(row)->text());
}

void MainWindow::deleteMenuItemTriggered()
{
    deleteConfiguration();
}

void MainWindow::deleteButtonClicked()
{
    deleteConfiguration();
}
