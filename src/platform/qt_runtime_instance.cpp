// SPDX-License-Identifier: MIT
#include "platform/qt_runtime.h"

namespace platform {

Runtime &rt()
{
    static QtRuntime runtime;
    return runtime;
}

} // namespace platform
