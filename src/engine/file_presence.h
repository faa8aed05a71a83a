// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The presence test of a path without wildcards, given as the code page's bytes.
bool statPresent(const char *path, std::int64_t minSize = 0);

// statPresent's answer from the outcome of its query, made elsewhere (another thread, the
// kernel's queue): err 0 with the entry's file type and size, or the query's errno. Fails as
// statPresent does (answerOfQuery of folder.h, failing with Failure).
bool presenceOfQuery(int err, unsigned fileType, std::int64_t size, std::int64_t minSize = 0);

// entryCounts, failing as statPresent does: whether an entry of the open folder folderFd
// counts as a frame that is there.
bool entryPresent(int folderFd, const char *name, unsigned char type, std::int64_t minSize);

// The failure of a query that failed with err: BadFileName or PathAccessError.
[[noreturn]] void raiseQueryFailure(int err);

// Whether an entry of the folder (the code page's bytes, up to and with its last "/"; the empty
// text is the working folder) that counts as present matches the pattern (bytes, with '*' or
// '?'). Fails as the presence test does.
bool wildcardPresent(const std::string &folderBytes, std::string_view pattern,
                     std::int64_t minSize = 0);

// Whether the text holds '*' or '?'.
inline bool hasWildcards(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// The entries of one folder that count as present, read once, for a series of questions that
// get the same answers as the presence test would give while the folder does not change.
class FolderSnapshot
{
  public:
    FolderSnapshot();
    ~FolderSnapshot();

    // Reads the folder (the code page's bytes; the empty text is the working folder). Gives up,
    // holding nothing and returning false, at more than maxEntries present entries (never when
    // maxEntries is negative). Fails as the presence test does.
    bool read(const std::string &folderBytes, std::int64_t minSize, std::ptrdiff_t maxEntries = -1);
    // A name with wildcards, in the code page's bytes.
    bool matches(std::string_view pattern) const;
    // The numbers n, in order, for which prefix + n written with a zero pattern of figure
    // characters + suffix (the code page's bytes) is present: what contains() would answer for
    // each such name.
    std::vector<std::int32_t> numbersIn(std::string_view prefix, std::string_view suffix,
                                        int figure) const;
    // Calls found(n) for each of those numbers, in the folder's order.
    template <typename Found>
    void forEachNumber(std::string_view prefix, std::string_view suffix, int figure,
                       Found &&found) const
    {
        for (size_t i = 0; i < m_ends.size(); ++i) {
            std::int32_t n;
            if (numberOf(entry(i), prefix, suffix, figure, n))
                found(n);
        }
    }
    // Whether name is prefix + a number written with figure digits + suffix, and which.
    static bool numberOf(std::string_view name, std::string_view prefix, std::string_view suffix,
                         int figure, std::int32_t &n);
    // Fails as a query of folder + name would when the name is too long to ask for.
    static void refuseTooLong(std::string_view folder, std::string_view name);

  private:
    std::string_view entry(size_t i) const
    {
        const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_arena.data() + begin, size_t(m_ends[i] - begin));
    }

    std::vector<char> m_arena;
    std::vector<std::uint32_t> m_ends;
};

// Whether the folder (the code page's bytes) exists: a folder, or a link to one. The empty
// text is the working folder. A folder that cannot be looked at (a parent not searchable)
// counts as existing, so that the query that follows reports why; bytes with a NUL do not
// exist.
bool folderExists(std::string_view folderBytes);

// Wildcard match of one name, both UTF-8: '*' any run of characters, '?' exactly one
// character (a lead byte and its continuation bytes); everything else literal, compared
// exactly.
bool wildcardMatch(std::string_view pattern, std::string_view name);

} // namespace engine
