// SPDX-License-Identifier: MIT
#pragma once

#include "engine/failure.h"

// The number of the failure that f raises, or 0 when it raises none.
template <typename F> int failureOf(F &&f)
{
    try {
        f();
    } catch (const engine::Failure &e) {
        return e.number();
    }
    return 0;
}
