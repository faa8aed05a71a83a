// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Writes the names of a series as the file system is asked for them: the folder as it is
// joined to the name, the prefix, the number and the suffix, in the code page's bytes. The
// number is written as the names' rule writes it: at least figure digits with leading zeros,
// never cut, "-" before the zeros of a negative number, the plain number for a figure of 0 or
// less. The path is laid out once; a number only rewrites its digits in place, unless its width
// changes.
class NameBuilder
{
  public:
    void setParts(std::string_view folder, std::string_view prefix, std::string_view suffix,
                  int figure);

    // Writes the path of number n, NUL-terminated; valid until the next call.
    const char *build(std::int32_t n)
    {
        const int width = widthOf(n);
        if (width != m_width)
            layOut(width);
        char *d = m_path.data() + m_digitsAt;
        std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
        for (int i = width - 1; i >= (n < 0 ? 1 : 0); --i, v /= 10)
            d[i] = char('0' + v % 10);
        if (n < 0)
            d[0] = '-';
        return m_path.c_str();
    }

    std::string_view path() const { return m_path; }
    // The name without the folder: prefix, number, suffix.
    std::string_view name() const { return path().substr(m_folderSize); }
    // The entry's own name: what follows the path's last "/".
    std::string_view entryName() const { return path().substr(m_entryAt); }
    // The folder the entry is looked for in: the path up to and with its last "/".
    std::string_view entryFolder() const { return path().substr(0, m_entryAt); }
    std::string_view folder() const { return m_folder; }
    std::string_view prefix() const { return m_prefix; }
    std::string_view suffix() const { return m_suffix; }
    int figure() const { return m_figure; }
    // Whether the entry's own name holds '*' or '?' (the digits never do).
    bool entryHasWildcards() const { return m_entryWildcards; }
    // Whether any part holds a NUL byte, which no path can.
    bool hasNul() const { return m_nul; }

    // The number as the rule writes it, as bytes or as UTF-16 units. Out is any string with
    // += of its character type.
    template <typename Out> static void appendNumber(Out &out, std::int32_t n, int figure)
    {
        using Unit = typename Out::value_type;
        Unit digits[16];
        int count = 0;
        std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
        do {
            digits[count++] = Unit(u'0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (n < 0)
            out += Unit(u'-');
        for (int z = count; z < figure; ++z)
            out += Unit(u'0');
        while (count > 0)
            out += digits[--count];
    }

  private:
    int widthOf(std::int32_t n) const
    {
        std::uint32_t v = n < 0 ? 0u - std::uint32_t(n) : std::uint32_t(n);
        int digits = 1;
        while (v >= 10) {
            v /= 10;
            ++digits;
        }
        return (digits > m_figure ? digits : m_figure) + (n < 0 ? 1 : 0);
    }
    void layOut(int width);

    std::string m_folder;
    std::string m_prefix;
    std::string m_suffix;
    int m_figure = 0;
    std::string m_path;
    int m_width = -1;
    std::size_t m_folderSize = 0;
    std::size_t m_digitsAt = 0;
    std::size_t m_entryAt = 0;
    bool m_entryWildcards = false;
    bool m_nul = false;
};

} // namespace engine
