// The list of configurations and its commands.
#include "Unit1.h"

#include "platform/Paths.h"

#include <QDir>
#include <QListWidget>

void TForm1::fillConfigList()
{
    // The path is relative, so the list depends on the folder that is current when this runs.
    QDir dir(QStringLiteral("cfgs"));
    if (!dir.exists())
        QDir().mkdir(QStringLiteral("cfgs"));
    const QStringList names =
        QDir(QStringLiteral("cfgs")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Names are appended without clearing the list first; a second call would show each file
    // twice.
    for (const QString &name : names)
        cfgs->addItem(name);
}

void TForm1::setUpDragAndDrop()
{
}

void TForm1::addConfigName(const QString &name)
{
    cfgs->addItem(name);
}

void TForm1::delcfg()
{
}

void TForm1::add_save()
{
}

void TForm1::loadkido()
{
    // loadcfg reports nothing back: with no configuration selected it returns early, and kido
    // launches the settings as they stand.
    loadcfg();
    kido();
}

void TForm1::cfgsDblClick()
{
    loadcfg();
}

void TForm1::run_poClick()
{
    loadkido();
}

void TForm1::selectClick()
{
    loadcfg();
}

void TForm1::saveClick()
{
    add_save();
}

void TForm1::addClick()
{
    add_save();
}

void TForm1::MuwaSaveClick()
{
}

void TForm1::sav_butClick()
{
}

void TForm1::DeleteClick()
{
    delcfg();
}

void TForm1::delClick()
{
    delcfg();
}
