#pragma once

#include <QApplication>

namespace platform {

// The application object on the desktop: the program's name and version, and a default font
// that shows Japanese text.
class Application : public QApplication
{
  public:
    Application(int &argc, char **argv);

    // Runs the event loop while a window of the program is open; returns at once when none is.
    int run();

    // Chooses the xcb platform on a Wayland desktop unless QT_QPA_PLATFORM names another, and
    // Qt's own event dispatcher; call before the application object exists.
    static void choosePlatform();
};

} // namespace platform
