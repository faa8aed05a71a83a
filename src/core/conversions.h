// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace core {

// Text to integer: optional blanks (space, tab) around, one optional sign, ASCII digits.
// Anything else fails with a type mismatch, a value outside the width with an overflow.
std::int16_t toInt16(QStringView text);
std::int32_t toInt32(QStringView text);

// Appends the number written with a pattern of '0' characters: at least patternLength digits,
// never cut, '-' before the zeros of a negative number; an empty pattern gives the plain number.
void appendNumber(QString &out, std::int32_t number, qsizetype patternLength);

// The number with its thousands separated by commas: 1234567 as "1,234,567".
QString groupedNumber(qint64 number);

} // namespace core
