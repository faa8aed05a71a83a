// SPDX-License-Identifier: MIT
#include "engine/file_presence.h"

#include "engine/code_page.h"
#include "engine/failure.h"
#include "engine/folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>

namespace engine {
namespace {

// The length of the character at i: a lead byte and its continuation bytes in UTF-8.
std::size_t characterLength(std::string_view s, std::size_t i)
{
    // Starts past the byte at i, so the length is at least 1 even on a stray byte and the matcher
    // keeps moving forward.
    std::size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
        ++j;
    return j - i;
}

// '*' any run of characters, '?' exactly one character, everything else literal.
bool matchWildcards(std::string_view pattern, std::string_view name)
{
    // Walks both texts once and falls back to the latest '*' on a mismatch; earlier stars need no
    // retry. For "a*01" and "a001" the star first takes nothing, '1' then fails against the second
    // '0', the star takes one character, and "01" matches the rest.
    std::size_t p = 0, n = 0;
    std::size_t starN = 0;
    std::ptrdiff_t starP = -1;
    while (n < name.size()) {
        // -1 stands for a used-up pattern: it equals no byte, so the rest of the name must be
        // taken by an earlier '*' or the match fails.
        const int c = p < pattern.size() ? static_cast<unsigned char>(pattern[p]) : -1;
        if (c == '*') {
            starP = std::ptrdiff_t(++p);
            starN = n;
        } else if (c == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (c >= 0 && c == static_cast<unsigned char>(name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // The star takes one more whole character, so a '?' after it does not start in the
            // middle of one.
            p = std::size_t(starP);
            starN += characterLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    // The name is used up; stars left in the pattern match the empty run.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Whether the bytes are valid UTF-8: no stray continuation byte, no cut or overlong sequence,
// no surrogate, nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        std::uint32_t cp;
        std::uint32_t least;
        // 0xC0 and 0xC1 could only begin overlong sequences, and 0xF5 upwards only values beyond
        // U+10FFFF, so they fall to the last branch together with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i <= std::size_t(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // least is the smallest value that needs this many bytes: E0 80 80 gives 0, below 0x800,
        // and is refused as overlong.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

// Whether an entry's name matches a pattern given in the code page's bytes: compared as bytes
// where the code page is UTF-8, else as the text the bytes stand for. A name the code page
// cannot show cannot match a pattern.
class EntryMatcher
{
  public:
    // Keeps a reference to the page, which must outlive the matcher. The pattern is decoded once
    // here, and one that is not valid in the page fails the construction.
    EntryMatcher(const CodePage &page, std::string_view pattern) : m_page(page), m_bytes(pattern)
    {
        if (m_bytes.size() > NAME_MAX)
            raiseQueryFailure(ENAMETOOLONG);
        if (!page.isUtf8())
            m_pattern = page.decode(pattern);
    }
    bool matches(std::string_view name) const
    {
        // Most entries fail the match: the costlier check of the name comes second.
        if (m_page.isUtf8())
            return matchWildcards(m_bytes, name) && isValidUtf8(name);
        try {
            // Both sides are UTF-8 here, which '?' needs to step over whole characters.
            return wildcardMatch(m_pattern, m_page.decode(name));
        } catch (const Failure &) {
            return false;
        }
    }

  private:
    const CodePage &m_page;
    std::string m_bytes;
    std::string m_pattern;
};

// Calls found(name) for each entry of the folder that counts as present (a regular file, or a
// link to one, of at least minSize bytes, whose name does not start with "."), until it
// returns true. A folder that does not exist has none.
template <typename Found>
void readPresentEntries(const std::string &folderBytes, std::int64_t minSize, Found &&found)
{
    // errno must still be that of openFolder when it is tested below, so no other call may come
    // between.
    const UniqueFd dir(openFolder(folderBytes));
    if (!dir.isValid()) {
        if (isMissing(errno))
            return;
        raiseQueryFailure(errno);
    }
    // The callback's answer means "go on", the reverse of what found returns: an entry that does
    // not count goes on, a found that is satisfied stops the reading.
    const int err = readEntries(dir.get(), [&](const char *name, unsigned char type) {
        if (!entryPresent(dir.get(), name, type, minSize))
            return true;
        return !found(std::string_view(name));
    });
    if (err != 0)
        raiseQueryFailure(err);
}

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    return matchWildcards(pattern, name);
}

bool statPresent(const char *path, std::int64_t minSize)
{
    struct stat st;
    // Both outcomes go through presenceOfQuery, so a query made elsewhere gets the same answer as
    // this one. stat follows links, so a link is judged by its target.
    if (::stat(path, &st) != 0)
        return presenceOfQuery(errno, 0, 0, minSize);
    return presenceOfQuery(0, st.st_mode, st.st_size, minSize);
}

void raiseQueryFailure(int err)
{
    // A name that is too long or cannot be encoded is the name's fault; any other error counts as
    // one of access. The errno travels along as systemError.
    const std::int32_t number =
        err == ENAMETOOLONG || err == EILSEQ ? BadFileName : PathAccessError;
    throw Failure(number, describeFailure(number), err);
}

bool presenceOfQuery(int err, unsigned fileType, std::int64_t size, std::int64_t minSize)
{
    // Turns the QueryFailure of answerOfQuery into a Failure, keeping its errno, so that callers
    // have one exception type to handle.
    try {
        return answerOfQuery(err, fileType, size, minSize);
    } catch (const QueryFailure &failure) {
        raiseQueryFailure(failure.systemError());
    }
}

bool entryPresent(int folderFd, const char *name, unsigned char type, std::int64_t minSize)
{
    try {
        return entryCounts(folderFd, name, type, minSize);
    } catch (const QueryFailure &failure) {
        raiseQueryFailure(failure.systemError());
    }
}

bool wildcardPresent(const std::string &folderBytes, std::string_view pattern, std::int64_t minSize)
{
    const EntryMatcher matcher(CodePage::system(), pattern);
    bool found = false;
    readPresentEntries(folderBytes, minSize, [&](std::string_view entry) {
        // Returning the result ends the reading at the first match; with no entry at all, found
        // stays false.
        found = matcher.matches(entry);
        return found;
    });
    return found;
}

FolderSnapshot::FolderSnapshot() = default;
FolderSnapshot::~FolderSnapshot() = default;

bool FolderSnapshot::read(const std::string &folderBytes, std::int64_t minSize,
                          std::ptrdiff_t maxEntries)
{
    m_arena.clear();
    m_ends.clear();
    bool tooMany = false;
    readPresentEntries(folderBytes, minSize, [&](std::string_view name) {
        // Tested before the name is stored, so exactly maxEntries entries are still accepted: with
        // 2, the third one gives up.
        if (maxEntries >= 0 && std::ptrdiff_t(m_ends.size()) >= maxEntries) {
            tooMany = true;
            return true;
        }
        // Names lie back to back without separators, and m_ends holds the offset just past each.
        // After "a.bmp" and "b.bmp" the ends are 5 and 10, so entry(1) is the bytes from 5 up to
        // 10. Both vectors must change together.
        m_arena.insert(m_arena.end(), name.begin(), name.end());
        m_ends.push_back(std::uint32_t(m_arena.size()));
        return false;
    });
    if (tooMany) {
        m_arena.clear();
        m_ends.clear();
        return false;
    }
    return true;
}

bool FolderSnapshot::numberOf(std::string_view name, std::string_view prefix,
                              std::string_view suffix, int figure, std::int32_t &n)
{
    // A figure of 0 still needs one digit. With figure 3, "007" is 7, "-007" is -7 and "1234" is
    // 1234, while "07" and "0123" are refused, so a number has a single accepted spelling.
    const std::size_t least = std::size_t(std::max(figure, 1));
    // The length comes first: it keeps both substr calls in range and stops prefix and suffix from
    // sharing bytes of a short name.
    if (name.size() < prefix.size() + suffix.size() + least ||
        name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const bool negative = !middle.empty() && middle.front() == '-';
    if (negative)
        middle.remove_prefix(1);
    // Written by the names' rule: figure digits, or more without a leading zero.
    if (middle.size() < least || (middle.size() > least && middle.front() == '0'))
        return false;
    std::int64_t value = 0;
    // The bound is tested before the multiplication, so value stays near 4.3e10 at most and cannot
    // overflow; the exact int32 range is checked after the sign is applied.
    for (char c : middle) {
        if (c < '0' || c > '9' || value > (std::int64_t(1) << 32))
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    // "-0" is never written.
    if ((negative && value == 0) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return false;
    // n is written only on success; callers must not read it after false.
    n = std::int32_t(value);
    return true;
}

std::vector<std::int32_t> FolderSnapshot::numbersIn(std::string_view prefix,
                                                    std::string_view suffix, int figure) const
{
    std::vector<std::int32_t> numbers;
    forEachNumber(prefix, suffix, figure, [&](std::int32_t n) { numbers.push_back(n); });
    // The folder's order is arbitrary, and unique removes only neighbouring duplicates, so the
    // sort must come first.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

void FolderSnapshot::refuseTooLong(std::string_view folder, std::string_view name)
{
    // NAME_MAX counts the name alone, but PATH_MAX includes the closing NUL, hence > for one and
    // >= for the other.
    if (name.size() > NAME_MAX || folder.size() + name.size() >= PATH_MAX)
        raiseQueryFailure(ENAMETOOLONG);
}

bool FolderSnapshot::matches(std::string_view pattern) const
{
    // Answered before a matcher is built, so such a pattern gives false even where its length or
    // bytes would make EntryMatcher fail.
    if (pattern.empty() || isHiddenName(pattern))
        return false;
    const EntryMatcher matcher(CodePage::system(), pattern);
    for (size_t i = 0; i < m_ends.size(); ++i) {
        if (matcher.matches(entry(i)))
            return true;
    }
    return false;
}

bool folderExists(std::string_view folderBytes)
{
    // stat takes a C string and would stop at the NUL, answering for a shorter path.
    if (folderBytes.find('\0') != std::string_view::npos)
        return false;
    // stat fails on an empty path, so the working folder is asked for as ".".
    const std::string bytes = folderBytes.empty() ? std::string(".") : std::string(folderBytes);
    struct stat st;
    if (::stat(bytes.c_str(), &st) != 0)
        return !isMissing(errno);
    return S_ISDIR(st.st_mode);
}

} // namespace engine
