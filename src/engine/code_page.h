// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <iconv.h>

namespace engine {

// Converts between UTF-8 text and the bytes of one character set, through iconv. Text the
// character set cannot hold, bytes that are not valid in it, and text that is not valid UTF-8
// fail with InvalidArgument: nothing is ever replaced by '?'.
class CodePage
{
  public:
    explicit CodePage(std::string_view name);
    ~CodePage();
    CodePage(const CodePage &) = delete;
    CodePage &operator=(const CodePage &) = delete;

    bool isUtf8() const { return m_utf8; }
    // Whether every ASCII character is written as its own byte.
    bool isAsciiCompatible() const { return m_asciiCompatible; }

    // UTF-8 text to the character set's bytes, and back.
    std::string encode(std::string_view text) const;
    std::string decode(std::string_view bytes) const;

    // The length of the longest start of bytes that holds whole characters only and is at most
    // maxLength long. A character that does not fit whole is left out.
    std::ptrdiff_t wholeCharacterPrefix(std::string_view bytes, std::ptrdiff_t maxLength) const;

    // The character set of the locale; the plain C/POSIX locale counts as UTF-8, and a
    // Shift-JIS locale uses CP932.
    static const CodePage &system();
    static std::string systemName();

  private:
    std::string convert(iconv_t cd, std::string_view text, std::size_t outSize) const;

    bool m_utf8;
    bool m_asciiCompatible = false;
    iconv_t m_toBytes;
    iconv_t m_fromBytes;
};

} // namespace engine
