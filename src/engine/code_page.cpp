// SPDX-License-Identifier: MIT
#include "engine/code_page.h"

#include "engine/failure.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <langinfo.h>
#include <vector>

namespace engine {
namespace {

// iconv_open reports failure as (iconv_t)-1.
bool isOpen(iconv_t cd)
{
    return cd != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
}

// Only a to z change, by arithmetic, so the result does not depend on the locale and other bytes
// pass through as they are.
std::string upperCase(std::string_view name)
{
    std::string upper(name);
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return upper;
}

bool isUtf8Name(std::string_view name)
{
    const std::string upper = upperCase(name);
    return upper == "UTF-8" || upper == "UTF8";
}

// Null input and output put the descriptor back in its initial shift state, dropping what an
// earlier conversion, perhaps one that failed midway, left in it.
void resetState(iconv_t cd)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

CodePage::CodePage(std::string_view name)
    : m_utf8(isUtf8Name(name)), m_toBytes(iconv_open(std::string(name).c_str(), "UTF-8")),
      m_fromBytes(iconv_open("UTF-8", std::string(name).c_str()))
{
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += char(c);
    // encode needs m_toBytes, already set by the initialiser list. A name iconv does not know
    // makes it throw here, yet the object is still built: the failure shows at the first
    // conversion of non-empty text.
    try {
        m_asciiCompatible = encode(ascii) == ascii;
    } catch (const Failure &) {
        m_asciiCompatible = false;
    }
}

CodePage::~CodePage()
{
    if (isOpen(m_toBytes))
        iconv_close(m_toBytes);
    if (isOpen(m_fromBytes))
        iconv_close(m_fromBytes);
}

std::string CodePage::convert(iconv_t cd, std::string_view text, std::size_t outSize) const
{
    // Tested before the descriptor, so empty text converts even when the character set is unknown.
    if (text.empty())
        return std::string();
    if (!isOpen(cd))
        raiseFailure(InvalidArgument);
    resetState(cd);
    std::string out(outSize, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    // The second call, without input, writes the bytes that return a stateful character set to its
    // initial state; without it the output could end in a shifted state. outSize must cover both,
    // because a full buffer fails like invalid text.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1) ||
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        raiseFailure(InvalidArgument);
    // outPtr now stands just past the last byte written, so this cuts off the unused zero fill.
    out.resize(size_t(outPtr - out.data()));
    return out;
}

std::string CodePage::encode(std::string_view text) const
{
    // No character set here needs more than four bytes for one byte of UTF-8.
    return convert(m_toBytes, text, text.size() * 4 + 8);
}

std::string CodePage::decode(std::string_view bytes) const
{
    // One byte of a character set here is at most three bytes of UTF-8.
    return convert(m_fromBytes, bytes, bytes.size() * 4 + 8);
}

std::ptrdiff_t CodePage::wholeCharacterPrefix(std::string_view bytes,
                                              std::ptrdiff_t maxLength) const
{
    std::ptrdiff_t n = std::min(std::ptrdiff_t(bytes.size()), maxLength);
    // When everything fits, no character is cut, so the bytes are returned unexamined.
    if (n == std::ptrdiff_t(bytes.size()) || !isOpen(m_fromBytes))
        return n;
    std::vector<char> scratch(size_t(n) * 4 + 8);
    // Each pass decodes the first n bytes only to see where iconv stops. With three characters of
    // three bytes each and maxLength 7, the first pass stops with EINVAL at byte 6, the second
    // accepts 6. With maxLength 2 it stops at byte 0, and the result is 0.
    while (n > 0) {
        resetState(m_fromBytes);
        char *in = const_cast<char *>(bytes.data());
        size_t inLeft = size_t(n);
        char *outPtr = scratch.data();
        size_t outLeft = scratch.size();
        if (iconv(m_fromBytes, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            return n;
        if (errno != EINVAL)
            return n; // invalid bytes: the decode of the value reports them
        // The last character is cut: leave it out and try again.
        n = in - bytes.data();
    }
    return 0;
}

std::string CodePage::systemName()
{
    // Takes the character type locale from the environment for the whole process; until then
    // nl_langinfo would describe the "C" locale a program starts in.
    std::setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    std::string name = codeset ? codeset : "";
    const std::string upper = upperCase(name);
    if (upper.empty() || upper == "ANSI_X3.4-1968" || upper == "ASCII")
        return "UTF-8";
    if (upper == "SHIFT_JIS" || upper == "SJIS" || upper == "SHIFT-JIS")
        return "CP932";
    return name;
}

const CodePage &CodePage::system()
{
    // Built at the first call and kept until the program ends, so a later change of locale is not
    // noticed.
    static const CodePage page(systemName());
    return page;
}

} // namespace engine
