// SPDX-License-Identifier: MIT
#pragma once

#include "cli/frame_judge.h"
#include "core/frame_set.h"

#include <QByteArray>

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
py::list badFrames(const QByteArray &folder, const QByteArray &prefix, const QByteArray &suffix,
                   int figure, const core::FrameSet &present, const cli::CheckRequest &check,
                   bool asBytes);

} // namespace pymorvent
