// SPDX-License-Identifier: MIT
#pragma once

namespace engine {

// The blanks allowed around numbers and around the names and values of a profile file.
constexpr bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

} // namespace engine
