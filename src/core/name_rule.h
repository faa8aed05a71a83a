// SPDX-License-Identifier: MIT
#pragma once

// The engine's name rule (engine/name_rule.h) for Qt's texts.

#include <QString>
#include <cstdint>

// engine::zeroPattern as a text.
QString zeroPattern(std::int16_t n);

// prefix + the number written with the zero pattern + suffix.
QString buildName(const QString &prefix, std::int32_t number, const QString &pattern,
                  const QString &suffix);

namespace core {

// engine::patternOfName of a text: "scan_0042.jpg" is "scan_", 4 digits, ".jpg". False for a
// name without a frame number.
bool patternOfName(const QString &name, QString &prefix, int &digits, QString &suffix);

} // namespace core
