// SPDX-License-Identifier: MIT
// The folder of the scan as chosen in the folder dialog.
#include "main_window/frm_main.h"

#include "core/code_page.h"
#include "core/paths.h"
#include "lifecycle/mdl_morvent.h"
#include "platform/folder_dialog.h"
#include "platform/runtime.h"

#include <QLabel>

using mdlMorvent::PointerOnError;
using platform::rt;

namespace {

// The path ends at the first NUL, or at the end of the buffer if it holds none. An empty path
// stays empty, so it never turns into a bare separator.
QString folderOfBuffer(const QByteArray &pathBuffer)
{
    const QString folder = core::CodePage::system().decode(QByteArrayView(
        pathBuffer.constData(), qstrnlen(pathBuffer.constData(), size_t(pathBuffer.size()))));
    return folder.isEmpty() ? folder : core::withTrailingSeparator(folder);
}

} // namespace

void frmMain::cmdSearchFld_Click()
{
    mdlMorvent::reporting(u"frmMain,cmdSearchFld_Click", PointerOnError::ResetApp, [this] {
        platform::FolderDialogApi &shell = rt().folderDialog();
        rt().setAppPointer(platform::Hourglass);
        QByteArray buffer(platform::kPathBufferSize, ' ');
        platform::BrowseInfo info;
        info.owner = this;
        info.root = platform::kRootDrives;
        info.title =
            core::CodePage::system().encode(QStringLiteral("フォルダを選択してください。"));
        info.flags = platform::kReturnOnlyFsDirs | platform::kDontGoBelowDomain;
        // The dialog opens where the folder text points.
        info.startFolder = folderText();
        // The normal pointer is back while the user works in the dialog; the hourglass returns for
        // the path query.
        rt().setAppPointer(platform::DefaultPointer);
        platform::HeldItemList held(shell, shell.browseForFolder(info));
        rt().setAppPointer(platform::Hourglass);
        const bool fits = shell.getPathFromIdList(held.get(), buffer.data());
        // Given up before the warning box can open, whichever way the query went.
        held.release();
        if (!fits) {
            warnPathTooLong();
            return;
        }
        showChosenFolder(buffer);
        rt().setAppPointer(platform::DefaultPointer);
    });
}

// Shared by the dialog and pathOfFolder. The pointer is reset first, so the box does not appear
// under an hourglass.
void frmMain::warnPathTooLong()
{
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(QStringLiteral("選択したフォルダのパスが長すぎます。\r\n"
                               "パスが254バイト以内のフォルダを選んでください。"),
                platform::WarningBox);
}

// An empty path leaves the folder label, and so the state of the count, as it was.
void frmMain::showChosenFolder(const QByteArray &pathBuffer)
{
    const QString folder = folderOfBuffer(pathBuffer);
    if (!folder.isEmpty())
        setFolderText(folder);
}

// False means the path query failed and the user has been warned; *path is then untouched. True
// can still come with an empty path.
bool frmMain::pathOfFolder(const QString &folder, QString *path)
{
    // Through the chooser's own path query, so a dropped folder meets the same rules.
    platform::FolderDialogApi &shell = rt().folderDialog();
    platform::HeldItemList held(shell, platform::makeItemList(folder));
    QByteArray buffer(platform::kPathBufferSize, ' ');
    const bool fits = shell.getPathFromIdList(held.get(), buffer.data());
    held.release();
    if (!fits) {
        warnPathTooLong();
        return false;
    }
    *path = folderOfBuffer(buffer);
    return true;
}

// True means no warning was shown, not that the folder changed: an empty path also returns true
// and keeps the old folder.
bool frmMain::setFolderAsChosen(const QString &folder)
{
    QString path;
    if (!pathOfFolder(folder, &path))
        return false;
    if (!path.isEmpty())
        setFolderText(path);
    return true;
}
