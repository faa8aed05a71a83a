// SPDX-License-Identifier: MIT
#pragma once

#include "engine/frame_set.h"

#include <string>

namespace pymorvent {

// The runs as a frame set is written (1-99x2,200), which the parser reads back as this set:
// short for a set of two billion frames, where the frame list would not be.
std::string runsText(const engine::FrameSet &set);

// One compact text for equal sets, however they were made (str() of a FrameSet): the command
// line's frame list, three or more consecutive frames as a range (5-9), two as 7,8; the other
// frames, between two such ranges, from the lowest as steps where three or more go by one step
// (1-9x2), else one by one: 1-9x2,20-30,33,35. Not the peers' frange, which follows the order
// a set was written in and groups greedily from its first frame (1,3,5-7 is 1-5x2,6-7 there):
// that is engine::FrameSet::peerRangeText.
std::string canonicalCompactText(const engine::FrameSet &set);

} // namespace pymorvent
