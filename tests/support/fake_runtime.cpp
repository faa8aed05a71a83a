// SPDX-License-Identifier: MIT
#include "support/fake_runtime.h"

#include "platform/folder_dialog.h"

#include <QCoreApplication>
#include <QWidget>

// Records what the program asks of its runtime so tests can read it back, and lets their hooks run
// inside a call. Program and tests share one object, reached through platform::rt() and
// fakeRuntime().
void FakeRuntime::msgBox(const QString &text, int style, const QString &caption)
{
    boxes.append({text, style, caption});
    if (onBox)
        onBox(boxes.constLast());
}

void FakeRuntime::setAppPointer(int code)
{
    appPointer = code;
    appPointers.append(code);
}

void FakeRuntime::setWindowPointer(QWidget *window, int code)
{
    if (code == platform::Hourglass)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}

void FakeRuntime::doEvents()
{
    // Counted before any event runs, so handlers and onPump already see this pump in the total.
    ++pumps;
    if (gatedPumps)
        gate.pump();
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onPump)
        onPump();
}

void FakeRuntime::reset()
{
    boxes.clear();
    appPointers.clear();
    appPointer = 0;
    endRequests = 0;
    pumps = 0;
    previousInstance = false;
    folder.clear();
    // 1280 by 720 pixels at 15 twips each.
    screen = QSizeF(19200, 10800);
    // Hooks may hold references to a finished test's locals, so none may survive into the next
    // test.
    onBox = nullptr;
    onPump = nullptr;
    dialog = nullptr;
    gatedPumps = true;
}

platform::FolderDialogApi &FakeRuntime::folderDialog()
{
    return dialog ? *dialog : platform::qtFolderDialog();
}

FakeRuntime &fakeRuntime()
{
    static FakeRuntime runtime;
    return runtime;
}

namespace platform {
Runtime &rt()
{
    return fakeRuntime();
}
} // namespace platform
