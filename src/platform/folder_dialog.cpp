#include "platform/folder_dialog.h"

#include "core/code_page.h"

#include <QFileDialog>
#include <QHeaderView>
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

class QtFolderDialog final : public FolderDialogApi
{
  public:
    ItemList browseForFolder(const BrowseInfo &info) override
    {
        QFileDialog dialog(info.owner, core::CodePage::system().decode(info.title),
                           QStringLiteral("/"));
        dialog.setObjectName(QStringLiteral("folderDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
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
                         const QString &suggestedName)
{
    QFileDialog dialog(owner, title, folder);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.selectFile(suggestedName);
    fitNameColumn(dialog);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    return chosen ? dialog.selectedFiles().constFirst() : QString();
}

} // namespace platform
