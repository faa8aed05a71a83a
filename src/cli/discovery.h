// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"
#include "engine/series_finder.h"

#include <vector>

namespace cli {

struct Console;
struct ScanRequest;

// morvent-scan without a pattern: every numbered series of each folder (and, with
// --recursive, of every sub-folder), with its gaps.
int runDiscovery(const ScanRequest &request, const Console &console);

// The tiles each series of a folder is expected to have: of the tiles of a texture whose other
// maps are in the folder (tex_diffuse_u1_v1.exr beside tex_normal_u2_v1.exr), the tiles of
// every map; else none (the series' own frames are its range).
std::vector<core::FrameSet> tilesOfTheMaps(const std::vector<engine::FoundSeries> &series);

} // namespace cli
