#include "SaveAsDialog.h"

#include "config/ConfigFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

SaveAsDialog::SaveAsDialog()
    : FormWindow(QStringLiteral("form7"), QStringLiteral("設定を名前を付けて保存する。"), 455, 42)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    cfgName = new QLineEdit(this);
    cfgName->setObjectName(QStringLiteral("cfgName"));
    cfgName->setAccessibleName(QStringLiteral("cfgName"));
    cfgName->setGeometry(8, 8, 281, 27);
    cfgName->setFont(formFont(19));

    // Neither button is a default button: Enter in the name saves, and Esc does nothing. Enter on a
    // focused button presses it, as in every window of the program.
    save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("save"));
    save->setGeometry(296, 8, 65, 25);
    save->setAutoDefault(false);
    save->setDefault(false);

    cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(376, 8, 65, 25);
    cancel->setAutoDefault(false);
    cancel->setDefault(false);

    connect(save, &QPushButton::clicked, this, &SaveAsDialog::saveClick);
    connect(cancel, &QPushButton::clicked, this, &SaveAsDialog::cancelClick);
    connect(cfgName, &QLineEdit::returnPressed, this, &SaveAsDialog::cfgNameKeyDown);
}

void SaveAsDialog::showEvent(QShowEvent *event)
{
    cfgName->setFocus(Qt::OtherFocusReason);
    FormWindow::showEvent(event);
}

void SaveAsDialog::saveClick()
{
    cfgsave();
}

void SaveAsDialog::cfgNameKeyDown()
{
    cfgsave();
}

void SaveAsDialog::cancelClick()
{
    close();
}

void SaveAsDialog::cfgsave()
{
    const QString name = cfgName->text();
    if (name.isEmpty())
        return;

    const bool exists = config::isConfigFileName(name) && platform::fileExists(config::configPath(name));
    if (exists) {
        namespace box = platform::MessageBox;
        const box::Button answer = box::show(this, QApplication::applicationDisplayName(),
                                             QStringLiteral("同じファイルが存在します。上書きしますか。"),
                                             box::Icon::Question, {box::Button::Yes, box::Button::Cancel});
        if (answer != box::Button::Yes) {
            close();
            return;
        }
    }

    if (!m_host.savecfg || !m_host.savecfg(name)) {
        // Nothing was written: no name joins the list, and the user may mend the name.
        cfgName->selectAll();
        cfgName->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!exists && m_host.addConfigName)
        m_host.addConfigName(name);
    if (m_host.selectConfigName)
        m_host.selectConfigName(name);
    close();
}
