// SPDX-License-Identifier: MIT
#include "engine/series_finder.h"

#include "engine/folder.h"
#include "engine/name_builder.h"
#include "engine/paths.h"
#include "engine/tile_name.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

// Sorts the file names of a folder into numbered series, tile sets and single names.
// readFolderSeries feeds entries to SeriesFinder::add, which files a name's number under a class
// (prefix, suffix, digit count, padding) and links the classes of one prefix and suffix into a
// group; take then turns the groups into series. Classes and groups refer to each other by index
// and to their text by offset into m_keys, since these vectors move as they grow. take empties
// those tables, so it comes after the adds. tilesOfTheMaps works on the finished series.
std::string FoundSeries::pattern() const
{
    if (tiles == Tiles::FromOne)
        return prefix + "u<U>_v<V>" + suffix;
    if (tiles == Tiles::FromZero)
        return prefix + "u<u>_v<v>" + suffix;
    return patternText(prefix, figure, suffix);
}

// A tile's number is taken apart into u and v again, and base puts back what takeTiles took off:
// the tile that a FromOne series writes as u1_v1 is u0_v0 in a FromZero one.
std::string FoundSeries::name(std::int32_t n) const
{
    if (tiles == Tiles::None) {
        std::string out = prefix;
        NameBuilder::appendNumber(out, n, figure);
        return out + suffix;
    }
    const int base = tiles == Tiles::FromZero ? 0 : 1;
    return prefix + 'u' + std::to_string(udimU(n) + base) + "_v" + std::to_string(udimV(n) + base) +
           suffix;
}

FrameSet FoundSeries::frames() const
{
    // The numbers are sorted and unique already.
    return FrameSet::fromSortedNumbers(numbers.data(), numbers.size());
}

// An empty range stands for the series' own span: the numbers 1, 2 and 4 give 3 as missing.
FrameSet FoundSeries::missingIn(const FrameSet &range) const
{
    return (range.isEmpty() ? FrameSet::range(first(), last()) : range).difference(frames());
}

namespace {

// Sorts the numbers and drops repeats: a series' numbers mostly fill their span, where one bit
// a number sorts them in two passes.
void sortUnique(std::vector<std::int32_t> &numbers)
{
    if (numbers.size() < 2)
        return;
    if (numbers.size() < 64) {
        // A few numbers over a short span, as a folder's series mostly are: the bits on the
        // stack.
        const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
        // Copied out before the loops below write over the vector that low points into. The
        // difference is taken in 64 bits because 32-bit numbers can span 2^32 places.
        const std::int64_t first = *low;
        const std::uint64_t span = std::uint64_t(std::int64_t(*high) - first) + 1;
        if (span <= 64 * 16) {
            std::uint64_t bits[16] = {};
            for (std::int32_t n : numbers) {
                const std::uint64_t at = std::uint64_t(std::int64_t(n) - first);
                bits[at / 64] |= std::uint64_t(1) << (at % 64);
            }
            // Each step takes the lowest set bit and clears it, so the numbers come out rising.
            // Repeats share a bit, so out cannot pass the old size and writing in place is
            // possible: 7, 5, 7 sets bits 0 and 2 from first = 5 and gives 5, 7.
            size_t out = 0;
            for (size_t word = 0; word < (span + 63) / 64; ++word) {
                for (std::uint64_t w = bits[word]; w != 0; w &= w - 1)
                    numbers[out++] =
                        std::int32_t(first + std::int64_t(word * 64) + __builtin_ctzll(w));
            }
            numbers.resize(out);
            return;
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return;
    }
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    const std::int64_t first = *low;
    const std::uint64_t span = std::uint64_t(std::int64_t(*high) - first) + 1;
    // Numbers spread too thinly make the bits cost more than a sort: 100 numbers over 3300 places
    // are sorted (103 > 100), while over 3200 places they get a table of 50 words.
    if (span / 32 > numbers.size()) {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return;
    }
    std::vector<std::uint64_t> bits(size_t((span + 63) / 64));
    for (std::int32_t n : numbers) {
        const std::uint64_t at = std::uint64_t(std::int64_t(n) - first);
        bits[size_t(at / 64)] |= std::uint64_t(1) << (at % 64);
    }
    size_t out = 0;
    for (size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t w = bits[word]; w != 0; w &= w - 1)
            numbers[out++] = std::int32_t(first + std::int64_t(word * 64) + __builtin_ctzll(w));
    }
    numbers.resize(out);
}

// Names that add keeps out of the series even when they hold a number: shot_0001.exr.part is a
// single, not a frame. The endings are matched in lower case alone.
bool unfinished(std::string_view name)
{
    // By the last character first: most names end in none of these.
    switch (name.empty() ? 0 : name.back()) {
    case '~':
        return true;
    case 'p':
        return name.ends_with(".tmp") || name.ends_with(".temp");
    case 't':
        return name.ends_with(".part");
    case 'l':
        return name.ends_with(".partial");
    default:
        return false;
    }
}

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// Slots are picked by a hash's low bits, so the high half is folded into them before and after the
// multiplication.
std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// Bytes eight at a time; the size goes in with the last word, so that the prefix's end counts.
std::uint64_t hashBytes(const char *p, std::uint32_t size, std::uint64_t h)
{
    for (; size >= 8; p += 8, size -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * kMultiplier;
        h ^= h >> 29;
    }
    // The last bytes, by loads that may overlap.
    std::uint64_t w = std::uint64_t(size) << 56;
    // Four to seven bytes are covered by two loads of 4: for 5 bytes, those at 0 to 3 and at 1 to
    // 4. One to three bytes are taken as first, middle and last, so for 2 bytes the second is read
    // twice. A clash of hashes costs time but merges nothing, as the finder compares the keys too.
    if (size >= 4) {
        std::uint32_t front, back;
        std::memcpy(&front, p, 4);
        std::memcpy(&back, p + size - 4, 4);
        w ^= (std::uint64_t(front) << 24) ^ back;
    } else if (size > 0) {
        w ^= std::uint64_t(static_cast<unsigned char>(p[0])) |
             std::uint64_t(static_cast<unsigned char>(p[size / 2])) << 8 |
             std::uint64_t(static_cast<unsigned char>(p[size - 1])) << 16;
    }
    h = (h ^ w) * kMultiplier;
    return h ^ (h >> 29);
}

std::uint64_t keyHash(const char *prefix, std::uint32_t prefixSize, const char *suffix,
                      std::uint32_t suffixSize)
{
    // The prefix's hash is the start value of the suffix's, so it matters which bytes stand in
    // which part.
    return mix(hashBytes(suffix, suffixSize, hashBytes(prefix, prefixSize, 0x51ED27)));
}

// Digits and padding together give a factor of their own: 4 unpadded is 9, 4 padded is 10, 5
// unpadded is 11. The 1 added keeps the factor above zero.
std::uint64_t classHash(std::uint64_t groupHash, std::uint8_t digits, bool padded)
{
    return mix(groupHash + (std::uint64_t(digits) * 2 + (padded ? 1 : 0) + 1) * kMultiplier);
}

// Short keys are compared by loads that may overlap, not by a call.
bool sameBytes(const char *a, const char *b, std::uint32_t size)
{
    // For 13 bytes the loop compares 0 to 7 and the last load 5 to 12, so nothing past the end is
    // read.
    if (size >= 8) {
        for (std::uint32_t at = 0; at + 8 <= size; at += 8) {
            if (std::memcmp(a + at, b + at, 8) != 0)
                return false;
        }
        return std::memcmp(a + size - 8, b + size - 8, 8) == 0;
    }
    if (size >= 4)
        return std::memcmp(a, b, 4) == 0 && std::memcmp(a + size - 4, b + size - 4, 4) == 0;
    for (std::uint32_t at = 0; at < size; ++at) {
        if (a[at] != b[at])
            return false;
    }
    return true;
}

// Prefix and suffix lie side by side at keyAt with no mark between them, so both sizes must match
// as well: "ab" with "c" and "a" with "bc" store the same bytes.
bool sameKey(const std::vector<char> &keys, size_t keyAt, std::uint32_t prefixSize,
             std::uint32_t suffixSize, const char *prefix, std::uint32_t wantPrefix,
             const char *suffix, std::uint32_t wantSuffix)
{
    return prefixSize == wantPrefix && suffixSize == wantSuffix &&
           sameBytes(keys.data() + keyAt, prefix, prefixSize) &&
           sameBytes(keys.data() + keyAt + prefixSize, suffix, suffixSize);
}

// Slots of open addressing, a power of two at most half full, rebuilt from hashes.
// Room for one more of count entries.
template <typename HashOf>
void growSlots(std::vector<std::uint32_t> &table, size_t count, HashOf hashOf)
{
    // A slot holds an entry's index plus 1; 0 means free and ends a search, so the table must not
    // fill up. For 6 entries 16 slots are enough (6 * 2 + 4); with 7 the table is rebuilt at 32. A
    // rebuild moves entries, so a slot position found before it is void afterwards.
    if (table.size() >= count * 2 + 4)
        return;
    size_t size = table.empty() ? 16 : table.size() * 2;
    while (size < count * 2 + 4)
        size *= 2;
    table.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < count; ++i) {
        size_t b = size_t(hashOf(i)) & mask;
        while (table[b] != 0)
            b = (b + 1) & mask;
        table[b] = std::uint32_t(i + 1);
    }
}

} // namespace

// Finds the group of this prefix and suffix or adds it, and returns its index. The table grows
// before the search, so the free slot that the search ends on can take the new group. The key's
// text is stored here, once for the group, and its classes share the offset.
std::uint32_t SeriesFinder::groupOf(std::uint64_t hash, const char *prefix,
                                    std::uint32_t prefixSize, const char *suffix,
                                    std::uint32_t suffixSize)
{
    growSlots(m_groupSlots, m_groups.size(), [this](size_t i) { return m_groups[i].hash; });
    const size_t mask = m_groupSlots.size() - 1;
    size_t b = size_t(hash) & mask;
    for (; m_groupSlots[b] != 0; b = (b + 1) & mask) {
        const Group &g = m_groups[m_groupSlots[b] - 1];
        if (g.hash == hash && sameKey(m_keys, g.keyAt, g.prefixSize, g.suffixSize, prefix,
                                      prefixSize, suffix, suffixSize))
            return m_groupSlots[b] - 1;
    }
    const size_t keyAt = m_keys.size();
    m_keys.insert(m_keys.end(), prefix, prefix + prefixSize);
    m_keys.insert(m_keys.end(), suffix, suffix + suffixSize);
    m_groupSlots[b] = std::uint32_t(m_groups.size() + 1);
    m_groups.push_back(Group{hash, keyAt, prefixSize, suffixSize, -1, -1});
    return std::uint32_t(m_groups.size() - 1);
}

// Finds the class or adds an empty one. The reference holds until the next class is added, since
// m_classes may move then.
SeriesFinder::Class &SeriesFinder::classOf(const char *prefix, std::uint32_t prefixSize,
                                           const char *suffix, std::uint32_t suffixSize,
                                           std::uint8_t digits, bool padded)
{
    const std::uint64_t groupHash = keyHash(prefix, prefixSize, suffix, suffixSize);
    const std::uint64_t hash = classHash(groupHash, digits, padded);
    // An empty table has no slot to look at, and its size less 1 would wrap round to a huge mask.
    if (!m_classSlots.empty()) {
        const size_t mask = m_classSlots.size() - 1;
        for (size_t b = size_t(hash) & mask; m_classSlots[b] != 0; b = (b + 1) & mask) {
            Class &c = m_classes[m_classSlots[b] - 1];
            if (c.hash == hash && c.digits == digits && c.padded == padded &&
                sameKey(m_keys, c.keyAt, c.prefixSize, c.suffixSize, prefix, prefixSize, suffix,
                        suffixSize))
                return c;
        }
    }
    // A class not seen yet: in its group, after the group's others.
    const std::uint32_t group = groupOf(groupHash, prefix, prefixSize, suffix, suffixSize);
    Group &g = m_groups[group];
    const std::int32_t index = std::int32_t(m_classes.size());
    // The chain lets takeGroups walk a group's classes without a search. The index is linked
    // before the class exists; the push_back below puts the class at just that place.
    if (g.lastClass >= 0)
        m_classes[size_t(g.lastClass)].next = index;
    else
        g.firstClass = index;
    g.lastClass = index;
    growSlots(m_classSlots, m_classes.size(), [this](size_t i) { return m_classes[i].hash; });
    m_classes.push_back(Class{{}, hash, g.keyAt, prefixSize, suffixSize, -1, digits, padded});
    // As many as the allocator's least block holds anyway.
    m_classes.back().numbers.reserve(6);
    // growSlots may have rebuilt the table, so the free slot is looked for afresh.
    const size_t mask = m_classSlots.size() - 1;
    size_t b = size_t(hash) & mask;
    while (m_classSlots[b] != 0)
        b = (b + 1) & mask;
    m_classSlots[b] = std::uint32_t(index + 1);
    return m_classes.back();
}

namespace {

// The bytes of a word below the k-th (k from 0 to 8) set.
std::uint64_t lowBytes(std::int64_t k)
{
    // k of 3 gives 0xFFFFFF. Shifting a 64-bit word by 64 is undefined, so 8 is answered apart,
    // and the ends are clamped because add passes offsets below 0 and above 8.
    return k <= 0 ? 0 : k >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * k)) - 1;
}

// The place among lasts of the last name like this one: by its length and its first and last
// bytes, so that series of one length with other words mostly keep places of their own.
size_t lastOf(std::string_view name, size_t lasts)
{
    if (name.empty())
        return 0;
    const std::uint64_t key = std::uint64_t(name.size()) |
                              std::uint64_t(static_cast<unsigned char>(name.front())) << 16 |
                              std::uint64_t(static_cast<unsigned char>(name.back())) << 24;
    // The top five bits give 0 to 31, and the remainder brings that below lasts. Names of
    // different series may share a place and push each other out; that costs speed alone, as
    // addLikeLast compares the rest of the name.
    return size_t((key * kMultiplier) >> 59) % lasts;
}

} // namespace

// Files a name by comparing it with the one remembered at its place, without parsing it or
// searching the tables. The two may differ in the digits of the number and nowhere else, and the
// digits must keep the class's count and padding. False leaves the finder unchanged and sends add
// the long way.
bool SeriesFinder::addLikeLast(std::string_view name)
{
    const size_t size = name.size();
    const Last &last = m_last[lastOf(name, kLasts)];
    if (last.klass < 0 || size != last.name.size())
        return false;
    const char *p = name.data();
    const char *q = last.name.data();
    const std::int64_t at = last.number.digitsAt;
    const std::int64_t end = last.number.suffixAt();
    std::int32_t value = 0;
    for (std::int64_t i = at; i < end; ++i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (digit > 9)
            return false;
        // This cannot overflow: add remembers names with nine digits at most, and 999999999 fits
        // in 32 bits.
        value = value * 10 + std::int32_t(digit);
    }
    // After scan_0042 the name scan_1042 has the same length but no padding, so it belongs to
    // another class.
    if (last.number.padded != (end - at > 1 && p[at] == '0'))
        return false;
    // A 13-byte name is compared in words at 0 and 5, which overlap, and the mask blanks the
    // digits. Names under 8 or over 64 bytes have no masks; their parts before and after the
    // number are compared instead.
    if (size >= 8 && size <= 64) {
        for (size_t word = 0; word * 8 < size; ++word) {
            const size_t o = std::min(word * 8, size - 8);
            std::uint64_t a, b;
            std::memcpy(&a, p + o, 8);
            std::memcpy(&b, q + o, 8);
            if (((a ^ b) & last.mask[word]) != 0)
                return false;
        }
    } else if (!sameBytes(p, q, std::uint32_t(at)) ||
               !sameBytes(p + end, q + end, std::uint32_t(std::int64_t(size) - end))) {
        return false;
    }
    m_classes[size_t(last.klass)].numbers.push_back(value);
    return true;
}

// A name takes the first way that fits: like a remembered one, single, tile, then plain number.
// The finder that take sets up for earlier numbers tries no tiles and remembers no names.
void SeriesFinder::add(std::string_view name)
{
    if (addLikeLast(name))
        return;
    NameNumber n;
    if (unfinished(name) || !numberOfName(name, n)) {
        if (m_keepSingles)
            m_singles.emplace_back(name);
        return;
    }
    if (m_byEarlier) {
        // numberBefore is given the last number and puts the one before it in n, so the last
        // becomes part of the suffix: a1_b5 is then 1 between "a" and "_b5".
        NameNumber last = n;
        if (!numberBefore(name, last, n)) {
            m_lone.emplace_back(name);
            return;
        }
    }
    if (!m_byEarlier && addTile(name, n))
        return;
    const std::int32_t c = addNumbered(name, n);
    // Only a plain number (no sign before it, nine digits at most, so that any digits in its
    // place are a number of the same class) stands for the names like it.
    if (!m_byEarlier && n.digits <= 9 && n.prefixSize == n.digitsAt &&
        (n.digitsAt == 0 || name[size_t(n.digitsAt - 1)] != '-')) {
        Last &last = m_last[lastOf(name, kLasts)];
        last.name.assign(name);
        last.number = n;
        last.klass = c;
        // Word by word, the last word ending at the name's end, the number's bytes left out.
        const size_t size = name.size();
        for (size_t word = 0; size >= 8 && size <= 64 && word * 8 < size; ++word) {
            const std::int64_t o = std::int64_t(std::min(word * 8, size - 8));
            // For scan_0042.jpg, with its digits at 5 to 8, the first word keeps bytes 0 to 4. The
            // second word starts at 5, so it drops its first four bytes and keeps ".jpg".
            last.mask[word] = ~(lowBytes(n.suffixAt() - o) & ~lowBytes(n.digitsAt - o));
        }
    }
}

// tex_u1_v2.exr gives the prefix "tex_", u 1, v 2 and the suffix ".exr". The name is kept whole,
// because takeTiles may yet find that its group is no tile set. False leaves the finder unchanged.
bool SeriesFinder::addTile(std::string_view name, const NameNumber &n)
{
    // The last number is v of u<digits>_v<digits>, written without padding or sign.
    const std::string_view before = name.substr(0, size_t(n.prefixSize));
    const std::ptrdiff_t beforeSize = before.size();
    if (beforeSize < 2 || before[beforeSize - 1] != 'v' || before[beforeSize - 2] != '_' ||
        n.digitsAt != n.prefixSize || (n.padded && n.digits > 1))
        return false;
    std::ptrdiff_t at = before.size() - 2;
    const std::ptrdiff_t end = at;
    while (at > 0 && before[at - 1] >= '0' && before[at - 1] <= '9')
        --at;
    const std::ptrdiff_t digits = end - at;
    // Two digits are let through because u reaches 10 when counted from one. A leading zero, or no
    // 'u' before the digits, leaves the name to the plain series.
    if (digits == 0 || digits > 2 || at == 0 || before[at - 1] != 'u' ||
        (digits > 1 && before[at] == '0'))
        return false;
    std::int64_t u = 0;
    for (std::ptrdiff_t i = at; i < end; ++i)
        u = u * 10 + (before[size_t(i)] - '0');
    const std::string_view prefix = before.substr(0, size_t(at - 1));
    const std::string_view suffix = name.substr(size_t(n.suffixAt()));
    TileGroup *group = nullptr;
    for (TileGroup &g : m_tileGroups) {
        if (g.prefix == prefix && g.suffix == suffix)
            group = &g;
    }
    if (!group) {
        m_tileGroups.push_back(TileGroup{std::string(prefix), std::string(suffix), {}});
        group = &m_tileGroups.back();
    }
    group->tiles.push_back(Tile{u, n.value, std::string(name)});
    return true;
}

// Must run before takeGroups: the names of a group that proves to be no tile set are filed into
// the classes here, and takeGroups then picks them up.
void SeriesFinder::takeTiles(std::vector<FoundSeries> &found)
{
    std::vector<TileGroup> groups = std::move(m_tileGroups);
    m_tileGroups.clear();
    for (TileGroup &g : groups) {
        // A single 0 in u or v makes the whole group count from zero. Otherwise it counts from
        // one, and base shifts both down so that the grid starts at 0.
        bool fromZero = false;
        for (const Tile &t : g.tiles)
            fromZero = fromZero || t.u == 0 || t.v == 0;
        const int base = fromZero ? 0 : 1;
        FoundSeries s;
        s.prefix = g.prefix;
        s.suffix = g.suffix;
        s.figure = 1;
        s.tiles = fromZero ? FoundSeries::Tiles::FromZero : FoundSeries::Tiles::FromOne;
        bool tiles = true;
        for (const Tile &t : g.tiles) {
            const std::int64_t u = t.u - base, v = t.v - base;
            // One tile outside the grid spoils its group: u0 beside u10 means base 0, so u stays
            // 10, above 9, and the names go back to the plain series. So do those of a group with
            // fewer than two different tiles.
            tiles = tiles && u >= 0 && u <= 9 && v >= 0 && v <= udimV(kLastUdim);
            if (tiles)
                s.numbers.push_back(udimOf(int(u), int(v)));
        }
        sortUnique(s.numbers);
        if (tiles && s.numbers.size() >= 2) {
            found.push_back(std::move(s));
            continue;
        }
        // No texture's tiles: names as any other.
        for (const Tile &t : g.tiles) {
            NameNumber n;
            if (numberOfName(std::string_view(t.name), n))
                addNumbered(t.name, n);
        }
    }
}

std::int32_t SeriesFinder::addNumbered(std::string_view name, const NameNumber &n)
{
    const char *p = name.data();
    const std::int64_t suffixAt = n.suffixAt();
    Class &c = classOf(p, std::uint32_t(n.prefixSize), p + suffixAt,
                       std::uint32_t(name.size() - suffixAt), std::uint8_t(n.digits), n.padded);
    c.numbers.push_back(n.value);
    // An index and not the reference, because the caller remembers it while m_classes may move.
    return std::int32_t(&c - m_classes.data());
}

// Tiles come first, then the groups, then the names left over. a1_b5 and a2_b5 each stand alone by
// their last number, but the second finder joins them by the earlier one into a series of 1 and 2
// with prefix "a" and suffix "_b5".
std::vector<FoundSeries> SeriesFinder::take()
{
    std::vector<FoundSeries> found;
    std::vector<std::string> lone;
    takeTiles(found);
    takeGroups(found, lone);
    if (!m_byEarlier && lone.size() >= 2) {
        // The names of no series, grouped again by the number before their last.
        SeriesFinder earlier;
        earlier.m_byEarlier = true;
        for (const std::string &name : lone)
            earlier.add(name);
        std::vector<std::string> none;
        earlier.takeGroups(found, none);
        // Still alone are the names the second finder's groups could not pair and those without an
        // earlier number, which its add put in m_lone.
        none.insert(none.end(), earlier.m_lone.begin(), earlier.m_lone.end());
        lone = std::move(none);
    }
    m_numberedSingles += std::int64_t(lone.size());
    if (m_keepSingles)
        m_singles.insert(m_singles.end(), lone.begin(), lone.end());
    // The largest series come first; those of equal size go by their pattern text.
    std::sort(found.begin(), found.end(), [](const FoundSeries &a, const FoundSeries &b) {
        if (a.numbers.size() != b.numbers.size())
            return a.numbers.size() > b.numbers.size();
        return a.pattern() < b.pattern();
    });
    std::sort(m_singles.begin(), m_singles.end());
    // These places refer to m_classes by index, so they are voided along with it; otherwise
    // addLikeLast would reach into an emptied vector.
    for (Last &last : m_last)
        last.klass = -1;
    m_classes.clear();
    m_groups.clear();
    m_keys.clear();
    m_classSlots.clear();
    m_groupSlots.clear();
    return found;
}

void SeriesFinder::takeGroups(std::vector<FoundSeries> &found, std::vector<std::string> &lone)
{
    for (const Group &g : m_groups) {
        // The widths the names are padded to; a name not padded belongs to the widest of them
        // that it fills (f_10000 beside f_0001). Names narrower than every padding (f_1 beside
        // f_0001) are a series of their own, written without padding.
        unsigned paddedWidths = 0; // bit d: some name is padded to d digits
        int narrowest = 10;
        for (std::int32_t c = g.firstClass; c >= 0; c = m_classes[size_t(c)].next) {
            if (m_classes[size_t(c)].padded)
                paddedWidths |= 1u << m_classes[size_t(c)].digits;
        }
        std::vector<int> widths;
        for (int d = 1; d <= 10; ++d) {
            if (paddedWidths & (1u << d))
                widths.push_back(d);
        }
        // With f_0001, f_10000 and f_1 the only padded width is 4: the first two go to its series,
        // and f_1, narrower than least, makes narrowest 1 and gets the unpadded one. Without
        // padded names least is 11, above the ten widths looked for, so the unpadded names share
        // one series.
        const int least = widths.empty() ? 11 : widths.front();
        for (std::int32_t c = g.firstClass; c >= 0; c = m_classes[size_t(c)].next) {
            const Class &k = m_classes[size_t(c)];
            if (!k.padded && k.digits < least)
                narrowest = std::min(narrowest, int(k.digits));
        }
        const bool unpadded = narrowest < 10 || widths.empty();
        // The series of unpadded names, when there is one, comes last.
        std::vector<FoundSeries> series(widths.size() + (unpadded ? 1 : 0));
        const std::string prefix(m_keys.data() + g.keyAt, g.prefixSize);
        const std::string suffix(m_keys.data() + g.keyAt + g.prefixSize, g.suffixSize);
        for (size_t i = 0; i < series.size(); ++i) {
            series[i].prefix = prefix;
            series[i].suffix = suffix;
            // The narrowest digit count adds no zeros to its series: for 8, 9 and 10 it is 1, for
            // 10 and 11 it is 2, and the names come out as they were.
            series[i].figure = i < widths.size() ? widths[i] : std::min(narrowest, 10);
            series[i].mixedPadding = series.size() > 1;
        }
        for (std::int32_t c = g.firstClass; c >= 0; c = m_classes[size_t(c)].next) {
            Class &k = m_classes[size_t(c)];
            size_t at = widths.size();
            if (k.padded) {
                at = size_t(std::lower_bound(widths.begin(), widths.end(), int(k.digits)) -
                            widths.begin());
            } else if (k.digits >= least) {
                // With widths 3 and 5 and a name of 4 digits, upper_bound stops at 5, and one step
                // back is 3, the widest that the name fills. The test against least makes sure
                // there is a width to step back to.
                const auto fits = std::upper_bound(widths.begin(), widths.end(), int(k.digits));
                at = size_t(fits - widths.begin() - 1);
            }
            // A series of one class takes its numbers as they are.
            std::vector<std::int32_t> &numbers = series[at].numbers;
            if (numbers.empty())
                numbers = std::move(k.numbers);
            else
                numbers.insert(numbers.end(), k.numbers.begin(), k.numbers.end());
            k.numbers = {};
        }
        for (FoundSeries &s : series) {
            sortUnique(s.numbers);
            if (s.numbers.size() >= 2) {
                found.push_back(std::move(s));
            } else if (!s.numbers.empty()) {
                // One number makes no series. Its name was not stored, so it is written again from
                // the parts, and figure restores the zeros: 1 with a figure of 4 is 0001.
                std::string name = s.prefix;
                NameBuilder::appendNumber(name, s.numbers.front(), s.figure);
                lone.push_back(name + s.suffix);
            }
        }
    }
}

namespace {

// ASCII letters and digits: '_', '.' and '-' end a word, and so do the bytes of other scripts.
bool isWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Of a texture's tiles: its name with the map's word left out (tex__u of tex_diffuse_u), when
// a word of the texture's own stands before the map's, and the map's is no version (v2, 12).
std::optional<std::string> withoutTheMap(const FoundSeries &s)
{
    if (s.tiles == FoundSeries::Tiles::None)
        return std::nullopt;
    const std::string &p = s.prefix;
    // In the prefix "tex_diffuse_" end stops at 11, behind "diffuse", and begin at 4, so the key
    // starts with "tex_" and then "_".
    size_t end = p.size();
    while (end > 0 && !isWordChar(p[end - 1]))
        --end;
    size_t begin = end;
    while (begin > 0 && isWordChar(p[begin - 1]))
        --begin;
    const std::string_view map = std::string_view(p).substr(begin, end - begin);
    bool version = !map.empty();
    for (size_t i = map.starts_with('v') || map.starts_with('V') ? 1 : 0; i < map.size(); ++i)
        version = version && map[i] >= '0' && map[i] <= '9';
    // A prefix such as "diffuse_" has no word before the map's, so nothing would be left to tell
    // one texture from another.
    if (map.empty() || version ||
        std::none_of(p.begin(), p.begin() + std::ptrdiff_t(begin), isWordChar))
        return std::nullopt;
    // A file name cannot hold a NUL, so it keeps the parts from running together. The way of
    // counting goes in as well, since u1 names different tiles counted from zero and from one.
    std::string key = p.substr(0, begin);
    key += '\0';
    key += std::string_view(p).substr(end);
    key += '\0';
    key += s.suffix;
    key += '\0';
    key += char(int(s.tiles) + '0');
    return key;
}

} // namespace

// Gives a series the tiles of its texture's maps taken together. With 1001 and 1002 in
// tex_diffuse_ and 1001 alone in tex_normal_, both get 1001 and 1002, and missingIn then names
// 1002 for the second. A series without such partners gets an empty set, which missingIn takes as
// the series' own span.
std::vector<FrameSet> tilesOfTheMaps(const std::vector<FoundSeries> &series)
{
    std::vector<FrameSet> expected(series.size());
    std::vector<std::optional<std::string>> keys;
    keys.reserve(series.size());
    for (const FoundSeries &s : series)
        keys.push_back(withoutTheMap(s));
    for (size_t i = 0; i < series.size(); ++i) {
        if (!keys[i])
            continue;
        FrameSet all = series[i].frames();
        bool others = false;
        for (size_t j = 0; j < series.size(); ++j) {
            // keys[i] holds a value here, so a series without a key cannot match.
            if (j != i && keys[j] == keys[i]) {
                all = all.unite(series[j].frames());
                others = true;
            }
        }
        if (others)
            expected[i] = all;
    }
    return expected;
}

// Reads the folder open at fd, which stays the caller's to close. A read error throws and hands
// over nothing, while a passed deadline gives the series among the entries read so far, with
// complete set to false.
FolderReading readFolderSeries(int fd, const FolderReadOptions &options)
{
    FolderReading r;
    SeriesFinder finder;
    finder.keepSingles(options.singles);
    // Grouping the names costs about what reading them costs: done while the next batch is read.
    const int err = readEntriesAhead(
        fd,
        [&](const char *name, size_t size, unsigned char type) {
            // Counted before the filters, so names that start with '.' and subfolders are in the
            // number too.
            ++r.entries;
            if (name[0] == '.')
                return true;
            if (options.subfolders && type == DT_UNKNOWN) {
                // The file system does not say: look without following a link.
                struct stat st;
                // When this fails the type stays unknown and entryCounts decides. A link to a
                // folder is marked as a link, so it is not listed among the subfolders.
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode)   ? (unsigned char)DT_DIR
                           : S_ISLNK(st.st_mode) ? (unsigned char)DT_LNK
                                                 : type;
            }
            if (type == DT_DIR && options.subfolders) {
                r.subfolders.emplace_back(name, size);
                return true;
            }
            // A regular file counts whatever its size when no size is asked: no query.
            if ((type == DT_REG && options.minSize <= 0) ||
                entryCounts(fd, name, type, options.minSize))
                finder.add(std::string_view(name, size));
            return true;
        },
        [&] {
            if (std::chrono::steady_clock::now() < options.deadline)
                return true;
            r.complete = false;
            return false;
        });
    if (err != 0)
        throw QueryFailure(err);
    r.series = finder.take();
    r.numberedSingles = finder.numberedSingles();
    if (options.singles)
        r.singles = finder.singles();
    return r;
}

// Null for singles or subfolders also turns off gathering them; null for complete merely drops the
// answer.
std::vector<FoundSeries> findSeries(const std::string &folder, std::int64_t minSize,
                                    std::vector<std::string> *singles,
                                    std::chrono::steady_clock::time_point deadline, bool *complete,
                                    std::vector<std::string> *subfolders)
{
    const UniqueFd fd(openFolder(folder));
    // errno is read right after the failed open, before another call can change it.
    if (!fd.isValid())
        throw QueryFailure(errno);
    FolderReading r = readFolderSeries(
        fd.get(), FolderReadOptions{minSize, singles != nullptr, subfolders != nullptr, deadline});
    if (complete)
        *complete = r.complete;
    if (singles)
        *singles = std::move(r.singles);
    if (subfolders)
        *subfolders = std::move(r.subfolders);
    // The series are a member of a local, which a plain return would copy.
    return std::move(r.series);
}

} // namespace engine
