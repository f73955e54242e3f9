// The emulators' folder, files opened from outside, and what the list shows of each configuration.
#include "MainWindow.h"

#include "AboutBox.h"
#include "config/ConfigFile.h"
#include "dialogs/MediaDialog.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "StartFolder.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

namespace {

/// A small tag before a configuration's name: "DOS", "AT" or "oMSX" on a colour of its own.
QIcon emulatorMark(Variant variant)
{
    QString tag;
    QColor colour;
    switch (variant) {
    case Variant::Dos:
        tag = QStringLiteral("DOS");
        colour = QColor(0x2f, 0x6f, 0xb5);
        break;
    case Variant::AT:
        tag = QStringLiteral("AT");
        colour = QColor(0x3a, 0x8a, 0x3a);
        break;
    case Variant::OpenMsx:
        tag = QStringLiteral("oMSX");
        colour = QColor(0xb5, 0x5a, 0x1f);
        break;
    // Returning here, before any painting starts, leaves an item with no variant without an icon
    // instead of with an empty coloured tag.
    case Variant::None:
        return QIcon();
    }
    QPixmap pixmap(32, 15);
    // A new QPixmap has undefined contents, so the corners outside the rounded shape must be
    // cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Half a pixel of inset keeps the shape inside the pixmap: it spans 0.5 to 31.5 across and 0.5
    // to 14.5 down.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 14), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 32, 15), Qt::AlignCenter, tag);
    // Painting has to be finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

/// The media of a configuration, one line each, as its tooltip shows them.
QString mediaSummary(Variant variant, const LaunchSettings &s)
{
    // The emulator's name is put in first, so the list is never empty; the size test below counts
    // on this one line.
    QStringList lines{emulatorName(variant)};
    const auto add = [&lines](const QString &caption, const QString &path) {
        if (!path.isEmpty())
            lines << caption + QStringLiteral(": ") + path;
    };
    add(QStringLiteral("ディスクA"), s.diskA);
    add(QStringLiteral("スロット１"), s.slot1);
    add(QStringLiteral("スロット２"), s.slot2);
    add(QStringLiteral("テープ"), s.tape);
    // A size of 1 means that each `add` met an empty path and only the emulator's name is there.
    if (lines.size() == 1)
        lines << QStringLiteral("メディアなし");
    return lines.join(QLatin1Char('\n'));
}

// What a file is taken for by its suffix alone; `openFiles` chooses the drive, slot or chooser by
// it.
enum class FileKind { Disk, Rom, Tape, Archive, Unknown };

FileKind kindOfFile(const QString &path)
{
    // `suffix()` gives what follows the last dot, and lower case makes the comparisons ignore
    // case: "game.v2.DSK" becomes "dsk" and counts as a disk. The contents are not read, and a
    // name without a dot ends up as Unknown.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("dsk") || suffix == QLatin1String("di1") || suffix == QLatin1String("di2"))
        return FileKind::Disk;
    if (suffix == QLatin1String("rom") || suffix == QLatin1String("mx1") || suffix == QLatin1String("mx2") ||
        suffix == QLatin1String("msx"))
        return FileKind::Rom;
    if (suffix == QLatin1String("cas"))
        return FileKind::Tape;
    if (suffix == QLatin1String("lzh") || suffix == QLatin1String("lha") || suffix == QLatin1String("zip"))
        return FileKind::Archive;
    return FileKind::Unknown;
}

void warn(QWidget *parent, const QString &text)
{
    namespace box = platform::MessageBox;
    box::show(parent, QApplication::applicationDisplayName(), text, box::Icon::Warning, {box::Button::Ok});
}

} // namespace

// Refreshes icon, description and tooltip of the rows called `name`, or of the whole list when
// `name` is empty. Each configuration is read from its file again, into a local LaunchSettings, so
// the settings being edited in the window stay as they are.
void MainWindow::markConfigItems(const QString &name)
{
    for (int row = 0; row < configList->count(); ++row) {
        QListWidgetItem *item = configList->item(row);
        if (!name.isEmpty() && item->text() != name)
            continue;
        LaunchSettings read;
        Variant variant = Variant::None;
        // The variant comes through the callback, not through `read`; if the callback is not
        // called it stays None, and the row gets no mark.
        const config::LoadResult result =
            config::loadConfig(item->text(), read, [&variant](Variant named) { variant = named; });
        if (result == config::LoadResult::Missing) {
            // A row may still carry the mark of an earlier pass, so icon and description are
            // cleared and not just left alone.
            item->setIcon(QIcon());
            item->setData(Qt::AccessibleDescriptionRole, QString());
            item->setToolTip(QStringLiteral("ファイルがありません。"));
            continue;
        }
        item->setIcon(emulatorMark(variant));
        item->setData(Qt::AccessibleDescriptionRole, emulatorName(variant));
        item->setToolTip(mediaSummary(variant, read));
    }
}

void MainWindow::showFolderInUse()
{
    configGroup->setToolTip(QStringLiteral("エミュレーターのフォルダー: ") + m_startdir);
    if (aboutBox)
        aboutBox->setFolder(m_startdir);
}

// Asks for another folder, remembers it and announces it with `folderChosen`. `m_startdir` is not
// changed here; that is left to whoever handles the signal.
void MainWindow::chooseFolder()
{
    platform::FileDialog::Request request;
    request.kind = platform::FileDialog::Kind::Folder;
    request.title = QStringLiteral("エミュレーターのフォルダーを選ぶ");
    request.initialFolder = m_startdir;
    const std::optional<QString> chosen = platform::FileDialog::run(this, request);
    // No value or an empty path counts as no choice, and nothing is remembered or emitted.
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = QFileInfo(*chosen).absoluteFilePath();
    if (!QFileInfo(folder).isDir()) {
        warn(this, QStringLiteral("フォルダー「%1」がありません。").arg(folder));
        return;
    }
    startfolder::rememberFolder(folder);
    emit folderChosen(folder);
}

// Puts each file where its kind belongs, in the order given. With a.dsk, b.dsk and c.dsk, the
// first goes to drive A and both others to drive B, c.dsk last; ROMs fill slot 1 and slot 2 in the
// same way.
void MainWindow::openFiles(const QStringList &paths)
{
    ensureWindows();
    if (!mediaDialog)
        return;
    int disks = 0;
    int roms = 0;
    QString archivePath;
    for (const QString &path : paths) {
        // `isFile()` is false for folders too, so a folder gets this message as well. The
        // remaining paths are still handled.
        if (!QFileInfo(path).isFile()) {
            warn(this, QStringLiteral("ファイル「%1」がありません。").arg(path));
            continue;
        }
        switch (kindOfFile(path)) {
        case FileKind::Disk:
            // The post-increment compares the old count: 0 picks drive A, anything higher drive B.
            mediaDialog->setMediaPath(disks++ == 0 ? mediaDialog->diskA : mediaDialog->diskB, path);
            break;
        case FileKind::Rom:
            mediaDialog->setMediaPath(roms++ == 0 ? mediaDialog->slot1 : mediaDialog->slot2, path);
            break;
        case FileKind::Tape:
            mediaDialog->setMediaPath(mediaDialog->tape, path);
            break;
        case FileKind::Archive:
            // One chooser at a time: the first archive is listed.
            if (archivePath.isEmpty())
                archivePath = path;
            break;
        case FileKind::Unknown:
            warn(this, QStringLiteral("「%1」はディスク・ROM・テープのイメージでも、LZH・ZIPの書庫でもありません。")
                           .arg(QFileInfo(path).fileName()));
            break;
        }
    }
    // The archive waits until the loop is over, so the plain images are already in place when the
    // chooser opens.
    if (!archivePath.isEmpty()) {
        showDialog(mediaDialog);
        mediaDialog->chooseFromArchive(archivePath);
    }
}
