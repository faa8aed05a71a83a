#pragma once

#include <QApplication>

namespace platform {

// The application object. No exception ever leaves an event handler: whatever escapes one is
// recorded as a failure instead of unwinding through Qt.
class Application : public QApplication
{
  public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Runs the event loop while a window of the program is open; returns at once when none is.
    int run();

    // Chooses the xcb platform on a Wayland desktop unless QT_QPA_PLATFORM names another, and
    // Qt's own event dispatcher; call before the application object exists.
    static void choosePlatform();
};

// Called with each failure that escaped an event handler; the lifecycle module installs one
// that records it as pending.
using EscapedFailureHook = void (*)();
void setEscapedFailureHook(EscapedFailureHook hook);

} // namespace platform
