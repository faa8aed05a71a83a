// SPDX-License-Identifier: MIT
#include "platform/qt_runtime.h"

#include "core/app_info.h"
#include "platform/folder_dialog.h"
#include "platform/instance_lock.h"
#include "platform/twips.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVENT_CHECKS_LEAKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVENT_CHECKS_LEAKS 1
#endif
#if defined(MORVENT_CHECKS_LEAKS)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

void QtRuntime::msgBox(const QString &text, int style, const QString &caption)
{
    QMessageBox box;
    box.setWindowTitle(caption.isEmpty() ? core::appTitle() : caption);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    // The icon is one value within the mask, not separate bits, so it is compared whole; a value
    // not listed leaves the box without an icon.
    const int icon = style & kIconMask;
    if (icon == CriticalBox)
        box.setIcon(QMessageBox::Critical);
    else if (icon == WarningBox)
        box.setIcon(QMessageBox::Warning);
    else if (icon == InformationBox)
        box.setIcon(QMessageBox::Information);
    if (style & kTopmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Qt keeps override cursors on a stack. The hourglass replaces the top entry when there is one, so
// repeated calls do not pile up; any other code empties the stack, including entries pushed
// elsewhere.
void QtRuntime::setAppPointer(int code)
{
    if (code == Hourglass) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

void QtRuntime::setWindowPointer(QWidget *window, int code)
{
    if (code == Hourglass)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}

void QtRuntime::doEvents()
{
    m_pump.pump();
}

void QtRuntime::endProgram()
{
#if defined(MORVENT_CHECKS_LEAKS)
    // _exit skips the sanitizer's leak check at exit: run it here, so that whoever started the
    // program sees a leak of the running program in its report and its exit status.
    if (__lsan_do_recoverable_leak_check() != 0)
        _exit(kLeakedExitStatus);
#endif
    // No destructors or exit handlers run and no stdio buffers are flushed: what must be saved has
    // to be written before this call.
    _exit(0);
}

// The answer is kept because acquire must not run again after it succeeds: a second flock through
// a new descriptor conflicts with the first even within one process, and the program would take
// itself for another copy. When acquire raises a failure nothing is kept, and the next call tries
// again.
bool QtRuntime::prevInstance()
{
    if (!m_prev) {
        // One copy for each display the user works on: the one the window opens on.
        InstanceLock::Places places = InstanceLock::systemPlaces();
        // The platform in use decides which variable counts: on xcb, DISPLAY ":0.0" gives "x_0",
        // whatever WAYLAND_DISPLAY says.
        places.display = InstanceLock::sessionOf(QGuiApplication::platformName().toUtf8(),
                                                 qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
        m_prev = InstanceLock::acquire(places) == InstanceLock::Result::HeldByAnother;
    }
    return *m_prev;
}

QString QtRuntime::appPath() const
{
    // The canonical path is empty when the link's target no longer exists, as when the running
    // program's file was deleted; Qt's own answer then serves.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
}

QSizeF QtRuntime::screenTwips() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A default QSizeF is -1 by -1, not zero: callers can detect it with isValid().
    if (!screen)
        return QSizeF();
    const QSize px = screen->geometry().size();
    return QSizeF(px.width() * double(twipsPerPixelX()), px.height() * double(twipsPerPixelY()));
}

// The object is a function's static, shared by all callers, who must not delete it.
FolderDialogApi &QtRuntime::folderDialog()
{
    return qtFolderDialog();
}

} // namespace platform
