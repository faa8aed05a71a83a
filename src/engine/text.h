// SPDX-License-Identifier: MIT
#pragma once

// Texts with numbered places, for the details of the verdicts: "ends at byte %1, inside the %2"
// filled in with numbers and other texts. UTF-8 throughout.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

// A text whose places, %1 to %99 (each written %N or %LN), are filled in one call at a time.
// arg(value) fills the lowest-numbered place left, wherever it stands, with the value: a text
// given as a value may itself hold a place that a later arg fills. arg(a, b, …) of texts fills
// the lowest-numbered places at once, the lowest with a, the next with b, and nothing given is
// looked at again. A text with no place left is not changed.
class Text
{
  public:
    explicit Text(std::string text) : m_text(std::move(text)) {}

    Text arg(std::string_view value) const;
    Text arg(const char *value) const { return arg(std::string_view(value)); }
    Text arg(const std::string &value) const { return arg(std::string_view(value)); }
    // Numbers are written in decimal, a '-' before a negative one.
    template <typename Number> Text arg(Number value) const
    {
        static_assert(std::is_integral_v<Number> || std::is_enum_v<Number>, "no number");
        static_assert(!std::is_same_v<Number, char> && !std::is_same_v<Number, bool>,
                      "a character or a truth value is no number");
        if constexpr (std::is_enum_v<Number>)
            return arg(+std::underlying_type_t<Number>(value));
        else if constexpr (std::is_signed_v<Number>)
            return arg(std::to_string(std::int64_t(value)));
        else
            return arg(std::to_string(std::uint64_t(value)));
    }
    Text arg(std::string_view a, std::string_view b) const
    {
        const std::string_view values[] = {a, b};
        return fill(values, 2);
    }
    Text arg(std::string_view a, std::string_view b, std::string_view c) const
    {
        const std::string_view values[] = {a, b, c};
        return fill(values, 3);
    }

    const std::string &str() const & { return m_text; }
    std::string str() && { return std::move(m_text); }
    operator std::string() const & { return m_text; }
    operator std::string() && { return std::move(m_text); }

  private:
    Text fill(const std::string_view *values, std::size_t count) const;

    std::string m_text;
};

} // namespace engine
