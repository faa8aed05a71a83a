#include "platform/instance_lock.h"
#include "platform/qt_runtime.h"

#include <pwd.h>

namespace platform {

Runtime &rt()
{
    static QtRuntime runtime;
    return runtime;
}

InstanceLock::Places userPlaces(uid_t uid)
{
    InstanceLock::Places places;
    places.uid = uid;
    if (const passwd *pw = ::getpwuid(uid); pw && pw->pw_dir)
        places.home = pw->pw_dir;
    return places;
}

} // namespace platform
