// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <QByteArray>

namespace pymorvent {

// The runs as a frame set is written (1-99x2,200), which the parser reads back as this set:
// short for a set of two billion frames, where the frame list would not be.
QByteArray runsText(const core::FrameSet &set);

} // namespace pymorvent
