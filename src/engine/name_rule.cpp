// SPDX-License-Identifier: MIT
#include "engine/name_rule.h"

#include "engine/conversions.h"
#include "engine/failure.h"
#include "engine/frame_number.h"

#include <algorithm>

namespace engine {

// Builds file names from a prefix, a number and a zero pattern, and splits a name back into such
// parts. buildName uses the pattern's length, not its characters.
std::string zeroPattern(std::int16_t n)
{
    std::string pattern;
    if (n > 0)
        pattern.reserve(size_t(n));
    for (int counter = 1; counter <= n; ++counter) {
        pattern += '0';
        if (counter == 32767)
            raiseFailure(Overflow);
    }
    return pattern;
}

std::string buildName(std::string_view prefix, std::int32_t number, std::string_view pattern,
                      std::string_view suffix)
{
    std::string name;
    // 11 is the length of "-2147483648", the longest number; the 1 more is for a "-" before the
    // zeros of a longer pattern.
    name.reserve(prefix.size() + std::max<size_t>(pattern.size(), 11) + 1 + suffix.size());
    name += prefix;
    appendNumber(name, number, std::ptrdiff_t(pattern.size()));
    name += suffix;
    return name;
}

// The three results are written only when a number is found; on false they keep what they held.
bool patternOfName(std::string_view name, std::string &prefix, int &digits, std::string &suffix)
{
    NameNumber n;
    if (!numberOfName(name, n))
        return false;
    prefix = std::string(name.substr(0, size_t(n.prefixSize)));
    digits = int(n.digits);
    suffix = std::string(name.substr(size_t(n.suffixAt())));
    return true;
}

} // namespace engine
