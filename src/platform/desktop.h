#pragma once

class QWidget;

namespace platform {

// Keeps a top-level window out of the task bar (EWMH _NET_WM_STATE_SKIP_TASKBAR). Call before
// the window is first shown; on platforms other than X11 it does nothing.
void keepOutOfTaskbar(QWidget *window);

} // namespace platform
