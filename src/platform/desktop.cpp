// SPDX-License-Identifier: MIT
#include "platform/desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {
namespace {

// Each call waits for a round trip to the X server. The atom is created if it does not exist yet,
// so XCB_ATOM_NONE comes back only when the request failed.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The X11 connection, or none on another platform.
xcb_connection_t *x11Connection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool supportedByWindowManager(xcb_connection_t *c, xcb_window_t root, xcb_atom_t atom)
{
    // The window manager lists the hints it supports in this property of the root window. A
    // missing or malformed list counts as no support.
    const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four, so a value of 240 bytes holds 60 atoms.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4 && !found; ++i)
            found = atoms[i] == atom;
    }
    free(reply);
    return found;
}

bool readFrameExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t extents, QMargins &out)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    // Four 32-bit values make 16 bytes; with anything else the caller's margins stay untouched.
    const bool ok = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
    if (ok) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // QMargins takes left, top, right, bottom, so the middle two change places: values 1, 2,
        // 30, 4 become QMargins(1, 30, 2, 4).
        out = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
    }
    free(reply);
    return ok;
}

// Asks the window manager for the frame of a window not yet mapped (_NET_REQUEST_FRAME_EXTENTS)
// and waits a little for its answer.
QMargins requestedFrameExtents(QWidget *window, xcb_connection_t *c)
{
    // The answer is kept as a property of the window, empty margins after a timeout included, so a
    // window waits at most once.
    constexpr char kAsked[] = "morventFrameExtents";
    const QVariant known = window->property(kAsked);
    if (known.isValid())
        return known.value<QMargins>();
    QMargins margins;
    const xcb_window_t w = xcb_window_t(window->winId());
    // The request has to go to the root window of the screen this window is on, which the tree
    // query tells.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    free(tree);
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (root != XCB_WINDOW_NONE && request != XCB_ATOM_NONE &&
        supportedByWindowManager(c, root, request)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = request;
        // With these masks the event reaches the clients that selected them on the root window, as
        // a window manager does.
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(c);
        QElapsedTimer waited;
        waited.start();
        // Blocks the calling thread, reading the property about every 5 ms until it is there or
        // 250 ms have passed. Without an answer the margins stay zero.
        while (!readFrameExtents(c, w, extents, margins) && waited.elapsed() < 250)
            QThread::msleep(5);
    }
    window->setProperty(kAsked, QVariant::fromValue(margins));
    return margins;
}

} // namespace

QMargins windowFrameMargins(QWidget *window)
{
    // A visible window already has its frame, so the difference between the two rectangles is
    // enough: a frame starting at x 100 around a client area at 104 gives a left margin of 4.
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    if (xcb_connection_t *c = x11Connection())
        return requestedFrameExtents(window, c);
    // Asking for the id creates the native window, without which windowHandle() may be null.
    window->winId();
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

void keepOutOfTaskbar(QWidget *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return;
    window->winId(); // creates the native window without mapping it
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    // Written straight to the property because the window is not mapped yet: the window manager
    // reads it on mapping, while a later change would have to be requested by a client message.
    // Replacing drops any states already listed there.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), state,
                        XCB_ATOM_ATOM, 32, 1, &skip);
    // xcb buffers requests, so without the flush this one might not be sent before the window is
    // shown.
    xcb_flush(c);
}

void activate(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    window->activateWindow();
}

void reactivateAfterModal()
{
    // An open modal blocks input to the windows under it, so it goes first.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        activate(modal);
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Comparing the type with Qt::Window leaves out dialogs, tool windows and popups, which
        // have types of their own. The first match is taken.
        if (w->isVisible() && w->windowType() == Qt::Window) {
            activate(w);
            return;
        }
    }
}

} // namespace platform
