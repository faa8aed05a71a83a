// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Text to integer: optional blanks (space, tab) around, one optional sign, ASCII digits.
// Anything else fails with a type mismatch, a value outside the width with an overflow.
std::int16_t toInt16(std::string_view text);
std::int32_t toInt32(std::string_view text);

// Appends the number written with a pattern of '0' characters: at least patternLength digits,
// never cut, '-' before the zeros of a negative number; an empty pattern gives the plain number.
void appendNumber(std::string &out, std::int32_t number, std::ptrdiff_t patternLength);

// The number with its thousands separated by commas: 1234567 as "1,234,567".
std::string groupedNumber(std::int64_t number);

} // namespace engine
