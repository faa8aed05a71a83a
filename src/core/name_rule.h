// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

// The zero pattern: n characters '0', built with a 16-bit counter, so n = 32767 overflows once
// the pattern is complete. n of 0 or less gives the empty pattern.
QString zeroPattern(std::int16_t n);

// prefix + the number written with the zero pattern + suffix.
QString buildName(const QString &prefix, std::int32_t number, const QString &pattern,
                  const QString &suffix);

namespace core {

// The pattern of a file name by the frame-number rule of frame_number.h: what stands before
// the number (and its sign) is the prefix, what follows it the suffix: "scan_0042.jpg" is
// "scan_", 4 digits, ".jpg". False for a name without a frame number.
bool patternOfName(const QString &name, QString &prefix, int &digits, QString &suffix);

} // namespace core
