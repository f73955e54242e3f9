#include "FileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace platform::FileDialog {

namespace {
Handler &installed()
{
    static Handler h;
    return h;
}

Handler &fallback()
{
    static Handler h;
    return h;
}

// The handler that answers instead of a dialog: a test's own, else the test program's guard.
const Handler &handler()
{
    return installed() ? installed() : fallback();
}
} // namespace

namespace {
/// The file dialog's sizes and dates in the program's language: the toolkit writes them in the system's.
class LocalDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        constexpr int sizeColumn = 1;
        constexpr int dateColumn = 3;
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == dateColumn)
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (index.column() == sizeColumn && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

/// Every column of the detail view as wide as its widest text, the name column taking what is left.
void fitColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QStringLiteral("フォルダー")) + 16);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}
} // namespace

void setHandler(Handler h)
{
    installed() = std::move(h);
}

void setFallbackHandler(Handler h)
{
    fallback() = std::move(h);
}

QString toQtFilter(const QString &filter)
{
    // Each entry keeps its caption as the user reads it; the patterns Qt filters with follow in a
    // group of their own, hidden from view (HideNameFilterDetails), so no pattern shows twice. They match
    // as the Windows file system does: without regard to letter case, "*.*" every file.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (pattern == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            for (const QString &variant : {pattern, pattern.toUpper(), pattern.toLower()}) {
                if (!patterns.contains(variant))
                    patterns << variant;
            }
        }
        out << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> run(QWidget *parent, const Request &request)
{
    if (handler())
        return handler()(request);
    QFileDialog dialog(parent, request.title, request.initialFolder);
    dialog.setProxyModel(new LocalDates(&dialog));
    // The detail view: kind, size and date beside each name.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setAcceptMode(request.kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.kind == Kind::Open     ? QFileDialog::ExistingFile
                       : request.kind == Kind::Folder ? QFileDialog::Directory
                                                      : QFileDialog::AnyFile);
    if (request.kind == Kind::Folder)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QString qtFilter = toQtFilter(request.filter);
    if (!qtFilter.isEmpty()) {
        const QStringList filters = qtFilter.split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        if (request.filterIndex >= 0 && request.filterIndex < filters.size())
            dialog.selectNameFilter(filters.at(request.filterIndex));
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    dialog.resize(std::max(dialog.width(), 720), std::max(dialog.height(), 420));
    fitColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace platform::FileDialog
