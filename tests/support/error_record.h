// SPDX-License-Identifier: MIT
#pragma once

#include "engine/failure.h"
#include "lifecycle/mdl_morvent.h"

// The error record of one of the runtime's own failures, with its standard description.
inline QString record(std::int32_t number, QStringView tag)
{
    return mdlMorvent::errorRecord(number, QString::fromStdString(engine::describeFailure(number)),
                                   tag);
}
