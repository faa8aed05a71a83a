// SPDX-License-Identifier: MIT
#include "app/startup.h"
#include "lifecycle/application.h"

// Chooses the platform before constructing the application, connects quit requests, then starts
// and runs it.
int main(int argc, char **argv)
{
    mdlMorvent::Application::choosePlatform();
    mdlMorvent::Application app(argc, argv);
    mdlMorvent::closeOnQuitRequests(app);
    mdlMorvent::Main();
    return app.run();
}
