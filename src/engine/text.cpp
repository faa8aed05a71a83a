// SPDX-License-Identifier: MIT
#include "engine/text.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace engine {
namespace {

// Fills the numbered places of a text, either the lowest place with one value or several places
// with several values. Both fills look at each '%', let a helper read the place there, and copy
// the text between places into a new string, leaving the original as it was. The single fill
// rescans on every call, so a value can bring in places for a later call. The fill of several
// finds its places before it writes, so the values are not scanned.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The place that begins at text[at], a '%': its number and where it ends; -1 when none does.
// Places of one or two figures, the one-by-one fill's.
int placeAt(std::string_view text, std::size_t at, std::size_t &end)
{
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == 'L')
        ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return -1;
    // At most two figures are taken: %123 is place 12 followed by a plain 3.
    int number = text[i++] - '0';
    if (i < text.size() && isDigit(text[i]))
        number = 10 * number + (text[i++] - '0');
    end = i;
    return number;
}

// The same for the fill of several texts at once: up to three figures.
int multiPlaceAt(std::string_view text, std::size_t at, std::size_t &end)
{
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == 'L')
        ++i;
    if (i >= text.size() || !isDigit(text[i]))
        return -1;
    int number = 0;
    while (i < text.size() && isDigit(text[i])) {
        number = 10 * number + (text[i++] - '0');
        // Stopping here also keeps the number from overflowing on a long run of figures. %1000 is
        // no place at all, while %0001 is place 1.
        if (number > 999)
            return -1;
    }
    end = i;
    return number;
}

} // namespace

Text Text::arg(std::string_view value) const
{
    const std::string_view text = m_text;
    int lowest = INT_MAX;
    for (std::size_t at = text.find('%'); at != std::string_view::npos;
         at = text.find('%', at + 1)) {
        std::size_t end = 0;
        const int number = placeAt(text, at, end);
        if (number >= 0)
            lowest = std::min(lowest, number);
    }
    // Without a place the value is dropped and the text comes back as it was.
    if (lowest == INT_MAX)
        return *this;
    std::string out;
    out.reserve(text.size() + value.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find('%'); at != std::string_view::npos;) {
        std::size_t end = 0;
        if (placeAt(text, at, end) == lowest) {
            out.append(text.substr(copied, at - copied));
            out.append(value);
            copied = end;
            at = text.find('%', end);
        } else {
            // A step of one character only, so that in %%1 the second '%' is still found.
            at = text.find('%', at + 1);
        }
    }
    out.append(text.substr(copied));
    return Text(std::move(out));
}

Text Text::fill(const std::string_view *values, std::size_t count) const
{
    const std::string_view text = m_text;
    struct Place
    {
        std::size_t at;
        std::size_t end;
        int number;
    };
    std::vector<Place> places;
    for (std::size_t at = text.find('%'); at != std::string_view::npos;) {
        std::size_t end = 0;
        const int number = multiPlaceAt(text, at, end);
        if (number >= 0) {
            places.push_back({at, end, number});
            at = text.find('%', end);
        } else {
            at = text.find('%', at + 1);
        }
    }
    // The lowest numbers, in order, take the values in order.
    std::vector<int> numbers;
    numbers.reserve(places.size());
    for (const Place &p : places)
        numbers.push_back(p.number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Places numbered above those kept stay as written, for a later call. With two values, "%3 %1
    // %7 %3" keeps 1 and 3: %1 takes the first value, both %3 the second, and %7 remains.
    if (numbers.size() > count)
        numbers.resize(count);
    std::string out;
    std::size_t copied = 0;
    for (const Place &p : places) {
        const auto found = std::lower_bound(numbers.begin(), numbers.end(), p.number);
        if (found == numbers.end() || *found != p.number)
            continue;
        out.append(text.substr(copied, p.at - copied));
        out.append(values[found - numbers.begin()]);
        copied = p.end;
    }
    out.append(text.substr(copied));
    return Text(std::move(out));
}

} // namespace engine
