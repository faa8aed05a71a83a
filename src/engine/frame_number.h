// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Where a name holds its frame number, by the one rule that discovery, the folder's series
// menu, drops and the watch share:
// - the number is the last run of ASCII digits before the extension (what follows the last
//   '.') when the extension holds a letter and digits stand before it: scan_0001.mp4 is frame
//   1, file01.001.j2k frame 1, beauty.0021.exr frame 21;
// - otherwise it is the last run of digits of the name: take.0021 is 21, track.mp3 is 3;
// - a '-' right before the digits, after '.', '_' or at the start, makes it negative
//   (shot.-0010.exr is -10), as the names' rule writes negative numbers; "-0" is never written
//   for 0, so a '-' before a zero stays part of the prefix;
// - more than ten digits, or a number beyond 32 bits, is no frame number.
struct NameNumber
{
    std::int64_t prefixSize; // the prefix ends before the sign
    std::int64_t digitsAt;
    std::int64_t digits;
    std::int32_t value;
    bool padded; // written with a leading zero (or more digits than the number needs)

    std::int64_t suffixAt() const { return digitsAt + digits; }
};
// The name as bytes, or as UTF-16 text (where the places count UTF-16 units).
bool numberOfName(std::string_view name, NameNumber &out);
bool numberOfName(std::u16string_view name, NameNumber &out);
// The run of digits before that number (with the same sign rule), for names whose last number
// is the same in each and an earlier one varies: foofile_0003.0001.exr holds 3 there.
bool numberBefore(std::string_view name, const NameNumber &last, NameNumber &out);

} // namespace engine
