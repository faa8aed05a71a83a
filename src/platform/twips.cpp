// SPDX-License-Identifier: MIT
#include "platform/twips.h"

#include "engine/failure.h"
#include "platform/desktop.h"
#include "platform/runtime.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace platform {
namespace {

// Converts between twips and pixels, and gives controls, windows and the screen a size and
// position in twips. The conversions rest on the primary screen's logical DPI, asked anew at each
// call. Pixels are whole numbers, so the twips last asked for are kept as dynamic properties on
// the widget: placeTwips() and twipsOf() share one for controls, WindowObject and storedOr() share
// two for windows.
constexpr char kTwipsProperty[] = "morventTwips";
constexpr char kLeftProperty[] = "morventLeft";
constexpr char kTopProperty[] = "morventTop";

float dpiX()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen 96 DPI is taken, which makes 1440 / 96 = 15 twips to the pixel.
    return screen ? float(screen->logicalDotsPerInchX()) : 96.0f;
}

float dpiY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? float(screen->logicalDotsPerInchY()) : 96.0f;
}

// The outer rectangle of a window: its client area and the frame around it.
QRect outerRect(QWidget *window)
{
    // A hidden window gets its frame from windowFrameMargins() instead. If it was never moved, its
    // outer corner counts as 0, 0.
    if (window->isVisible())
        return window->frameGeometry();
    const QMargins m = windowFrameMargins(window);
    const QPoint client = window->testAttribute(Qt::WA_Moved) ? window->geometry().topLeft()
                                                              : QPoint(m.left(), m.top());
    return QRect(client - QPoint(m.left(), m.top()), window->size().grownBy(m));
}

// The unrounded position last set, while the window still stands where it put it.
float storedOr(const QWidget *window, const char *name, int pixels, float twipsPerPixel)
{
    const QVariant v = window->property(name);
    // At 15 twips to the pixel a position of 100 is set as pixel 7. While the window stands at 7
    // the answer is 100; once it has been moved to 9, the stored value is out of date and the
    // answer is 135.
    if (v.isValid() && int(std::lround(v.toFloat() / twipsPerPixel)) == pixels)
        return v.toFloat();
    return pixels * twipsPerPixel;
}

} // namespace

float twipsPerPixelX()
{
    return 1440.0f / dpiX();
}

float twipsPerPixelY()
{
    return 1440.0f / dpiY();
}

int toPixelsX(float twips)
{
    return int(std::lround(twips / twipsPerPixelX()));
}

int toPixelsY(float twips)
{
    return int(std::lround(twips / twipsPerPixelY()));
}

void placeTwips(QWidget *widget, const QRectF &twips)
{
    widget->setProperty(kTwipsProperty, twips);
    const int left = toPixelsX(float(twips.left()));
    const int top = toPixelsY(float(twips.top()));
    // Round the edges, not the size, so that neighbours meet where the twips say.
    const int right = toPixelsX(float(twips.left() + twips.width()));
    const int bottom = toPixelsY(float(twips.top() + twips.height()));
    // At 15 twips to the pixel a left of 100 and a width of 100 give the edges 7 and 13, so 6
    // pixels; a neighbour starting at 200 starts at 13 too.
    widget->setGeometry(left, top, right - left, bottom - top);
}

QRectF twipsOf(const QWidget *widget)
{
    const QVariant v = widget->property(kTwipsProperty);
    if (v.isValid())
        return v.toRectF();
    const QRect g = widget->geometry();
    return QRectF(g.x() * twipsPerPixelX(), g.y() * twipsPerPixelY(), g.width() * twipsPerPixelX(),
                  g.height() * twipsPerPixelY());
}

float ScreenObject::property(QStringView name) const
{
    const QSizeF size = rt().screenTwips();
    if (name == u"Height")
        return float(size.height());
    if (name == u"Width")
        return float(size.width());
    engine::raiseFailure(engine::InvalidArgument);
}

void ScreenObject::setProperty(QStringView, float)
{
    engine::raiseFailure(engine::InvalidArgument);
}

float WindowObject::property(QStringView name) const
{
    const QRect frame = outerRect(m_window);
    if (name == u"Height")
        return frame.height() * twipsPerPixelY();
    if (name == u"Width")
        return frame.width() * twipsPerPixelX();
    if (name == u"Top")
        return storedOr(m_window, kTopProperty, frame.top(), twipsPerPixelY());
    if (name == u"Left")
        return storedOr(m_window, kLeftProperty, frame.left(), twipsPerPixelX());
    engine::raiseFailure(engine::InvalidArgument);
}

void WindowObject::setProperty(QStringView name, float value)
{
    // Checked before anything changes: the conversion to int needs a value that fits, and NaN and
    // infinity fail here too.
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9f)
        engine::raiseFailure(engine::Overflow);
    if (m_window->isMinimized() || m_window->isMaximized() || m_window->isFullScreen())
        engine::raiseFailure(engine::InvalidArgument);
    if (name == u"Top" || name == u"Left") {
        // Place the client area inside the frame, so that the outer corner lands where asked
        // whether or not the window manager has framed the window yet.
        const QMargins m = windowFrameMargins(m_window);
        QPoint corner = outerRect(m_window).topLeft();
        if (name == u"Top") {
            m_window->setProperty(kTopProperty, value);
            corner.setY(toPixelsY(value));
        } else {
            m_window->setProperty(kLeftProperty, value);
            corner.setX(toPixelsX(value));
        }
        m_window->setGeometry(QRect(corner + QPoint(m.left(), m.top()), m_window->size()));
    } else if (name == u"Height" || name == u"Width") {
        const QRect outer = outerRect(m_window);
        // The side not named goes to twips and comes back in setOuterSize() as the same pixels:
        // 200 × 15 = 3000, and 3000 / 15 = 200.
        const float w = name == u"Width" ? value : outer.width() * twipsPerPixelX();
        const float h = name == u"Height" ? value : outer.height() * twipsPerPixelY();
        setOuterSize(m_window, w, h);
    } else {
        engine::raiseFailure(engine::InvalidArgument);
    }
}

void WindowObject::setOuterSize(QWidget *window, float widthTwips, float heightTwips)
{
    const QMargins m = windowFrameMargins(window);
    // With side margins of 4 each, 5700 twips at 15 to the pixel are 380 outside and 372 inside.
    // An outer size smaller than the frame leaves 1 pixel.
    const int w = qMax(1, toPixelsX(widthTwips) - m.left() - m.right());
    const int h = qMax(1, toPixelsY(heightTwips) - m.top() - m.bottom());
    window->setFixedSize(w, h);
}

} // namespace platform
