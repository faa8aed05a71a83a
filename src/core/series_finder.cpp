// SPDX-License-Identifier: MIT
#include "core/series_finder.h"

#include "core/failure.h"
#include "core/file_presence.h"
#include "core/name_builder.h"
#include "core/paths.h"
#include "core/tile_name.h"
#include "engine/folder.h"

#include <QHashFunctions>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

// Groups the file names of a folder into numbered series. readFolderSeries() hands each present
// name to SeriesFinder::add(), which parts it at its last number and files it as a u and v tile or
// under its prefix and suffix. take() then makes series of the tile groups and the number groups,
// tries the names left alone again by an earlier number, and sorts the outcome. It empties the
// groups, so it belongs after the last add(), and the singles and their count are read after it.
QByteArray FoundSeries::pattern() const
{
    if (tiles == Tiles::FromOne)
        return prefix + "u<U>_v<V>" + suffix;
    if (tiles == Tiles::FromZero)
        return prefix + "u<u>_v<v>" + suffix;
    return core::patternText(prefix, figure, suffix);
}

// For tiles n is the UDIM number: 1012 has u 1 and v 1 counted from zero, so it is written u2_v2
// from one and u1_v1 from zero.
QByteArray FoundSeries::name(std::int32_t n) const
{
    if (tiles == Tiles::None) {
        QByteArray out = prefix;
        NameBuilder::appendNumber(out, n, figure);
        return out + suffix;
    }
    const int base = tiles == Tiles::FromZero ? 0 : 1;
    return prefix + 'u' + QByteArray::number(udimU(n) + base) + "_v" +
           QByteArray::number(udimV(n) + base) + suffix;
}

FrameSet FoundSeries::frames() const
{
    return FrameSet::fromNumbers(numbers);
}

FrameSet FoundSeries::missingIn(const FrameSet &range) const
{
    // An empty range stands for the series' own span: the numbers 1, 2 and 5 miss 3 and 4.
    return (range.isEmpty() ? FrameSet::range(first(), last()) : range).difference(frames());
}

namespace {

// Sorts the numbers and drops repeats: a series' numbers mostly fill their span, where one bit
// a number sorts them in two passes.
void sortUnique(std::vector<std::int32_t> &numbers)
{
    if (numbers.size() < 64) {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return;
    }
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    const std::int64_t first = *low;
    // Counted in 64 bits, since the distance between two 32-bit numbers can overflow 32 bits.
    const std::uint64_t span = std::uint64_t(std::int64_t(*high) - first) + 1;
    // Past 32 bits a number the bitmap would outgrow the numbers themselves: 100 numbers over a
    // span of 3200 still use it, over 3232 they are sorted.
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
        // Each round takes the lowest set bit and clears it, so the numbers come out ascending.
        // Writing over the input is fine, as the bits already hold all of it and repeats share one
        // bit.
        for (std::uint64_t w = bits[word]; w != 0; w &= w - 1)
            numbers[out++] = std::int32_t(first + std::int64_t(word * 64) + __builtin_ctzll(w));
    }
    numbers.resize(out);
}

// Tells by its ending whether a name stays out of every series. The case counts: a name in ".TMP"
// is treated as an ordinary one.
bool unfinished(QByteArrayView name)
{
    // By the last character first: most names end in none of these.
    switch (name.isEmpty() ? 0 : name.back()) {
    case '~':
        return true;
    case 'p':
        return name.endsWith(".tmp") || name.endsWith(".temp");
    case 't':
        return name.endsWith(".part");
    case 'l':
        return name.endsWith(".partial");
    default:
        return false;
    }
}

// The two seeds and the factor make the hash depend on which text is the prefix and which the
// suffix.
size_t keyHash(QByteArrayView prefix, QByteArrayView suffix)
{
    return qHash(prefix, 0) * 31 + qHash(suffix, 1);
}

} // namespace

// Finds the group of a prefix and suffix or appends it. The buckets hold indexes into m_groups,
// size_t(-1) marks a free one, and a collision steps on to the next. Use the reference before the
// next call, which may append to m_groups.
SeriesFinder::Group &SeriesFinder::groupOf(QByteArrayView prefix, QByteArrayView suffix)
{
    // Names of one series mostly come together: the group of the name before is tried first.
    if (m_last != size_t(-1)) {
        Group &g = m_groups[m_last];
        if (g.prefix == prefix && g.suffix == suffix)
            return g;
    }
    // More than half of the buckets stay free, so the probing loops below reach a free one and
    // end. The first call makes 64, and the call that finds 25 groups makes 192 and enters every
    // group anew.
    if (m_buckets.size() < m_groups.size() * 2 + 16) {
        m_buckets.assign(m_buckets.size() * 2 + 64, size_t(-1));
        for (size_t i = 0; i < m_groups.size(); ++i) {
            size_t b = keyHash(m_groups[i].prefix, m_groups[i].suffix) % m_buckets.size();
            while (m_buckets[b] != size_t(-1))
                b = (b + 1) % m_buckets.size();
            m_buckets[b] = i;
        }
    }
    size_t b = keyHash(prefix, suffix) % m_buckets.size();
    while (m_buckets[b] != size_t(-1)) {
        Group &g = m_groups[m_buckets[b]];
        if (g.prefix == prefix && g.suffix == suffix) {
            m_last = m_buckets[b];
            return g;
        }
        b = (b + 1) % m_buckets.size();
    }
    // The size before push_back is the index of the new group, so both places are set first.
    m_buckets[b] = m_groups.size();
    m_last = m_groups.size();
    m_groups.push_back(Group{prefix.toByteArray(), suffix.toByteArray(), {}, {}});
    return m_groups.back();
}

void SeriesFinder::add(QByteArrayView name)
{
    NameNumber n;
    if (unfinished(name) || !numberOfName(name, n)) {
        if (m_keepSingles)
            m_singles.push_back(name.toByteArray());
        return;
    }
    // Only the second finder inside take() groups by the number before the last; a name without
    // one goes to m_lone for take() to collect.
    if (m_byEarlier) {
        NameNumber last = n;
        if (!numberBefore(name, last, n)) {
            m_lone.push_back(name.toByteArray());
            return;
        }
    }
    // Tiles are filed in the first pass only: of the second finder take() reads just the number
    // groups, so a tile filed there would be lost.
    if (!m_byEarlier && addTile(name, n))
        return;
    addNumbered(name, n);
}

bool SeriesFinder::addTile(QByteArrayView name, const NameNumber &n)
{
    // The last number is v of u<digits>_v<digits>, written without padding or sign.
    const QByteArrayView before = name.first(n.prefixSize);
    // A gap between prefix and digits is a sign, which no tile has. A single digit passes whatever
    // its padded flag, so v0 is accepted.
    if (!before.endsWith("_v") || n.digitsAt != n.prefixSize || (n.padded && n.digits > 1))
        return false;
    qsizetype at = before.size() - 2;
    const qsizetype end = at;
    while (at > 0 && before[at - 1] >= '0' && before[at - 1] <= '9')
        --at;
    // In wall_u10_v2.tif the digits found are 10, the prefix is "wall_" and the suffix ".tif". Two
    // digits are enough, as u ends at 9 or, counted from one, at 10; u01 is refused as padded.
    const qsizetype digits = end - at;
    if (digits == 0 || digits > 2 || at == 0 || before[at - 1] != 'u' ||
        (digits > 1 && before[at] == '0'))
        return false;
    const std::int64_t u = before.sliced(at, digits).toLongLong();
    const QByteArrayView prefix = before.first(at - 1);
    const QByteArrayView suffix = name.sliced(n.suffixAt());
    TileGroup *group = nullptr;
    for (TileGroup &g : m_tileGroups) {
        if (g.prefix == prefix && g.suffix == suffix)
            group = &g;
    }
    if (!group) {
        m_tileGroups.push_back(TileGroup{prefix.toByteArray(), suffix.toByteArray(), {}});
        group = &m_tileGroups.back();
    }
    // The whole name is kept, for takeTiles() to file it as an ordinary one if the group turns out
    // not to be tiles.
    group->tiles.push_back(Tile{u, n.value, name.toByteArray()});
    return true;
}

void SeriesFinder::takeTiles(std::vector<FoundSeries> &found)
{
    std::vector<TileGroup> groups = std::move(m_tileGroups);
    m_tileGroups.clear();
    for (TileGroup &g : groups) {
        // One zero anywhere decides for the whole group: u0_v1 beside u1_v1 means that both count
        // from zero.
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
            // One tile out of range undoes the group: u0_v0 beside u10_v0 counts from zero, and 10
            // is past 9. Once that happens udimOf() is no longer called, so it gets only values in
            // range.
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
            if (numberOfName(QByteArrayView(t.name), n))
                addNumbered(t.name, n);
        }
    }
}

// A sign belongs to neither prefix nor suffix but to the value, so negative and positive numbers
// share a group.
void SeriesFinder::addNumbered(QByteArrayView name, const NameNumber &n)
{
    Group &g = groupOf(name.first(n.prefixSize), name.sliced(n.digitsAt + n.digits));
    if (g.entries.empty() && m_keepSingles)
        g.firstName = name.toByteArray();
    g.entries.push_back(Entry{n.value, std::uint8_t(n.digits), n.padded});
}

std::vector<FoundSeries> SeriesFinder::take()
{
    std::vector<FoundSeries> found;
    std::vector<QByteArray> lone;
    // Tiles come first: the groups that fail as tiles are added to m_groups, which takeGroups()
    // reads next.
    takeTiles(found);
    takeGroups(found, lone);
    if (!m_byEarlier && lone.size() >= 2) {
        // The names of no series, grouped again by the number before their last.
        SeriesFinder earlier;
        // f_001_v2.exr and f_002_v2.exr stand alone by their last number, since their prefixes
        // differ. By the number before it they share "f_" and "_v2.exr" and become the series 1,
        // 2.
        earlier.m_byEarlier = true;
        for (const QByteArray &name : lone)
            earlier.add(name);
        std::vector<QByteArray> none;
        earlier.takeGroups(found, none);
        // What is still alone: names whose earlier number found no partner, and names that have no
        // earlier number.
        none.insert(none.end(), earlier.m_lone.begin(), earlier.m_lone.end());
        lone = std::move(none);
    }
    m_numberedSingles += qint64(lone.size());
    if (m_keepSingles)
        m_singles.insert(m_singles.end(), lone.begin(), lone.end());
    // The largest series first; equal sizes go by pattern, so the order does not hang on how the
    // folder lists its names.
    std::sort(found.begin(), found.end(), [](const FoundSeries &a, const FoundSeries &b) {
        if (a.numbers.size() != b.numbers.size())
            return a.numbers.size() > b.numbers.size();
        return a.pattern() < b.pattern();
    });
    std::sort(m_singles.begin(), m_singles.end());
    // The buckets and m_last are indexes into m_groups and must be reset with it, or the next
    // groupOf() would look up groups that are gone.
    m_groups.clear();
    m_buckets.clear();
    m_last = size_t(-1);
    return found;
}

void SeriesFinder::takeGroups(std::vector<FoundSeries> &found, std::vector<QByteArray> &lone)
{
    for (Group &g : m_groups) {
        // The widths the names are padded to; a name not padded belongs to the widest of them
        // that it fills (f_10000 beside f_0001). Names narrower than every padding (f_1 beside
        // f_0001) are a series of their own, written without padding.
        unsigned paddedWidths = 0; // bit d: some name is padded to d digits
        int narrowest = 10;
        for (const Entry &e : g.entries) {
            if (e.padded)
                paddedWidths |= 1u << e.digits;
        }
        std::vector<int> widths;
        for (int d = 1; d <= 10; ++d) {
            if (paddedWidths & (1u << d))
                widths.push_back(d);
        }
        // Without any padding 11 lies above the ten digits a 32-bit number can have, so every name
        // counts as unpadded.
        const int least = widths.empty() ? 11 : widths.front();
        for (const Entry &e : g.entries) {
            if (!e.padded && e.digits < least)
                narrowest = qMin(narrowest, int(e.digits));
        }
        // Given f_0001, f_0002, f_10000 and f_1, the widths are {4} and narrowest is 1. That makes
        // two series: 1, 2 and 10000 with figure 4, and f_1 with figure 1, which ends up alone.
        const bool unpadded = narrowest < 10 || widths.empty();
        // The series of unpadded names, when there is one, comes last.
        std::vector<FoundSeries> series(widths.size() + (unpadded ? 1 : 0));
        for (size_t i = 0; i < series.size(); ++i) {
            series[i].prefix = g.prefix;
            series[i].suffix = g.suffix;
            series[i].figure = i < widths.size() ? widths[i] : qMin(narrowest, 10);
            series[i].mixedPadding = series.size() > 1;
        }
        if (series.size() == 1)
            series.front().numbers.reserve(g.entries.size());
        for (const Entry &e : g.entries) {
            size_t at = widths.size();
            if (e.padded) {
                at = size_t(std::lower_bound(widths.begin(), widths.end(), int(e.digits)) -
                            widths.begin());
            } else if (e.digits >= least) {
                // The widest padding not above the digits: with widths 3 and 5, a four-digit
                // number goes to width 3, which writes it unchanged.
                const auto fits = std::upper_bound(widths.begin(), widths.end(), int(e.digits));
                at = size_t(fits - widths.begin() - 1);
            }
            series[at].numbers.push_back(e.value);
        }
        for (FoundSeries &s : series) {
            sortUnique(s.numbers);
            if (s.numbers.size() >= 2) {
                found.push_back(std::move(s));
            } else if (!s.numbers.empty()) {
                QByteArray digits;
                // The name is put together again from its parts: -7 with figure 3 gives "-", "00"
                // and "7". Widening before qAbs keeps the lowest 32-bit number from overflowing.
                QByteArray number = QByteArray::number(qAbs(qint64(s.numbers.front())));
                if (number.size() < s.figure)
                    digits = QByteArray(s.figure - number.size(), '0');
                lone.push_back(s.prefix + (s.numbers.front() < 0 ? "-" : "") + digits + number +
                               s.suffix);
            }
        }
        g.entries = {};
    }
}

FolderReading readFolderSeries(int fd, const FolderReadOptions &options)
{
    FolderReading r;
    SeriesFinder finder;
    finder.keepSingles(options.singles);
    // Grouping the names costs about what reading them costs: done while the next batch is read.
    const int err = engine::readEntriesAhead(
        fd,
        [&](const char *name, unsigned char type) {
            ++r.entries;
            if (engine::isHiddenName(name))
                return true;
            if (options.subfolders && type == DT_UNKNOWN) {
                // The file system does not say: look without following a link.
                struct stat st;
                // A link stays a link, so one to a folder is not listed as a subfolder. If the
                // query fails the type remains unknown and entryPresent() decides.
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode)   ? (unsigned char)DT_DIR
                           : S_ISLNK(st.st_mode) ? (unsigned char)DT_LNK
                                                 : type;
            }
            if (type == DT_DIR && options.subfolders) {
                r.subfolders.emplace_back(name);
                return true;
            }
            if (entryPresent(fd, name, type, options.minSize))
                finder.add(QByteArrayView(name, qsizetype(std::strlen(name))));
            return true;
        },
        [&] {
            if (!options.deadline.hasExpired())
                return true;
            // Running out of time is no failure: the series are made of the names read so far.
            r.complete = false;
            return false;
        });
    if (err != 0)
        raiseQueryFailure(err);
    r.series = finder.take();
    r.numberedSingles = finder.numberedSingles();
    if (options.singles)
        r.singles = finder.singles();
    return r;
}

std::vector<FoundSeries> findSeries(const QByteArray &folder, qint64 minSize,
                                    std::vector<QByteArray> *singles, QDeadlineTimer deadline,
                                    bool *complete, std::vector<QByteArray> *subfolders)
{
    const engine::UniqueFd fd(engine::openFolder(folder));
    // errno must still be the one openFolder() left, so nothing that could change it may come
    // between.
    if (!fd.isValid())
        raiseQueryFailure(errno);
    // A null singles or subfolders pointer also means that the reading does not gather them.
    FolderReading r = readFolderSeries(
        fd.get(), FolderReadOptions{minSize, singles != nullptr, subfolders != nullptr, deadline});
    if (complete)
        *complete = r.complete;
    if (singles)
        *singles = std::move(r.singles);
    if (subfolders)
        *subfolders = std::move(r.subfolders);
    // A member of a local object is not moved by a plain return, so without std::move the list
    // would be copied.
    return std::move(r.series);
}

} // namespace core
