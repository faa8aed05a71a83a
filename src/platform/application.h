// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

namespace platform {

// The application object on the desktop: the program's name and version, and a default font
// that shows Japanese text.
class Application : public QApplication
{
    Q_OBJECT
  public:
    Application(int &argc, char **argv);

    // From now on SIGTERM, SIGHUP and SIGINT, and the end of the desktop session, emit
    // quitRequested() from the event loop instead of ending the process where it stands.
    void catchQuitRequests();

    // When a modal box or dialog closes, the window under it gets the keyboard back (some window
    // managers give it to none).
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Runs the event loop while a window of the program is open; returns at once when none is.
    int run();

    // Chooses the xcb platform on a Wayland desktop unless QT_QPA_PLATFORM names another, and
    // Qt's own event dispatcher; call before the application object exists.
    static void choosePlatform();

  signals:
    // The system or the desktop session asks the program to end.
    void quitRequested();
};

} // namespace platform
