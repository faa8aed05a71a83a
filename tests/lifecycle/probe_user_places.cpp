// SPDX-License-Identifier: MIT
// The lock's places of the programs that tests start: folders under MORVENT_PROBE_LOCK_FOLDER,
// a folder of the test's own, and abstract socket names made from its path. Without it the
// program stops rather than fall back on the machine's places, where it would take, or be
// refused by, the lock of a Morvent the user is running.
#include "platform/instance_lock.h"

#include <QCryptographicHash>
#include <cstdio>
#include <cstdlib>

namespace platform {

InstanceLock::Places userPlaces(uid_t uid)
{
    const QByteArray folder = qgetenv("MORVENT_PROBE_LOCK_FOLDER");
    if (!folder.startsWith('/')) {
        std::fputs("morvent: MORVENT_PROBE_LOCK_FOLDER must name the test's lock folder\n", stderr);
        std::abort();
    }
    InstanceLock::Places places;
    places.uid = uid;
    places.runUser = folder + "/run-user";
    places.tmp = folder + "/tmp";
    places.socketName =
        "morvent-test-" +
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
    return places;
}

} // namespace platform
