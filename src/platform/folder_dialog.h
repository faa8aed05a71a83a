// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

constexpr int kRootDrives = 17;
constexpr unsigned kReturnOnlyFsDirs = 1;
constexpr unsigned kDontGoBelowDomain = 2;
constexpr int kPathBufferSize = 255;

// What describes the folder dialog: its owner, the root of the tree, the title in the code
// page, the flags, and the folder it opens at (the root when that is no folder).
struct BrowseInfo
{
    QWidget *owner = nullptr;
    int root = 0;
    QByteArray title;
    unsigned flags = 0;
    QString startFolder;
};

// The chosen folder. It must be released exactly once, with freeItemList.
struct ItemListData;
using ItemList = ItemListData *;

// Makes an item list, for implementations of the dialog functions.
ItemList makeItemList(const QString &path);

class FolderDialogApi
{
  public:
    virtual ~FolderDialogApi() = default;
    Q_DISABLE_COPY_MOVE(FolderDialogApi)
    // Shows the modal folder dialog; the chosen folder, or none when the user cancels.
    virtual ItemList browseForFolder(const BrowseInfo &info) = 0;
    // Writes the folder's path in the code page and a NUL into the buffer of kPathBufferSize
    // bytes; an empty path for none. Returns false, writing nothing, when the path does not fit.
    // Fails with InvalidArgument when the code page cannot hold the path.
    virtual bool getPathFromIdList(ItemList list, char *buffer) = 0;
    // Releases the item list; does nothing for none.
    virtual void freeItemList(ItemList list) = 0;

  protected:
    FolderDialogApi() = default;
};

// Qt's own folder dialog (not the desktop's), folders only, opening at the start folder, or,
// when that is gone (an unmounted disk, a folder renamed), at its nearest parent that is there;
// at "/" when none is given.
FolderDialogApi &qtFolderDialog();

// The folder itself when it is one, else its nearest parent that is a folder; "/" for an empty
// or relative path none of whose parents is there.
QString nearestFolder(const QString &path);

// Qt's own dialog (the same kind as the folder dialog) for the name of a file to write; the
// empty text when the user cancels. It starts in folder with the suggested name and offers the
// file types of filters ("テキストファイル (*.txt)"), the first one chosen.
QString chooseFileToSave(QWidget *owner, const QString &title, const QString &folder,
                         const QString &suggestedName, const QStringList &filters = {});

// Holds the item list that a dialog returned and releases it exactly once: at release(), or,
// when a failure comes first, as the holder goes out of scope. release() releases also none,
// as the program's steps ask; the destructor only a list it still holds.
class HeldItemList
{
  public:
    HeldItemList(FolderDialogApi &api, ItemList list) : m_api(api), m_list(list) {}
    ~HeldItemList()
    {
        if (!m_released && m_list)
            m_api.freeItemList(m_list);
    }
    HeldItemList(const HeldItemList &) = delete;
    HeldItemList &operator=(const HeldItemList &) = delete;

    ItemList get() const { return m_list; }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_api.freeItemList(m_list);
        m_list = nullptr;
    }

  private:
    FolderDialogApi &m_api;
    ItemList m_list;
    bool m_released = false;
};

} // namespace platform
