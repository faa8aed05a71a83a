/*
 * The platform is chosen before the application object exists; the result of run() becomes the
 * exit code.
 */
#include "lifecycle/mdl_morvent.h"
#include "platform/application.h"

int main(int argc, char **argv)
{
    platform::Application::choosePlatform();
    platform::Application app(argc, argv);
    mdlMorvent::Main();
    return app.run();
}
