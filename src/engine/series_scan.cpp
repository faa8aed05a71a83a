// SPDX-License-Identifier: MIT
#include "engine/series_scan.h"

#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/in_flight.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

Presence::~Presence() = default;
ScanSink::~ScanSink() = default;

bool QueryEachName::present(std::int32_t n, const NameBuilder &names)
{
    (void)n;
    const std::string_view entry = names.entryName();
    if (entry.empty() || isHiddenName(entry))
        return false;
    if (names.hasNul())
        raiseFailure(BadFileName);
    if (names.entryHasWildcards())
        return wildcardPresent(std::string(names.entryFolder()), entry, m_minSize);
    return statPresent(names.path().data(), m_minSize);
}

bool ReadFolderOnce::read(const std::string &folder, std::int64_t minSize,
                          std::ptrdiff_t maxEntries)
{
    return m_snapshot.read(folder, minSize, maxEntries);
}

void ReadFolderOnce::partsChanged(const NameBuilder &names)
{
    constexpr std::int64_t kWidestBitmap = std::int64_t(1) << 28; // 32 MB
    m_bitmap = std::int64_t(m_high) - m_low < kWidestBitmap;
    m_bits.clear();
    m_numbers.clear();
    m_next = 0;
    if (names.entryHasWildcards() || m_high < m_low)
        return;
    if (!m_bitmap) {
        m_numbers = m_snapshot.numbersIn(names.prefix(), names.suffix(), names.figure());
        return;
    }
    m_bits.assign(size_t((std::int64_t(m_high) - m_low) / 64 + 1), 0);
    m_snapshot.forEachNumber(
        names.prefix(), names.suffix(), names.figure(), [this](std::int32_t n) {
            if (n >= m_low && n <= m_high) {
                const std::uint64_t bit = std::uint64_t(std::int64_t(n) - m_low);
                m_bits[bit / 64] |= std::uint64_t(1) << (bit % 64);
            }
        });
}

bool ReadFolderOnce::present(std::int32_t n, const NameBuilder &names)
{
    const std::string_view entry = names.entryName();
    if (entry.empty() || isHiddenName(entry))
        return false;
    if (names.entryHasWildcards())
        return m_snapshot.matches(entry);
    FolderSnapshot::refuseTooLong(names.entryFolder(), entry);
    if (n < m_low || n > m_high)
        return false;
    if (!m_bitmap) {
        while (m_next < m_numbers.size() && m_numbers[m_next] < n)
            ++m_next;
        return m_next < m_numbers.size() && m_numbers[m_next] == n;
    }
    const std::uint64_t bit = std::uint64_t(std::int64_t(n) - m_low);
    return (m_bits[bit / 64] >> (bit % 64)) & 1;
}

std::optional<std::pair<std::int32_t, std::int32_t>> presentSpan(const Series &series)
{
    const std::ptrdiff_t inner = series.prefixFolderSize();
    FolderSnapshot snapshot;
    snapshot.read(series.folder + series.prefix.substr(0, size_t(inner)), series.minSize);
    // Every name that the scan would take for one of the series, and no other.
    std::optional<std::pair<std::int32_t, std::int32_t>> span;
    snapshot.forEachNumber(std::string_view(series.prefix).substr(size_t(inner)), series.suffix,
                           series.figure, [&span](std::int32_t n) {
                               span = span ? std::pair(std::min(span->first, n),
                                                       std::max(span->second, n))
                                           : std::pair(n, n);
                           });
    return span;
}

std::int64_t estimatedEntries(const std::string &folder)
{
    struct stat st;
    if (::stat(folderPath(folder), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_size <= 0)
        return -1;
    // A folder's size grows with its entries on the common file systems: tmpfs counts 20 bytes
    // an entry, ext4's blocks hold an entry of a short name in 16 to 24 bytes and are some way
    // from full (a folder of 1,000,000 names of 16 characters takes about 32 bytes a name),
    // btrfs counts twice the name. 32 bytes an entry is near the truth on ext4; where it
    // understates (tmpfs) reading still gives up at what is worth reading.
    return std::int64_t(st.st_size) / 32;
}

std::unique_ptr<Presence> presenceFor(const Series &series, Strategy strategy)
{
    auto oneQueryEach = [&series] {
        return std::make_unique<QueriesInFlight>(series.frames, series.minSize);
    };
    if (strategy == Strategy::QueryEach || !series.inOneFolder() || series.frames.isEmpty())
        return oneQueryEach();
    // Reading the folder pays when it is small beside the range; wildcards read it anyway.
    std::ptrdiff_t cap = -1;
    if (strategy == Strategy::Auto && !series.hasWildcards()) {
        const std::int64_t worth = std::min<std::int64_t>(series.frames.size() * 4 + 1024, 1 << 28);
        // Judged before reading: a folder far larger than the range is never read.
        const std::int64_t entries = estimatedEntries(series.folder);
        if (entries > worth)
            return oneQueryEach();
        // A size that says nothing: read, and give up at once past what is worth reading.
        cap = std::ptrdiff_t(worth);
    }
    auto once = std::make_unique<ReadFolderOnce>(series.frames.first(), series.frames.last());
    try {
        if (once->read(series.folder, series.minSize, cap))
            return once;
    } catch (const Failure &f) {
        // A folder that may be searched but not listed (mode 711) is asked name by name.
        if (f.systemError() != EACCES)
            throw;
    }
    return oneQueryEach();
}

void checkFolder(const std::string &folder)
{
    const char *path = folderPath(folder);
    auto fail = [](int err) {
        throw Failure(PathAccessError, describeFailure(PathAccessError), err);
    };
    struct stat st;
    if (::stat(path, &st) != 0)
        fail(errno);
    if (!S_ISDIR(st.st_mode))
        fail(ENOTDIR);
    if (::access(path, X_OK) != 0)
        fail(errno);
}

FolderGone::FolderGone(int systemError)
    : Failure(PathAccessError, describeFailure(PathAccessError), systemError)
{}

SeriesScan::SeriesScan(const FrameSet &frames, int figure, Presence &presence)
    : m_frames(frames), m_cursor(m_frames), m_figure(figure), m_presence(presence)
{}

bool SeriesScan::test(std::string_view folder, std::string_view prefix, std::string_view suffix)
{
    useParts(folder, prefix, suffix);
    return testCurrent();
}

void SeriesScan::useParts(std::string_view folder, std::string_view prefix, std::string_view suffix)
{
    // What the strategy asked ahead stays good while the parts stay the same.
    if (m_partsSet && m_names.folder() == folder && m_names.prefix() == prefix &&
        m_names.suffix() == suffix)
        return;
    m_names.setParts(folder, prefix, suffix, m_figure);
    m_partsSet = true;
    newParts();
}

void SeriesScan::newParts()
{
    m_presence.partsChanged(m_names);
    m_runStarts = true;
    m_folderSeen = false;
}

void SeriesScan::lookAtTheFolder()
{
    // A folder that vanishes makes every name after it missing, so it is looked at again when
    // a run of missing names begins, within a long run, and at the end: a cost of one query a
    // run.
    const std::string folder(m_names.entryFolder());
    struct stat st;
    if (::stat(folderPath(folder), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_folderSeen = true;
        return;
    }
    const int err = errno;
    if (m_folderSeen)
        throw FolderGone(err == 0 ? ENOTDIR : err);
}

void SeriesScan::missingAnswer(std::int32_t n)
{
    // Looked at when a run begins, and every so often within a long one, unless a later query
    // already found something in it.
    if (m_runStarts || ++m_sinceLook >= kLookEvery) {
        if (m_presence.folderSeenSince(n))
            m_folderSeen = true;
        else
            lookAtTheFolder();
        m_sinceLook = 0;
    }
    m_runStarts = false;
}

bool SeriesScan::testCurrent()
{
    const std::int32_t n = m_cursor.number();
    m_names.build(n);
    const bool present = m_presence.present(n, m_names);
    ++m_tested;
    if (present) {
        m_folderSeen = true;
        m_runStarts = true;
    } else {
        ++m_missing;
        missingAnswer(n);
    }
    m_cursor.advance();
    return present;
}

void SeriesScan::finish()
{
    if (m_folderSeen && m_tested > 0)
        lookAtTheFolder();
}

void SeriesScan::run(const Series &series, ScanSink &sink)
{
    useParts(series.folder, series.prefix, series.suffix);
    while (!m_cursor.atEnd()) {
        const std::int32_t n = m_cursor.number();
        // The builder still holds the name after the cursor moved on.
        if (!testCurrent())
            sink.missing(n, m_names.name());
        if ((m_tested & 4095) == 0)
            sink.progress(m_tested, m_missing);
    }
    finish();
}

} // namespace engine
