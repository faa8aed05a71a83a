// SPDX-License-Identifier: MIT
#include "x_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace bench {

// Boils the cursor image a display now shows down to one hash, over a connection that the
// constructor opens and the destructor closes. If the display does not open or lacks XFixes,
// m_display stays null, ok returns false, and signature must not be called.
CursorWatch::CursorWatch(const char *display)
{
    Display *d = XOpenDisplay(display);
    int event = 0, error = 0;
    if (d && !XFixesQueryExtension(d, &event, &error)) {
        XCloseDisplay(d);
        d = nullptr;
    }
    m_display = d;
}

CursorWatch::~CursorWatch()
{
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

std::uint64_t CursorWatch::signature()
{
    XFixesCursorImage *image = XFixesGetCursorImage(static_cast<Display *>(m_display));
    // 0 stands for no image to read.
    if (!image)
        return 0;
    // FNV-1a over what makes the image.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(image->width);
    mix(image->height);
    mix(image->xhot);
    mix(image->yhot);
    for (int i = 0; i < image->width * image->height; ++i)
        mix(image->pixels[i]);
    XFree(image);
    return h;
}

} // namespace bench
