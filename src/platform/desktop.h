// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>

class QWidget;

namespace platform {

// Keeps a top-level window out of the task bar (EWMH _NET_WM_STATE_SKIP_TASKBAR). Call before
// the window is first shown; on platforms other than X11 it does nothing.
void keepOutOfTaskbar(QWidget *window);

// The window manager's frame around a top-level window; none where there is no frame. For a
// window not yet shown on X11 the window manager is asked for the frame it will give it.
QMargins windowFrameMargins(QWidget *window);

// Makes the window the active one, with the keyboard. Some window managers (openbox) give no
// focus to a new window kept out of the task bar, nor back to a window after a modal closes.
void activate(QWidget *window);

// After a modal box or dialog has closed (the application object calls it): activates the modal
// still open under it, or else the program's main window (its visible top-level window that is
// not a dialog).
void reactivateAfterModal();

} // namespace platform
