// SPDX-License-Identifier: MIT
#pragma once

// A number written as the names of a series write it.

#include <cstdint>
#include <string>

namespace engine {

// Appends n as the names' rule writes it: at least figure digits with leading zeros, never
// cut, "-" before the zeros of a negative number, the plain number for a figure of 0 or less.
inline void appendNumber(std::string &out, std::int32_t n, int figure)
{
    char digits[16];
    int count = 0;
    std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
    do {
        digits[count++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (n < 0)
        out += '-';
    if (figure > count)
        out.append(std::size_t(figure - count), '0');
    while (count > 0)
        out += digits[--count];
}

} // namespace engine
