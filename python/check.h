// SPDX-License-Identifier: MIT
#pragma once

#include "cli/frame_judge.h"
#include "engine/frame_set.h"

#include <string>

#include <pybind11/pybind11.h>

namespace pymorvent {

namespace py = pybind11;

// What check (True, False, "quick", or "full" for --check=full), small_ratio and newer_than
// ask for: newer_than None, seconds since the
// epoch (int or float), or a str/os.PathLike naming a file (its modification time) or a date
// and time ("2026-12-20T14:00"). Raises ValueError for anything else.
cli::CheckRequest checkRequestOf(const py::object &check, double smallRatio,
                                 const py::object &newerThan);

// The present frames of a series judged (without the GIL), as Python's list of
// (frame, name, why).
py::list badFrames(const std::string &folder, const std::string &prefix, const std::string &suffix,
                   int figure, const engine::FrameSet &present, const cli::CheckRequest &check,
                   bool asBytes);

} // namespace pymorvent
