// SPDX-License-Identifier: MIT
#pragma once

#include <QRectF>
#include <QStringView>

class QWidget;

namespace platform {

// 1440 twips to the inch, mapped to pixels by the screen's logical DPI.
float twipsPerPixelX();
float twipsPerPixelY();
int toPixelsX(float twips);
int toPixelsY(float twips);

// Places a control at a position and size given in twips, kept unrounded beside the widget.
void placeTwips(QWidget *widget, const QRectF &twips);
QRectF twipsOf(const QWidget *widget);

// An object whose position and size are reached by the property names "Height", "Width",
// "Top" and "Left", in twips. An unknown name or a read-only property is InvalidArgument.
class TwipsObject
{
  public:
    virtual ~TwipsObject() = default;
    Q_DISABLE_COPY_MOVE(TwipsObject)
    virtual float property(QStringView name) const = 0;
    virtual void setProperty(QStringView name, float value) = 0;

  protected:
    TwipsObject() = default;
};

// The whole screen: "Height" and "Width" only, read-only.
class ScreenObject : public TwipsObject
{
  public:
    float property(QStringView name) const override;
    void setProperty(QStringView name, float value) override;
};

// A top-level window: outer size (the window manager's frame included where there is one)
// and the position of its outer top-left corner.
class WindowObject : public TwipsObject
{
  public:
    explicit WindowObject(QWidget *window) : m_window(window) {}
    float property(QStringView name) const override;
    void setProperty(QStringView name, float value) override;

    // Sets the outer size; the client area is what is left inside the frame.
    static void setOuterSize(QWidget *window, float widthTwips, float heightTwips);

  private:
    QWidget *m_window;
};

} // namespace platform
