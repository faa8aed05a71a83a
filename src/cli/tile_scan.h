// SPDX-License-Identifier: MIT
#pragma once

#include "engine/frame_set.h"
#include "engine/tile_name.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cli {

struct Console;
struct ScanRequest;

// What a texture's tiles are measured against: the tiles given, those of its other maps (and
// its own), or only its own, which leaves none missing.
enum class TilesExpected { Given, Siblings, Found };

// The answer for the tiles of a texture, of each frame where its names have one.
struct TileAnswer
{
    const engine::TileName *names = nullptr;
    TilesExpected expected = TilesExpected::Found;
    engine::FrameSet tiles;  // expected
    engine::FrameSet frames; // tested: the single frame 0 of names without one
    // The tiles there, by frame.
    std::map<std::int32_t, engine::FrameSet> present;
    // The words of the other maps whose tiles are expected (normal, roughness).
    std::vector<std::string> siblings;
    // The word of the texture's own map (diffuse).
    std::string word;
    struct Missing
    {
        std::int32_t frame;
        std::int32_t tile;
        std::string name;
    };
    // By frame, then tile.
    std::vector<Missing> missing;
    std::int64_t tested = 0;

    // The tiles missing, of every frame.
    engine::FrameSet missingTiles() const;
    // The frames with a tile missing.
    engine::FrameSet missingFrames() const;
};

// Reads the folder of the request's tiles once and measures them. Throws QueryError for a folder
// that cannot be read and for names that give nothing to measure.
TileAnswer answerTiles(const ScanRequest &request);

// The scan of a texture's pattern, written in the format asked for. Gives the exit status.
int runTileScan(const ScanRequest &request, const Console &console);

} // namespace cli
