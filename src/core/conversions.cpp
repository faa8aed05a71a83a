// SPDX-License-Identifier: MIT
#include "core/conversions.h"

#include "core/name_builder.h"

#include "core/blanks.h"
#include "core/failure.h"

#include <limits>

namespace core {
namespace {

// Parses into a 64-bit value, saturating long digit runs so any width can test its range.
std::int64_t parseInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i].unicode()))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype firstDigit = i;
    std::int64_t value = 0;
    constexpr std::int64_t saturation = std::int64_t(1) << 40;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        if (value < saturation)
            value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i == firstDigit)
        raiseFailure(TypeMismatch);
    while (i < n && isBlank(text[i].unicode()))
        ++i;
    if (i != n)
        raiseFailure(TypeMismatch);
    return negative ? -value : value;
}

template <typename Int> Int toInt(QStringView text)
{
    const std::int64_t value = parseInteger(text);
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        raiseFailure(Overflow);
    return static_cast<Int>(value);
}

} // namespace

std::int16_t toInt16(QStringView text)
{
    return toInt<std::int16_t>(text);
}

std::int32_t toInt32(QStringView text)
{
    return toInt<std::int32_t>(text);
}

void appendNumber(QString &out, std::int32_t number, qsizetype patternLength)
{
    NameBuilder::appendNumber(out, number, int(patternLength));
}

QString groupedNumber(qint64 number)
{
    // The magnitude unsigned: the smallest qint64 has no positive counterpart.
    const quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    QString digits = QString::number(magnitude);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return number < 0 ? u'-' + digits : digits;
}

} // namespace core
