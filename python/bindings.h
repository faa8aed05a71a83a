// SPDX-License-Identifier: MIT
#pragma once

#include "engine/frame_set.h"

#include <pybind11/pybind11.h>

namespace pymorvent {

namespace py = pybind11;

// A frame set from what Python gives: a FrameSet, a frame set's text ("1-100x2,200"), or any
// iterable of ints. Fails with ValueError for a text that is no frame set, or a frame beyond 32
// bits, and TypeError for anything else.
engine::FrameSet toFrameSet(const py::handle &value);

void addFrameSet(py::module_ &m);
void addScan(py::module_ &m);
void addDiscovery(py::module_ &m);
void addWatch(py::module_ &m);

} // namespace pymorvent
