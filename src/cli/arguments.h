// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/tile_name.h"

namespace cli {

// FRONT, FIGURE and REAR of a --pattern, as compositing tools write it: the last padding token
// ("####", "@@@@", "%04d", "%d", "$F4", "$F") stands for the digits. Each "#" is hashWidth
// digits: 1 here, 4 as fileseq and Katana read it. The pattern is the argument's bytes; it is
// read as its text in the system's character set, so that a byte of a character is never taken
// for a token. FRONT and REAR are bytes again. Throws UsageError.
struct PatternParts
{
    std::string front;
    int figure = 1;
    std::string rear;
    // The digits were one "#" read as one digit.
    bool loneHash = false;
};
PatternParts patternParts(std::string_view given, int hashWidth = 1);

// The names of a --pattern that holds a texture's tile: <UDIM>, %(UDIM)d or $UDIM (its UDIM
// number), <UVTILE> or %(UVTILE)d (u1_v1, as Mari and Houdini write it), <U> and <V> or %(U)d
// and %(V)d (u and v from 1, as Mudbox writes _u1_v1) or <u> and <v> (from 0, as ZBrush
// writes _u0_v0); a padding token,
// when there is one, stands for a frame. Nothing when the pattern holds no tile token. The
// pattern given is bytes, read as patternParts reads them. Throws UsageError.
std::optional<engine::TileName> tileNameOf(std::string_view given, int hashWidth = 1);

} // namespace cli
