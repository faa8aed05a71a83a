// SPDX-License-Identifier: MIT
#include "engine/conversions.h"

#include "engine/name_builder.h"

#include "engine/blanks.h"
#include "engine/failure.h"

#include <limits>

namespace engine {
namespace {

// Parses into a 64-bit value, saturating long digit runs so any width can test its range.
std::int64_t parseInteger(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isBlank(char32_t(static_cast<unsigned char>(text[i]))))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    std::int64_t value = 0;
    constexpr std::int64_t saturation = std::int64_t(1) << 40;
    // Past the saturation point digits are still consumed but no longer added. The value stays
    // below about 1.1e13, so it cannot wrap around int64, and a very long number ends as an
    // overflow, not as a type mismatch.
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        if (value < saturation)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    // Reached by empty text, a lone sign, and a blank between sign and digits, as in "- 5".
    if (i == firstDigit)
        raiseFailure(TypeMismatch);
    while (i < n && isBlank(char32_t(static_cast<unsigned char>(text[i]))))
        ++i;
    if (i != n)
        raiseFailure(TypeMismatch);
    return negative ? -value : value;
}

// Int may be at most 32 bits wide: the saturated value must lie outside its range to be refused.
// "40000" fits an int32 but overflows an int16.
template <typename Int> Int toInt(std::string_view text)
{
    const std::int64_t value = parseInteger(text);
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        raiseFailure(Overflow);
    return static_cast<Int>(value);
}

} // namespace

std::int16_t toInt16(std::string_view text)
{
    return toInt<std::int16_t>(text);
}

std::int32_t toInt32(std::string_view text)
{
    return toInt<std::int32_t>(text);
}

void appendNumber(std::string &out, std::int32_t number, std::ptrdiff_t patternLength)
{
    NameBuilder::appendNumber(out, number, int(patternLength));
}

std::string groupedNumber(std::int64_t number)
{
    // The magnitude unsigned: the smallest int64 has no positive counterpart.
    const std::uint64_t magnitude = number < 0 ? 0 - std::uint64_t(number) : std::uint64_t(number);
    std::string digits = std::to_string(magnitude);
    // Works from the right, so an insertion does not shift the places still to come: 1234567 has 7
    // digits, a comma goes in at 4, then at 1, and -2 ends the loop. Stopping at 0 keeps "123"
    // free of a leading comma.
    for (std::ptrdiff_t i = std::ptrdiff_t(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(size_t(i), 1, ',');
    // The sign joins last so that it is not counted as a digit: -123 must not become "-,123".
    return number < 0 ? '-' + digits : digits;
}

} // namespace engine
