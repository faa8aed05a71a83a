// SPDX-License-Identifier: MIT
// The lengths of time of --timeout, --settle and --interval.
#include "cli/watch.h"

#include <charconv>
#include <cmath>

namespace cli {

namespace {

// The length of the white space (ASCII, or a Unicode space in UTF-8) that the text starts with,
// or ends with.
std::size_t spaceAt(std::string_view t, bool atEnd)
{
    static constexpr std::string_view kSpaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                                   "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                   "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                                   "\u2029", "\u202F", "\u205F", "\u3000"};
    if (t.empty())
        return 0;
    const char c = atEnd ? t.back() : t.front();
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    for (const std::string_view s : kSpaces) {
        if (atEnd ? t.ends_with(s) : t.starts_with(s))
            return s.size();
    }
    return 0;
}

std::string_view trimmed(std::string_view t)
{
    while (const std::size_t n = spaceAt(t, false))
        t.remove_prefix(n);
    while (const std::size_t n = spaceAt(t, true))
        t.remove_suffix(n);
    return t;
}

} // namespace

std::optional<std::int64_t> parseDuration(std::string_view text)
{
    const std::string_view t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    double seconds = 0;
    std::size_t i = 0;
    int parts = 0;
    while (i < t.size()) {
        const std::size_t begin = i;
        while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.'))
            ++i;
        if (i == begin)
            return std::nullopt;
        double value = 0;
        const auto [end, err] = std::from_chars(t.data() + begin, t.data() + i, value);
        if (err != std::errc() || end != t.data() + i)
            return std::nullopt;
        double unit = 1;
        if (i == t.size()) {
            // A bare number is seconds, and only stands alone: "1h30" is no length of time.
            if (parts > 0)
                return std::nullopt;
        } else {
            switch (t[i]) {
            case 's':
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = 86400;
                break;
            default:
                return std::nullopt;
            }
            ++i;
        }
        seconds += value * unit;
        ++parts;
    }
    constexpr double kLongest = 1e12; // some 30,000 years, far inside 64 bits of milliseconds
    if (!(seconds <= kLongest))
        return std::nullopt;
    return std::int64_t(std::llround(seconds * 1000));
}

} // namespace cli
