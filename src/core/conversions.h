// SPDX-License-Identifier: MIT
#pragma once

// The engine's conversions (engine/conversions.h) for Qt's texts.

#include "engine/conversions.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace core {

// engine::toInt16 and engine::toInt32 of the text.
std::int16_t toInt16(QStringView text);
std::int32_t toInt32(QStringView text);

// engine::appendNumber into a text.
void appendNumber(QString &out, std::int32_t number, qsizetype patternLength);

// engine::groupedNumber as a text: 1234567 as "1,234,567".
QString groupedNumber(qint64 number);

} // namespace core
