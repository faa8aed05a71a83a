// SPDX-License-Identifier: MIT
#pragma once

#include "core/failure.h"

// The number of the failure that f raises, or 0 when it raises none.
template <typename F> int failureOf(F &&f)
{
    try {
        f();
    } catch (const core::Failure &e) {
        return e.number();
    }
    return 0;
}
