// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <QByteArray>

namespace pymorvent {

// The runs as a frame set is written (1-99x2,200), which the parser reads back as this set:
// short for a set of two billion frames, where the frame list would not be.
QByteArray runsText(const core::FrameSet &set);

// One compact text for equal sets, however they were made: three or more consecutive frames as
// a range (5-9); the other frames, between two such ranges, from the lowest as steps where
// three or more go by one step (1-9x2), else one by one: 1-9x2,20-30,33,35.
QByteArray compactFrames(const core::FrameSet &set);

} // namespace pymorvent
