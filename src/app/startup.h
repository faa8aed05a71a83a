// SPDX-License-Identifier: MIT
#pragma once

namespace platform {
class Application;
}

namespace mdlMorvent {

// The program's entry point: refuses a second copy, then shows the main window modeless.
void Main();

// A request of the system or the desktop session to end (SIGTERM, SIGHUP, SIGINT, the session's
// end) closes the main window as its close box does: the settings are saved, the program ends.
void closeOnQuitRequests(platform::Application &app);

} // namespace mdlMorvent
