// SPDX-License-Identifier: MIT
#include "platform/folder_dialog.h"

#include "core/code_page.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <cstring>

namespace platform {

struct ItemListData
{
    QString path;
};

ItemList makeItemList(const QString &path)
{
    return new ItemListData{path};
}

namespace {

// The names column as wide as its names, so none is cut. Only that one: sizing the type
// column to its contents makes Qt sniff every file of the folder, and reading some special
// files (/proc/kmsg) never ends.
void fitNameColumn(QFileDialog &dialog)
{
    for (QTreeView *tree : dialog.findChildren<QTreeView *>())
        tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

// QFileSystemModel writes sizes and dates in the system's locale, whatever the dialog's own:
// these columns are written again in the dialog's locale. The file types come from the
// default locale, which the program sets to Japanese.
class DialogLocaleColumns final : public QIdentityProxyModel
{
  public:
    explicit DialogLocaleColumns(QFileDialog *dialog)
        : QIdentityProxyModel(dialog), m_dialog(dialog)
    {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale = m_dialog->locale();
        if (index.column() == kSizeColumn && !files->isDir(source))
            return locale.formattedDataSize(files->size(source));
        if (index.column() == kDateColumn)
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

    // The file system model sorts as the dialog expects: folders first, sizes and dates by
    // value, not by their text.
    void sort(int column, Qt::SortOrder order) override { sourceModel()->sort(column, order); }

  private:
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
    QFileDialog *m_dialog;
};

// Qt's own dialog in Japanese, whatever the locale: its texts come from Qt's Japanese catalogue,
// its dates and sizes from its locale.
void speakJapanese(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    dialog.setProxyModel(new DialogLocaleColumns(&dialog));
}

} // namespace

QString nearestFolder(const QString &path)
{
    QString folder = path;
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : folder.left(slash + 1);
    }
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

namespace {

class QtFolderDialog final : public FolderDialogApi
{
  public:
    ItemList browseForFolder(const BrowseInfo &info) override
    {
        QFileDialog dialog(info.owner, core::CodePage::system().decode(info.title),
                           nearestFolder(info.startFolder));
        dialog.setObjectName(QStringLiteral("folderDialog"));
        speakJapanese(dialog);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setWindowModality(Qt::ApplicationModal);
        fitNameColumn(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return nullptr;
        return makeItemList(dialog.selectedFiles().constFirst());
    }

    bool getPathFromIdList(ItemList list, char *buffer) override
    {
        if (!list) {
            buffer[0] = '\0';
            return true;
        }
        const QByteArray bytes = core::CodePage::system().encode(list->path);
        if (bytes.size() > kPathBufferSize - 1 || bytes.contains('\0'))
            return false;
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        buffer[bytes.size()] = '\0';
        return true;
    }

    void freeItemList(ItemList list) override { delete list; }
};

} // namespace

FolderDialogApi &qtFolderDialog()
{
    static QtFolderDialog dialog;
    return dialog;
}

QString chooseFileToSave(QWidget *owner, const QString &title, const QString &folder,
                         const QString &suggestedName, const QStringList &filters)
{
    QFileDialog dialog(owner, title, folder);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    speakJapanese(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.selectFile(suggestedName);
    fitNameColumn(dialog);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    return chosen ? dialog.selectedFiles().constFirst() : QString();
}

} // namespace platform
