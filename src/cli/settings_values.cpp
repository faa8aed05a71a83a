// SPDX-License-Identifier: MIT
#include "cli/settings_values.h"

#include "engine/blanks.h"
#include "engine/code_page.h"
#include "engine/failure.h"
#include "engine/folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

bool isBlank(char c)
{
    // The cast to unsigned char comes first: where char is signed, a byte such as 0xE9 would
    // otherwise widen to 0xFFFFFFE9 instead of 0xE9.
    return engine::isBlank(char32_t((unsigned char)c));
}

std::string_view trimmed(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Folds only A to Z, whatever the locale; bytes outside ASCII must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The whole file, never waiting for a FIFO or a device in its place; nothing when it is not a
// regular file that can be read.
std::optional<std::string> wholeFile(const std::string &file)
{
    const engine::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The type is taken from the open descriptor, not the path, so the file tested is the one read
    // even if the path is replaced meanwhile.
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string content;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(chunk, std::size_t(n));
    }
}

// The value of the key in the first matching section, and whether it stood in quotes.
std::optional<std::pair<std::string_view, bool>>
lookUp(std::string_view content, std::string_view section, std::string_view key)
{
    // A UTF-8 byte order mark is skipped, or a header on the first line would not begin with "[".
    std::size_t pos = content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    bool inSection = false;
    while (pos < content.size()) {
        std::size_t end = pos;
        while (end < content.size() && content[end] != '\r' && content[end] != '\n')
            ++end;
        const std::string_view text = content.substr(pos, end - pos);
        if (end < content.size() && content[end] == '\r' && end + 1 < content.size() &&
            content[end + 1] == '\n')
            ++end;
        pos = end + 1;
        const std::string_view t = trimmed(text);
        if (t.starts_with('[')) {
            const std::size_t close = t.find(']');
            if (close != std::string_view::npos && close > 0) {
                // The next header ends the search, so a second section of the same name is not
                // read. A "[" line without "]" is no header and is treated as an ordinary line.
                if (inSection)
                    break;
                inSection = equalsIgnoringCase(trimmed(t.substr(1, close - 1)), section);
                continue;
            }
        }
        if (!inSection)
            continue;
        // The first "=" splits the line, so "key=a=b" gives "a=b"; the first line with the key
        // wins.
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || !equalsIgnoringCase(trimmed(text.substr(0, eq)), key))
            continue;
        std::string_view v = trimmed(text.substr(eq + 1));
        // Two characters at least, so that a lone quote is not taken as both the opening and the
        // closing one.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            return std::pair{v.substr(1, v.size() - 2), true};
        return std::pair{v, false};
    }
    return std::nullopt;
}

} // namespace

// An unreadable file, a missing key and an empty value all give an empty string; nullopt means
// that the value's bytes do not decode.
std::optional<std::string> settingValue(const std::string &file, std::string_view section,
                                        std::string_view key)
{
    const std::optional<std::string> content = wholeFile(file);
    if (!content)
        return std::string();
    const auto found = lookUp(*content, section, key);
    if (!found)
        return std::string();
    std::string value(found->first);
    try {
        // Decoding serves only as a check: its result is dropped and the bytes are returned as
        // they stand in the file.
        engine::CodePage::system().decode(value);
    } catch (const engine::Failure &f) {
        if (f.number() != engine::InvalidArgument)
            throw;
        return std::nullopt;
    }
    // The value ends at its first NUL. The cut can expose spaces, as when "ab", a space, a NUL and
    // "x" leave "ab" and the space; they are trimmed below unless the value was quoted.
    if (const std::size_t nul = value.find('\0'); nul != std::string::npos)
        value.resize(nul);
    if (found->second)
        return value;
    std::size_t b = 0, e = value.size();
    while (b < e && value[b] == ' ')
        ++b;
    while (e > b && value[e - 1] == ' ')
        --e;
    return value.substr(b, e - b);
}

} // namespace cli
