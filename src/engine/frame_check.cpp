// SPDX-License-Identifier: MIT
#include "engine/frame_check.h"

#include "engine/folder.h"
#include "engine/frame_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

using namespace frame_check;

// Judges single frame files and looks for odd ones out in a series. checkFrame opens a file and
// hands it to checkOpenFrame, or to checkOpenFrameOfUnknownSize when the caller has no stat;
// either way the reader of the format gives the verdict, and an age limit is applied only to a
// frame found sound. smallFrames and mismatchedFrames open nothing: they take the sizes or traits
// of a whole series, and the position in that list is the index they report.
static char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

const char *faultName(FrameFault fault)
{
    switch (fault) {
    case FrameFault::None:
        return "";
    case FrameFault::Empty:
        return "empty";
    case FrameFault::Truncated:
        return "truncated";
    case FrameFault::Corrupt:
        return "corrupt";
    case FrameFault::Small:
        return "small";
    case FrameFault::Stale:
        return "stale";
    case FrameFault::Unreadable:
        return "unreadable";
    case FrameFault::Mismatch:
        return "mismatch";
    case FrameFault::Duplicate:
        return "duplicate";
    }
    return "";
}

FrameFormat formatOfExtension(std::string_view extension)
{
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    // Only the extension is folded to lower case, so the words compared with must be lower case
    // already. The lengths have to agree too: ".JPG" loses its dot and matches "jpg", while "jp"
    // matches nothing.
    const auto is = [extension](std::string_view word) {
        return std::equal(extension.begin(), extension.end(), word.begin(), word.end(),
                          [](char a, char b) { return lowerAscii(a) == b; });
    };
    if (is("exr"))
        return FrameFormat::Exr;
    if (is("png"))
        return FrameFormat::Png;
    if (is("jpg") || is("jpeg") || is("jpe"))
        return FrameFormat::Jpeg;
    if (is("tif") || is("tiff"))
        return FrameFormat::Tiff;
    if (is("dpx"))
        return FrameFormat::Dpx;
    return FrameFormat::Other;
}

// The time as 2026-12-20T14:00:00.123Z, to the millisecond (toward zero); "" for a year
// outside 0 to 9999.
static std::string timeText(std::int64_t ns)
{
    const std::int64_t ms = ns / 1000000;
    std::int64_t seconds = ms / 1000;
    std::int64_t milli = ms % 1000;
    // Division rounds toward zero, so a time before 1970 can leave a negative remainder, which is
    // borrowed from the seconds. For -1500000 ns, ms is -1, seconds 0 and milli -1; that becomes
    // second -1 and milli 999, printed as 1969-12-31T23:59:59.999Z.
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    const auto when = std::time_t(seconds);
    struct tm parts;
    if (::gmtime_r(&when, &parts) == nullptr || parts.tm_year + 1900 < 0 ||
        parts.tm_year + 1900 > 9999)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  int(milli));
    return text;
}

static FrameVerdict structureOf(FrameBytes &bytes, FrameFormat format)
{
    switch (format) {
    case FrameFormat::Exr:
        return checkExr(bytes);
    case FrameFormat::Png:
        return checkPng(bytes);
    case FrameFormat::Jpeg:
        return checkJpeg(bytes);
    case FrameFormat::Tiff:
        return checkTiff(bytes);
    case FrameFormat::Dpx:
        return checkDpx(bytes);
    // No reader exists for these, so nothing of the content is read and the verdict is a default
    // one.
    case FrameFormat::Other:
        break;
    }
    return {};
}

static FrameVerdict structureVerdict(int fd, FrameFormat format, std::int64_t size, bool full,
                                     FrameTraits *traits)
{
    FrameBytes bytes(fd, size);
    bytes.traits = traits;
    bytes.full = full;
    FrameVerdict verdict = structureOf(bytes, format);
    // The hash covers only the blocks that were read, so the size is folded in to part files that
    // agree in those blocks but not in length. When nothing was read the fingerprint is 0.
    if (traits)
        traits->fingerprint = bytes.reads() > 0 ? bytes.fingerprint() ^ std::uint64_t(size) : 0;
    return verdict;
}

static FrameVerdict emptyVerdict()
{
    return {FrameFault::Empty, Text("0 bytes"), 0};
}

FrameVerdict checkOpenFrame(int fd, FrameFormat format, const FrameStat &stat,
                            const FrameCheckOptions &options, FrameTraits *traits)
{
    // Comes first because the format readers expect a file of at least one byte.
    if (stat.size <= 0)
        return emptyVerdict();
    FrameVerdict verdict;
    try {
        verdict = structureVerdict(fd, format, stat.size, options.full, traits);
    } catch (const std::bad_alloc &) {
        // A frame that needs more than the system gives is not judged; the scan goes on.
        return unreadableVerdict(ENOMEM);
    }
    if (!verdict.sound())
        return verdict;
    // Reached only by a sound frame, so a structural fault wins over staleness. A frame modified
    // exactly at the limit is not stale.
    if (options.newerThanNs && stat.mtimeNs < *options.newerThanNs)
        return {FrameFault::Stale,
                Text("modified %1, before %2")
                    .arg(timeText(stat.mtimeNs), timeText(*options.newerThanNs)),
                0};
    return verdict;
}

FrameVerdict checkOpenFrameOfUnknownSize(int fd, FrameFormat format,
                                         const FrameCheckOptions &options, FrameTraits *traits,
                                         std::int64_t &size)
{
    // Stays -1 when the size is never learned, as when fstat fails below.
    size = -1;
    // An age limit needs the modification time, which only the fstat below supplies, so this way
    // is closed to it.
    if (format == FrameFormat::Exr && !options.full && !options.newerThanNs) {
        // The reads tell where a sound frame ends; the size is asked only where they do not.
        try {
            FrameBytes bytes(fd);
            bytes.traits = traits;
            FrameVerdict verdict = checkExr(bytes);
            // The verdict stands only if settleEnd has fixed the real size and no read met the end
            // of the file early. Otherwise it rests on the assumed size of 1 << 60, and the frame
            // is judged again with the size from fstat.
            if (verdict.sound() && !bytes.provisional() && !bytes.ranShort()) {
                size = bytes.size();
                // Folded as in structureVerdict; change both together, or fingerprints from the
                // two routes no longer compare.
                if (traits)
                    traits->fingerprint = bytes.fingerprint() ^ std::uint64_t(size);
                return verdict;
            }
        } catch (const std::bad_alloc &) {
            // Judged again below, with the size known.
        }
        // The abandoned attempt may have filled some traits, which must not mix with those of the
        // second one.
        if (traits)
            *traits = FrameTraits{};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return unreadableVerdict(errno);
    size = st.st_size;
    const FrameStat known{st.st_size,
                          std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return checkOpenFrame(fd, format, known, options, traits);
}

FrameVerdict checkFrame(int folderFd, const char *name, FrameFormat format,
                        const FrameCheckOptions &options, const std::optional<FrameStat> &stat)
{
    // A size already known to be 0 is answered without opening, so such a frame is reported empty
    // even if it could not be opened.
    if (stat && stat->size <= 0)
        return emptyVerdict();
    // Opened whatever its format: a frame that cannot be opened is bad in any format.
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.isValid())
        return unreadableVerdict(errno);
    if (!stat) {
        std::int64_t size = -1;
        return checkOpenFrameOfUnknownSize(fd.get(), format, options, nullptr, size);
    }
    return checkOpenFrame(fd.get(), format, *stat, options);
}

// Works in two passes: first each frame is held against the median of up to ten neighbours on
// either side, then each run of adjacent candidates is kept or dropped as a whole. The result is
// in ascending order of index.
std::vector<SmallFrame> smallFrames(const std::vector<std::int64_t> &sizes, double ratio)
{
    constexpr std::int64_t kAround = 10;
    constexpr std::int64_t kFewest = 5;
    std::vector<SmallFrame> candidates;
    const auto count = std::int64_t(sizes.size());
    // The comparison is written negated so that a NaN ratio is turned away too. At least five
    // frames also means at least four neighbours for each, so the window is never empty and its
    // size less one cannot wrap.
    if (count < kFewest || !(ratio > 0.0))
        return candidates;
    std::vector<std::int64_t> around;
    around.reserve(2 * kAround);
    for (std::int64_t i = 0; i < count; ++i) {
        around.clear();
        for (std::int64_t j = std::max<std::int64_t>(0, i - kAround);
             j <= std::min(count - 1, i + kAround); ++j) {
            if (j != i)
                around.push_back(sizes[size_t(j)]);
        }
        // Of an even count, the lower of the two middle sizes: where a series turns from large
        // frames to small ones, the first small frame is not taken for a fault.
        const size_t middle = (around.size() - 1) / 2;
        // Only the middle element needs its sorted place. For neighbours 10, 20, 900 and 1000,
        // middle is (4 - 1) / 2 = 1 and the median is 20.
        std::nth_element(around.begin(), around.begin() + std::int64_t(middle), around.end());
        const std::int64_t median = around[middle];
        if (double(sizes[size_t(i)]) < ratio * double(median))
            candidates.push_back({i, median});
    }
    // Each run of small frames is judged whole. A run that its neighbours lead into (a
    // neighbour that is itself not ratio times larger than the frame of the run beside it: a
    // fade), or one of two frames or more that begins or ends the series (a fade in or out, a
    // pass empty for a part of the shot), is the series' own and none of it is small.
    const auto gradual = [&](std::int64_t edge, std::int64_t neighbour) {
        // The range test comes first, so a run at either end of the series never reads outside
        // sizes. With ratio 0.5, a frame of 40 beside one of 70 is gradual (40 >= 35), but beside
        // one of 100 it is not (40 < 50).
        return neighbour >= 0 && neighbour < count &&
               double(sizes[size_t(edge)]) >= ratio * double(sizes[size_t(neighbour)]);
    };
    std::vector<SmallFrame> found;
    for (size_t from = 0; from < candidates.size();) {
        size_t to = from + 1;
        // Candidates were added in index order, so a run is a stretch whose indices rise by one.
        while (to < candidates.size() && candidates[to].index == candidates[to - 1].index + 1)
            ++to;
        const std::int64_t first = candidates[from].index;
        const std::int64_t last = candidates[to - 1].index;
        const bool atAnEnd = first == 0 || last == count - 1;
        // With ratio 0.5, sizes 100, 100, 100, 100, 10, 10 give a run of two that ends the series,
        // and it is dropped. With a single 10 at the end, last equals first and the frame is
        // reported.
        const bool shared =
            gradual(first, first - 1) || gradual(last, last + 1) || (atAnEnd && last > first);
        if (!shared)
            found.insert(found.end(), candidates.begin() + std::int64_t(from),
                         candidates.begin() + std::int64_t(to));
        from = to;
    }
    return found;
}

// For each trait in turn, finds the value held by more than half of the frames that give one, and
// notes the frames that differ from it. A frame without a value is neither counted nor reported,
// except where emptyCounts makes the empty text a value.
std::vector<MismatchedFrame> mismatchedFrames(const std::vector<FrameTraits> &traits)
{
    constexpr size_t kFewest = 3;
    struct Trait
    {
        std::string FrameTraits::*value;
        const char *what;
        // The display window is empty where it is the data window: a value too, for the frames
        // that give a resolution.
        bool emptyCounts;
    };
    // The order matters: a frame keeps only the first mismatch found, so one that differs in
    // resolution and channels is reported for its resolution.
    static const Trait kTraits[] = {
        {&FrameTraits::resolution, "", false},
        {&FrameTraits::display, "display window ", true},
        {&FrameTraits::channels, "channels ", false},
        {&FrameTraits::pixelType, "pixel type ", false},
        {&FrameTraits::compression, "compression ", false},
    };
    // One text for each frame, at the same index as its traits; empty means no mismatch so far.
    std::vector<std::string> found(traits.size());
    for (const Trait &trait : kTraits) {
        std::map<std::string, size_t> counts;
        size_t given = 0;
        for (const FrameTraits &t : traits) {
            const std::string &value = t.*trait.value;
            if (value.empty() && !(trait.emptyCounts && !t.resolution.empty()))
                continue;
            ++counts[value];
            ++given;
        }
        if (given < kFewest || counts.size() < 2)
            continue;
        const auto most =
            std::max_element(counts.begin(), counts.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; });
        // A strict majority is required: 3 of 5 passes (6 > 5), 2 of 4 does not (4 <= 4). This
        // also means that a tie for the largest count never reaches the comparison, so the order
        // of the map has no say.
        if (2 * most->second <= given)
            continue;
        const auto shown = [&trait](const std::string &value) {
            return value.empty() && trait.emptyCounts ? Text("the data window") : value;
        };
        for (size_t i = 0; i < traits.size(); ++i) {
            const std::string &value = traits[i].*trait.value;
            if (!found[i].empty() || value == most->first ||
                (value.empty() && !(trait.emptyCounts && !traits[i].resolution.empty())))
                continue;
            found[i] = Text("%1%2 where the series is %3")
                           .arg(std::string_view(trait.what), shown(value), shown(most->first));
        }
    }
    std::vector<MismatchedFrame> out;
    for (size_t i = 0; i < found.size(); ++i) {
        if (!found[i].empty())
            out.push_back({std::int64_t(i), found[i]});
    }
    return out;
}

// False means that the bytes differ, or that either file could not be read up to size; the two
// cases are not told apart. A size of 0 gives true without a read. The descriptors' own offsets
// are left alone, since pread takes its position as an argument.
bool sameBytes(int fdA, int fdB, std::int64_t size)
{
    constexpr std::int64_t kBlock = 1 << 16;
    std::vector<char> a(static_cast<size_t>(kBlock));
    std::vector<char> b(static_cast<size_t>(kBlock));
    const auto readAt = [](int fd, char *out, std::int64_t length, std::int64_t offset) {
        for (std::int64_t done = 0; done < length;) {
            const ssize_t got = ::pread(fd, out + done, size_t(length - done), offset + done);
            if (got < 0 && errno == EINTR)
                continue;
            // A result of 0 is the end of the file before length bytes were had; without this test
            // the loop would never finish.
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    };
    for (std::int64_t at = 0; at < size; at += kBlock) {
        // The last block may be shorter: a size of 70000 is compared as 65536 bytes and then 4464.
        const std::int64_t length = std::int64_t(std::min<std::int64_t>(kBlock, size - at));
        if (!readAt(fdA, a.data(), length, at) || !readAt(fdB, b.data(), length, at) ||
            std::memcmp(a.data(), b.data(), size_t(length)) != 0)
            return false;
    }
    return true;
}

std::string smallDetail(std::int64_t size, std::int64_t median)
{
    return Text("%1 bytes, the median of the frames around it is %2").arg(size).arg(median);
}

} // namespace engine
