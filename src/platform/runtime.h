// SPDX-License-Identifier: MIT
#pragma once

#include <QSizeF>
#include <QString>

class QWidget;

namespace platform {

class FolderDialogApi;

// Mouse pointer codes.
enum Pointer : int {
    DefaultPointer = 0,
    Hourglass = 11,
};

// Message box styles: an icon, and whether the box stays on top of all windows.
enum BoxStyle : int {
    CriticalBox = 16,
    WarningBox = 48,
    InformationBox = 64,
    kIconMask = 0x70,
    kTopmost = 4096,
    TopmostWarningBox = kTopmost | WarningBox,
};

// What the forms runtime offers the program. The production implementation is on Qt; tests
// link a fake that records boxes and the end of the program instead of blocking or exiting.
class Runtime
{
  public:
    virtual ~Runtime() = default;
    Q_DISABLE_COPY_MOVE(Runtime)

    // Shows a modal box with one OK button and returns when it is dismissed.
    // An empty caption means the application title.
    virtual void msgBox(const QString &text, int style, const QString &caption = QString()) = 0;

    // The pointer over all the program's windows: one state, not a stack.
    virtual void setAppPointer(int code) = 0;

    // The pointer over one window.
    virtual void setWindowPointer(QWidget *window, int code) = 0;

    // Dispatches every event waiting in the queue; each handler runs to its end first.
    virtual void doEvents() = 0;

    // Ends the program at once: nothing else of the program runs.
    virtual void endProgram() = 0;

    // True while another copy of the program is running. Decided once, at the first call.
    virtual bool prevInstance() = 0;

    // The folder of the real executable, links resolved, without a trailing separator
    // (except "/").
    virtual QString appPath() const = 0;

    // The size of the whole screen in twips.
    virtual QSizeF screenTwips() const = 0;

    // The folder dialog's functions.
    virtual FolderDialogApi &folderDialog() = 0;

  protected:
    Runtime() = default;
};

// The runtime that this build links.
Runtime &rt();

} // namespace platform
