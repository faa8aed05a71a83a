// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The zero pattern: n characters '0', built with a 16-bit counter, so n = 32767 overflows once
// the pattern is complete. n of 0 or less gives the empty pattern.
std::string zeroPattern(std::int16_t n);

// prefix + the number written with the zero pattern + suffix.
std::string buildName(std::string_view prefix, std::int32_t number, std::string_view pattern,
                      std::string_view suffix);

// The pattern of a file name by the frame-number rule of frame_number.h: what stands before
// the number (and its sign) is the prefix, what follows it the suffix: "scan_0042.jpg" is
// "scan_", 4 digits, ".jpg". False for a name without a frame number.
bool patternOfName(std::string_view name, std::string &prefix, int &digits, std::string &suffix);

} // namespace engine
