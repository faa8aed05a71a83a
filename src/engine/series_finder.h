// SPDX-License-Identifier: MIT
#pragma once

#include "engine/frame_number.h"
#include "engine/frame_set.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A numbered series found among the names of a folder: prefix, the number padded to figure
// digits (1: not padded), suffix; the numbers present, in ascending order.
struct FoundSeries
{
    std::string prefix;
    std::string suffix;
    int figure = 1;
    std::vector<std::int32_t> numbers;
    // Names of the same prefix and suffix come padded to other widths too (or not padded).
    bool mixedPadding = false;
    // A texture's tiles (tex_u1_v1.exr, prefix tex_, suffix .exr): the numbers are their
    // UDIMs, named by u and v from 1 (Mudbox, Mari) or from 0 (ZBrush).
    enum class Tiles : std::uint8_t { None, FromOne, FromZero };
    Tiles tiles = Tiles::None;

    // The pattern with '#' for the digits: beauty.####.exr; of tiles, tex_u<U>_v<V>.exr
    // (tex_u<u>_v<v>.exr from 0).
    std::string pattern() const;
    // The name of number n (of tiles, of the UDIM n).
    std::string name(std::int32_t n) const;
    std::int32_t first() const { return numbers.front(); }
    std::int32_t last() const { return numbers.back(); }
    std::int64_t present() const { return std::int64_t(numbers.size()); }
    // The numbers present, as a frame set.
    FrameSet frames() const;
    // The numbers of the range (every one from first to last when empty) that are not present.
    FrameSet missingIn(const FrameSet &range) const;
};

// Groups names (the entries that count as present) into series. Names of unfinished writes
// (ending in .tmp, .temp, .part, .partial or ~) are no frames, and a single name is no series.
// The frame is the last number of a name; names that form no series by it, whose last number
// is the same in each while an earlier number varies (foofile_0001.0001.exr,
// foofile_0002.0001.exr), are a series by the earlier number (foofile_####.0001.exr). Names
// whose last number is a texture's tile written as u and v (tex_u1_v1.exr, tex_u2_v1.exr) are
// one series of tiles when two tiles or more are there.
class SeriesFinder
{
  public:
    void add(std::string_view name);
    // The series found, the largest first (then by pattern).
    std::vector<FoundSeries> take();
    // Names that belong to no series, when asked to keep them.
    void keepSingles(bool keep) { m_keepSingles = keep; }
    const std::vector<std::string> &singles() const { return m_singles; }
    // How many of the names that belong to no series hold a number, asked to keep them or not.
    std::int64_t numberedSingles() const { return m_numberedSingles; }

  private:
    // The numbers of the names of one prefix and suffix whose number is written the same way:
    // digits long, padded or not. Found by the hash of all four, in no allocation a name.
    struct Class
    {
        std::vector<std::int32_t> numbers;
        std::uint64_t hash;
        size_t keyAt; // the prefix then the suffix, in m_keys
        std::uint32_t prefixSize;
        std::uint32_t suffixSize;
        std::int32_t next; // the group's next class; -1: none
        std::uint8_t digits;
        bool padded;
    };
    // The classes of one prefix and suffix, in the order they came.
    struct Group
    {
        std::uint64_t hash;
        size_t keyAt;
        std::uint32_t prefixSize;
        std::uint32_t suffixSize;
        std::int32_t firstClass;
        std::int32_t lastClass;
    };
    Class &classOf(const char *prefix, std::uint32_t prefixSize, const char *suffix,
                   std::uint32_t suffixSize, std::uint8_t digits, bool padded);
    std::uint32_t groupOf(std::uint64_t hash, const char *prefix, std::uint32_t prefixSize,
                          const char *suffix, std::uint32_t suffixSize);
    // The index of the class the name went to.
    std::int32_t addNumbered(std::string_view name, const NameNumber &n);
    // The last names grouped by their number (one for each length and first and last bytes,
    // mostly) and their classes: a name that differs from one only in the digits of that
    // number, as many and padded alike, is of its class, found without parsing or hashing the
    // name again (most names of a folder are of one of a few series).
    bool addLikeLast(std::string_view name);
    struct Last
    {
        std::string name;
        NameNumber number{};
        std::int32_t klass = -1;
        // Of a name of 8 to 64 bytes, for its words of eight bytes (the last one ending at its
        // end): the bytes that must match, all but the number's.
        std::uint64_t mask[8];
    };
    static constexpr size_t kLasts = 32;
    Last m_last[kLasts];
    // Names of tiles: the prefix before "u", the suffix, and each tile's u, v and name.
    struct Tile
    {
        std::int64_t u;
        std::int64_t v;
        std::string name;
    };
    struct TileGroup
    {
        std::string prefix;
        std::string suffix;
        std::vector<Tile> tiles;
    };
    bool addTile(std::string_view name, const NameNumber &n);
    // The groups of two tiles or more as series; the names of the others grouped as any.
    void takeTiles(std::vector<FoundSeries> &found);
    std::vector<TileGroup> m_tileGroups;
    // Takes the series of the groups, the names of none kept in lone.
    void takeGroups(std::vector<FoundSeries> &found, std::vector<std::string> &lone);

    std::vector<char> m_keys;
    std::vector<Class> m_classes;
    std::vector<Group> m_groups;
    // Open addressing by the hash: index + 1 into m_classes and m_groups; 0: empty.
    std::vector<std::uint32_t> m_classSlots;
    std::vector<std::uint32_t> m_groupSlots;
    bool m_keepSingles = false;
    // Names are grouped by the number before their last.
    bool m_byEarlier = false;
    std::vector<std::string> m_singles;
    // Names without a number before their last, when grouped by it.
    std::vector<std::string> m_lone;
    std::int64_t m_numberedSingles = 0;
};

// The tiles each series of a folder is expected to have: of the tiles of a texture whose other
// maps are in the folder (tex_diffuse_u1_v1.exr beside tex_normal_u2_v1.exr), the tiles of
// every map; else none (the series' own frames are its range). A map's word is the last word
// of the prefix, when a word of the texture's own stands before it, and is no version (v2, 12).
std::vector<FrameSet> tilesOfTheMaps(const std::vector<FoundSeries> &series);

// What one reading of a folder gives.
struct FolderReading
{
    std::vector<FoundSeries> series;     // the largest first
    std::vector<std::string> singles;    // names of no series, sorted, when asked for
    std::int64_t numberedSingles = 0;    // names of no series that hold a number
    std::vector<std::string> subfolders; // names of sub-folders, when asked for
    std::int64_t entries = 0;            // every entry read but "." and ".."
    bool complete = true;                // false when the deadline stopped the reading
};

struct FolderReadOptions
{
    std::int64_t minSize = 0;
    bool singles = false;
    // The names of the sub-folders that are neither hidden nor links, from the same reading.
    bool subfolders = false;
    // A reading that passes the deadline stops there, with what it found so far (never, at
    // the end of time).
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Reads the open folder fd once and finds its series: the entries that count as present
// (regular files or links to them, not hidden, at least minSize bytes). Throws QueryFailure
// (engine/folder.h) when the folder cannot be read.
FolderReading readFolderSeries(int fd, const FolderReadOptions &options);

// The same for the folder's path (the code page's bytes; a '/' at the end or not; the empty
// path is the working folder), which fails as well when the folder cannot be opened.
std::vector<FoundSeries> findSeries(
    const std::string &folder, std::int64_t minSize, std::vector<std::string> *singles = nullptr,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    bool *complete = nullptr, std::vector<std::string> *subfolders = nullptr);

} // namespace engine
