// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace pymorvent {

// What the module does with frame sets, on their runs: a set of two billion frames stays a few
// runs through every one of these.
core::FrameSet fromRuns(const std::vector<core::FrameSet::Run> &runs);
// Any order, each number as often as it comes.
core::FrameSet fromNumbers(std::vector<std::int32_t> numbers);
bool contains(const core::FrameSet &set, std::int32_t n);
core::FrameSet unite(const core::FrameSet &a, const core::FrameSet &b);
core::FrameSet difference(const core::FrameSet &a, const core::FrameSet &b);
core::FrameSet intersect(const core::FrameSet &a, const core::FrameSet &b);
bool sameFrames(const core::FrameSet &a, const core::FrameSet &b);
// The frame list the command line prints: 5,100-104,777.
QByteArray text(const core::FrameSet &set);
// The runs as a frame set is written (1-99x2,200), which the parser reads back as this set.
QByteArray runsText(const core::FrameSet &set);

} // namespace pymorvent
