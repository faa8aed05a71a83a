// SPDX-License-Identifier: MIT
#pragma once

#include "convert.h"

#include "cli/scan_request.h"
#include "engine/frame_set.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pymorvent {

// What scan(), watch() and _pattern_parts() were given, once Python's types are checked: the
// values, not texts of the command line.
struct ScanArguments
{
    PathArgument pattern;
    std::string folder; // bytes, not empty
    // The frames to test as a frame set's text, or of a texture's pattern, the list of tiles
    // or frames as given ("1001-1004,u2_v1").
    std::optional<std::string> frames;
    // Or the frames to test as a set already made.
    std::optional<engine::FrameSet> frameSet;
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
    std::int64_t minSize = 0;
    std::string strategy = "auto";
    std::optional<std::int64_t> hashWidth;
    std::optional<std::string> tiles; // the tiles of a texture, as a list
    std::optional<std::string> views; // "left,right"
    // watch(): the times in seconds.
    bool watch = false;
    std::optional<double> timeout;
    double settle = 0;
    double interval = 3;
    bool poll = false;
};

// The request they make, by the rules of morvent-scan's request: ValueError in the words of
// Python's arguments for what breaks one.
cli::ScanRequest requestOf(const ScanArguments &given);

// Whether the pattern holds a texture's tile token (its digits as hash_width says).
bool isTexture(const PathArgument &pattern);

} // namespace pymorvent
