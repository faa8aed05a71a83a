// SPDX-License-Identifier: MIT
// Apart from instance_lock.cpp, so that what links only the lock's rules needs no userPlaces().
#include "platform/instance_lock.h"

#include <unistd.h>

namespace platform {

InstanceLock::Places InstanceLock::systemPlaces()
{
    return userPlaces(::getuid());
}

} // namespace platform
