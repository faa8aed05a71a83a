// SPDX-License-Identifier: MIT
#pragma once

#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/frame_set.h"
#include "engine/name_builder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// How a scan asks whether the names of a series are present. Every way gives the same
// answers and the same failures as the presence test.
class Presence
{
  public:
    Presence() = default;
    virtual ~Presence();
    Presence(const Presence &) = delete;
    Presence &operator=(const Presence &) = delete;

    // The parts of the names changed: the names asked from now on are built from them.
    virtual void partsChanged(const NameBuilder &names) { (void)names; }
    // Whether the name of number n that names holds now is present. Numbers come in
    // ascending order.
    virtual bool present(std::int32_t n, const NameBuilder &names) = 0;
    // Right after number n was answered missing: whether a query made after the one that
    // answered n found an entry in the same folder, so that the folder was there since.
    virtual bool folderSeenSince(std::int32_t n)
    {
        (void)n;
        return false;
    }
};

// One query of the file system for each name.
class QueryEachName : public Presence
{
  public:
    explicit QueryEachName(std::int64_t minSize = 0) : m_minSize(minSize) {}
    bool present(std::int32_t n, const NameBuilder &names) override;

  private:
    std::int64_t m_minSize;
};

// The folder read once, the names looked up in what was read. For series whose names all lie
// in that one folder.
class ReadFolderOnce : public Presence
{
  public:
    // For numbers from low to high.
    ReadFolderOnce(std::int32_t low, std::int32_t high) : m_low(low), m_high(high) {}
    // Reads the folder (the code page's bytes, as it is joined to the names); gives up at more
    // than maxEntries entries that count (never when negative), returning false.
    bool read(const std::string &folder, std::int64_t minSize, std::ptrdiff_t maxEntries = -1);
    void partsChanged(const NameBuilder &names) override;
    bool present(std::int32_t n, const NameBuilder &names) override;

  private:
    FolderSnapshot m_snapshot;
    std::int32_t m_low;
    std::int32_t m_high;
    // The numbers present: one bit each from m_low on, or, for a span too wide for that, in
    // ascending order.
    bool m_bitmap = false;
    std::vector<std::uint64_t> m_bits;
    std::vector<std::int32_t> m_numbers;
    size_t m_next = 0;
};

// QueryEach asks name by name, with the queries kept in flight where they are slow.
enum class Strategy { QueryEach, ReadOnce, Auto };

// A series named by bytes: the folder as it is joined to the names, the parts of the names,
// the numbers to test, the smallest size that counts.
struct Series
{
    std::string folder;
    std::string prefix;
    std::string suffix;
    int figure = 4;
    FrameSet frames;
    std::int64_t minSize = 0;

    // Whether every name lies in the folder itself.
    bool inOneFolder() const
    {
        return prefix.find('/') == std::string::npos && suffix.find('/') == std::string::npos;
    }
    // The length of the folder part of the prefix (renders/ of renders/f_), when the names lie
    // in that one sub-folder; 0 when they lie in the folder itself or, with wildcards there, in
    // many.
    std::ptrdiff_t prefixFolderSize() const
    {
        const std::size_t slash = prefix.rfind('/');
        const std::size_t size = slash == std::string::npos ? 0 : slash + 1;
        const std::string_view part = std::string_view(prefix).substr(0, size);
        return part.find_first_of("*?") != std::string_view::npos ? 0 : std::ptrdiff_t(size);
    }
    bool hasWildcards() const
    {
        return prefix.find_first_of("*?") != std::string::npos ||
               suffix.find_first_of("*?") != std::string::npos;
    }
};

// The way of asking that suits the series: Auto reads the folder when that is cheaper than a
// query for each name, judged from the folder's size before it is read, or the names have
// wildcards. A folder that may be searched but not listed is asked name by name, whatever the
// strategy, so that every strategy gives the same answers. Fails as the presence test does
// when the folder cannot be read otherwise.
std::unique_ptr<Presence> presenceFor(const Series &series, Strategy strategy);

// The first and the last frame of the series that are there, as its scan would find them, from
// one reading of the folder its names lie in; nothing when none is. Fails as the presence test
// does when that folder cannot be read.
std::optional<std::pair<std::int32_t, std::int32_t>> presentSpan(const Series &series);

// How many entries the folder (the code page's bytes) holds, judged from its size without
// reading it; -1 when its size says nothing.
std::int64_t estimatedEntries(const std::string &folder);

// Fails, with the system's reason, when the folder (the code page's bytes; the empty text is
// the working folder) is not a folder that can be searched: so that a folder that is not there
// is never "everything missing".
void checkFolder(const std::string &folder);

// The folder of the names was there during the scan and is gone (removed, unmounted): what
// follows would read as "everything missing".
class FolderGone : public Failure
{
  public:
    explicit FolderGone(int systemError);
};

// Where the answers of a whole run go.
class ScanSink
{
  public:
    ScanSink() = default;
    virtual ~ScanSink();
    ScanSink(const ScanSink &) = delete;
    ScanSink &operator=(const ScanSink &) = delete;

    // A missing name (without the folder) and its number, in ascending order.
    virtual void missing(std::int32_t n, std::string_view name) = 0;
    // How far the run has got, every few thousand numbers.
    virtual void progress(std::int64_t tested, std::int64_t missing)
    {
        (void)tested;
        (void)missing;
    }
};

// One scan of a series: each number, in ascending order, answered present or missing. A caller
// either steps it one number at a time with the texts of that moment, or runs it whole.
class SeriesScan
{
  public:
    SeriesScan(const FrameSet &frames, int figure, Presence &presence);

    bool atEnd() const { return m_cursor.atEnd(); }
    // The number tested next.
    std::int32_t number() const { return m_cursor.number(); }
    std::int64_t tested() const { return m_tested; }
    std::int64_t missing() const { return m_missing; }

    // Tests the number with the folder (as it is joined to the name), prefix and suffix as
    // they stand now, as the code page's bytes, and moves on to the next number.
    bool test(std::string_view folder, std::string_view prefix, std::string_view suffix);

    // Tests every number left with the series' parts, handing each missing name to the sink.
    void run(const Series &series, ScanSink &sink);

    // After the last number: fails with FolderGone when the folder of the names went away
    // since it was seen. run() does this itself.
    void finish();

  private:
    bool testCurrent();
    void newParts();
    void useParts(std::string_view folder, std::string_view prefix, std::string_view suffix);
    // Whether the folder the names are looked for in is there; FolderGone when it was seen
    // before and is not any more.
    void lookAtTheFolder();
    void missingAnswer(std::int32_t n);
    static constexpr int kLookEvery = 1024;

    FrameSet m_frames;
    FrameSet::Cursor m_cursor;
    int m_figure;
    Presence &m_presence;
    NameBuilder m_names;
    bool m_partsSet = false;
    std::int64_t m_tested = 0;
    std::int64_t m_missing = 0;
    // A run of missing names starts with the next one.
    bool m_runStarts = true;
    bool m_folderSeen = false;
    int m_sinceLook = 0;
};

} // namespace engine
