// SPDX-License-Identifier: MIT
#include "core/name_rule.h"

#include "core/conversions.h"
#include "engine/frame_number.h"
#include "engine/name_rule.h"

#include <algorithm>
#include <string>

// Puts the engine's name rule into QString terms: zero patterns and parsing come from the engine,
// and their results are converted here.
QString zeroPattern(std::int16_t n)
{
    const std::string pattern = engine::zeroPattern(n);
    return QString::fromLatin1(pattern.data(), qsizetype(pattern.size()));
}

QString buildName(const QString &prefix, std::int32_t number, const QString &pattern,
                  const QString &suffix)
{
    QString name;
    // Room for the longest number, the 11 characters of "-2147483648", or for a longer pattern
    // with a minus sign.
    name.reserve(prefix.size() + std::max<qsizetype>(pattern.size(), 11) + 1 + suffix.size());
    name += prefix;
    // Only the pattern's length counts: "0000" passes 4, whatever its characters are.
    core::appendNumber(name, number, pattern.size());
    name += suffix;
    return name;
}

namespace core {

bool patternOfName(const QString &name, QString &prefix, int &digits, QString &suffix)
{
    // The places count UTF-16 units, as the text does.
    engine::NameNumber n;
    // The view borrows name's text. On failure the three outputs keep their old values.
    if (!engine::numberOfName(std::u16string_view(reinterpret_cast<const char16_t *>(name.utf16()),
                                                  size_t(name.size())),
                              n))
        return false;
    prefix = name.left(n.prefixSize);
    digits = int(n.digits);
    suffix = name.mid(n.suffixAt());
    return true;
}

} // namespace core
