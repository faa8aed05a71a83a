// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What the number fields of the window take, as the Execute command checks them.
namespace fieldLimits {
constexpr std::int32_t kNumberLow = 0;
constexpr std::int32_t kNumberHigh = 99999999;
constexpr std::int32_t kFigureLow = 1;
constexpr std::int32_t kFigureHigh = 8;
} // namespace fieldLimits
