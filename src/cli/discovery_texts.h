// SPDX-License-Identifier: MIT
#pragma once

// The texts of discovery's table: a series' frames and tiles cut to a line, its range, and a
// name as a shell would take it back.

#include "engine/frame_set.h"
#include "engine/series_finder.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// A frame list cut at a comma to fit width bytes, with how many frames it leaves out: 1-3,7,…
// (+12).
std::string shortened(const engine::FrameSet &missing, std::size_t width);

// A texture's tiles, each with its u and v: 1001 (0,0), 1002 (1,0), cut to width bytes.
std::string tilesText(const engine::FoundSeries &s, std::size_t width);

// The range a series is checked over: first-last, "-" when empty.
std::string spanOf(const engine::FrameSet &range);

// A name as a shell would take it back, as ls writes it on a terminal: unchanged unless it
// holds a control character (a newline, a tab), which would break the line of its record;
// then $'…' with the character escaped.
std::string quotedName(std::string_view name);

// The folder's path and the name, as a user would type them: what lies below the current
// folder without "./"; the name alone when withFolder is false or the folder is ".".
std::string joined(std::string_view folder, std::string_view name, bool withFolder);

// The columns a text takes on a terminal, for bytes that may be no text.
int columnsOf(std::string_view bytes);

// The text followed by blanks up to width columns.
std::string padded(std::string_view text, int width);

// The number with its thousands separated by commas: 1,234,567.
std::string grouped(std::int64_t number);

} // namespace cli
