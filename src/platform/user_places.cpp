// SPDX-License-Identifier: MIT
// The machine's own places for the instance lock, linked into the program alone.
#include "platform/instance_lock.h"

namespace platform {

InstanceLock::Places userPlaces(uid_t uid)
{
    InstanceLock::Places places;
    places.uid = uid;
    return places;
}

} // namespace platform
