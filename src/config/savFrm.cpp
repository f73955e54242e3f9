/*
 * Builds the save-as form and turns the typed name into calls on the host. The save button and
 * Enter both end in cfgsave(), which asks before an existing file is replaced; the cancel button
 * just closes the form. Nothing is written here: the host's callbacks extend the list and save,
 * and one that is not set is skipped.
 */
#include "savFrm.h"

#include "ConfigFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

Tform7::Tform7()
    : platform::FormWindow(QStringLiteral("form7"), QStringLiteral("設定を名前を付けて保存する。"), 455, 42)
{
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    // The form is the parent of its widgets, so Qt deletes them with it.
    cfgName = new QLineEdit(this);
    cfgName->setObjectName(QStringLiteral("cfgName"));
    cfgName->setAccessibleName(QStringLiteral("cfgName"));
    cfgName->setGeometry(8, 8, 281, 27);
    cfgName->setFont(platform::formFont(19));

    // Neither button is a default button: Enter belongs to the name, and Esc does nothing.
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

    connect(save, &QPushButton::clicked, this, &Tform7::saveClick);
    connect(cancel, &QPushButton::clicked, this, &Tform7::cancelClick);
    connect(cfgName, &QLineEdit::returnPressed, this, &Tform7::cfgNameKeyDown);
}

void Tform7::saveClick()
{
    cfgsave();
}

void Tform7::cfgNameKeyDown()
{
    cfgsave();
}

void Tform7::cancelClick()
{
    close();
}

void Tform7::cfgsave()
{
    const QString name = cfgName->text();
    if (name.isEmpty())
        return;

    // The file must be looked for before savecfg runs, since a successful save would make every
    // name look like an existing one. An existing file adds no name to the list.
    if (!config::isConfigFileName(name) || !platform::fileExists(config::configPath(name))) {
        if (m_host.addConfigName)
            m_host.addConfigName(name);
    } else {
        namespace box = platform::MessageBox;
        const box::Button answer = box::show(this, QApplication::applicationDisplayName(),
                                             QStringLiteral("同じファイルが存在します。上書きしますか。"),
                                             box::Icon::Question, {box::Button::Yes, box::Button::Cancel});
        // Any answer but Yes closes the form too, with neither callback called.
        if (answer != box::Button::Yes) {
            close();
            return;
        }
    }

    // The callback returns nothing, so the form closes whether or not the write succeeded.
    if (m_host.savecfg)
        m_host.savecfg(name);
    close();
}
