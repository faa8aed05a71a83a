// The probe's lock folders: under MORVENT_PROBE_LOCK_FOLDER, a folder of the test's own. Without
// it the probe stops rather than fall back on the machine's folders, where it would take, or be
// refused by, the lock of a Morvent the user is running.
#include "platform/instance_lock.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

InstanceLock::Places userPlaces(uid_t uid)
{
    const QByteArray folder = qgetenv("MORVENT_PROBE_LOCK_FOLDER");
    if (!folder.startsWith('/')) {
        std::fputs("morvent_probe: MORVENT_PROBE_LOCK_FOLDER must name the test's lock folder\n",
                   stderr);
        std::abort();
    }
    InstanceLock::Places places;
    places.uid = uid;
    places.runUser = folder + "/run-user";
    places.tmp = folder + "/tmp";
    places.home = folder + "/home";
    return places;
}

} // namespace platform
