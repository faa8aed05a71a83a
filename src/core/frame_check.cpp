// SPDX-License-Identifier: MIT
#include "core/frame_check.h"

#include "core/folder.h"
#include "core/frame_bytes.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

using namespace frame_check;

// Judges frame files one by one and then as a series. A single frame passes from checkFrame, which
// opens it and takes its size and time, to checkOpenFrame, which tests for emptiness, then the
// structure its format calls for, then age, and stops at the first fault. The series functions
// open nothing: smallFrames compares sizes with those of the neighbours, and mismatchedFrames
// compares traits with the majority's. sameBytes settles whether two open files are equal by
// reading both. No state is kept between calls.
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

FrameFormat formatOfExtension(QByteArrayView extension)
{
    // One leading dot is optional, so ".EXR" and "exr" give the same format.
    if (extension.startsWith('.'))
        extension = extension.sliced(1);
    const auto is = [extension](const char *word) {
        return extension.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0;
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

static QString timeText(qint64 ns)
{
    // The division drops what is below a millisecond, so two times that differ by less can show
    // the same text.
    return QDateTime::fromMSecsSinceEpoch(ns / 1000000, Qt::UTC).toString(Qt::ISODateWithMs);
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
    // No reader exists for these, so nothing is read and the default verdict stands.
    case FrameFormat::Other:
        break;
    }
    return {};
}

static FrameVerdict structureVerdict(int fd, FrameFormat format, qint64 size, bool full,
                                     FrameTraits *traits)
{
    FrameBytes bytes(fd, size);
    bytes.traits = traits;
    bytes.full = full;
    FrameVerdict verdict = structureOf(bytes, format);
    // 0 stands for no fingerprint, as when the format has no reader and nothing was read; without
    // this such files would all seem alike by their starting hash. Mixing in the size separates
    // files whose blocks read are the same but whose lengths differ.
    if (traits)
        traits->fingerprint = bytes.reads() > 0 ? bytes.fingerprint() ^ quint64(size) : 0;
    return verdict;
}

static FrameVerdict emptyVerdict()
{
    return {FrameFault::Empty, QStringLiteral("0 bytes"), 0};
}

// The descriptor stays the caller's and is not closed here. An empty file returns before the
// traits are touched, so they keep what the caller put there.
FrameVerdict checkOpenFrame(int fd, FrameFormat format, const FrameStat &stat,
                            const FrameCheckOptions &options, FrameTraits *traits)
{
    if (stat.size <= 0)
        return emptyVerdict();
    FrameVerdict verdict;
    try {
        verdict = structureVerdict(fd, format, stat.size, options.full, traits);
    } catch (const std::bad_alloc &) {
        // A frame that needs more than the system gives is not judged; the scan goes on.
        return unreadableVerdict(ENOMEM);
    }
    // A fault in the structure goes before age: a frame both truncated and old is reported as
    // truncated.
    if (!verdict.sound())
        return verdict;
    // Without a limit age is not judged. A file modified exactly at the limit is not stale.
    if (options.newerThanNs && stat.mtimeNs < *options.newerThanNs)
        return {FrameFault::Stale,
                QStringLiteral("modified %1, before %2")
                    .arg(timeText(stat.mtimeNs), timeText(*options.newerThanNs)),
                0};
    return verdict;
}

FrameVerdict checkFrame(int folderFd, const char *name, FrameFormat format,
                        const FrameCheckOptions &options, const std::optional<FrameStat> &stat)
{
    // A size already known to be 0 settles the verdict without opening the file.
    if (stat && stat->size <= 0)
        return emptyVerdict();
    // Opened whatever its format: a frame that cannot be opened is bad in any format.
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    // errno is read at once, before another call can change it.
    if (!fd.isValid())
        return unreadableVerdict(errno);
    FrameStat known;
    // A stat from the caller saves the fstat. If the file has shrunk since, the reads past its new
    // end come back Short.
    if (stat) {
        known = *stat;
    } else {
        struct stat st;
        // Asks the open descriptor, not the name, so size and time belong to the file that is read
        // even if the name is replaced meanwhile.
        if (::fstat(fd.get(), &st) != 0)
            return unreadableVerdict(errno);
        known.size = st.st_size;
        known.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return checkOpenFrame(fd.get(), format, known, options);
}

// Works in two passes: frames below ratio times the median of their neighbours become candidates,
// then runs of candidates that look deliberate are dropped. With sizes 100, 100, 100, 40, 100, 100
// and ratio 0.5, frame 3 has a median of 100, 40 is below 50, and neither neighbour is close to
// it, so it is reported.
std::vector<SmallFrame> smallFrames(const std::vector<qint64> &sizes, double ratio)
{
    constexpr qsizetype kAround = 10;
    constexpr qsizetype kFewest = 5;
    std::vector<SmallFrame> candidates;
    const auto count = qsizetype(sizes.size());
    // Written as a negation so that a NaN ratio is refused along with zero and negative ones.
    if (count < kFewest || !(ratio > 0.0))
        return candidates;
    std::vector<qint64> around;
    around.reserve(2 * kAround);
    for (qsizetype i = 0; i < count; ++i) {
        around.clear();
        // Up to ten frames on each side, fewer near the ends of the series. With at least five
        // frames there are always four or more neighbours, so the median exists.
        for (qsizetype j = std::max<qsizetype>(0, i - kAround);
             j <= std::min(count - 1, i + kAround); ++j) {
            if (j != i)
                around.push_back(sizes[size_t(j)]);
        }
        // Of an even count, the lower of the two middle sizes: where a series turns from large
        // frames to small ones, the first small frame is not taken for a fault.
        const size_t middle = (around.size() - 1) / 2;
        // This reorders around, which does no harm because it is filled anew for each frame.
        std::nth_element(around.begin(), around.begin() + qsizetype(middle), around.end());
        const qint64 median = around[middle];
        if (double(sizes[size_t(i)]) < ratio * double(median))
            candidates.push_back({i, median});
    }
    // Each run of small frames is judged whole. A run that its neighbours lead into (a
    // neighbour that is itself not ratio times larger than the frame of the run beside it: a
    // fade), or one of two frames or more that begins or ends the series (a fade in or out, a
    // pass empty for a part of the shot), is the series' own and none of it is small.
    const auto gradual = [&](qsizetype edge, qsizetype neighbour) {
        // With ratio 0.5, a frame of 40 beside one of 70 is gradual, as 40 is at least 35; beside
        // one of 100 it is not. A neighbour outside the series never counts.
        return neighbour >= 0 && neighbour < count &&
               double(sizes[size_t(edge)]) >= ratio * double(sizes[size_t(neighbour)]);
    };
    std::vector<SmallFrame> found;
    for (size_t from = 0; from < candidates.size();) {
        size_t to = from + 1;
        // Candidates were added in the order of their index, so a run is a stretch of consecutive
        // ones.
        while (to < candidates.size() && candidates[to].index == candidates[to - 1].index + 1)
            ++to;
        const qsizetype first = candidates[from].index;
        const qsizetype last = candidates[to - 1].index;
        const bool atAnEnd = first == 0 || last == count - 1;
        // A single small frame at either end is still reported, since a write cut off at the last
        // frame looks just like that; only a longer run there is excused.
        const bool shared =
            gradual(first, first - 1) || gradual(last, last + 1) || (atAnEnd && last > first);
        if (!shared)
            found.insert(found.end(), candidates.begin() + qsizetype(from),
                         candidates.begin() + qsizetype(to));
        from = to;
    }
    return found;
}

// For each trait the value held by more than half of the frames that give one is taken as the
// series' own, and frames with another value are reported. The result is in index order with at
// most one entry a frame, even if several traits differ.
std::vector<MismatchedFrame> mismatchedFrames(const std::vector<FrameTraits> &traits)
{
    constexpr size_t kFewest = 3;
    struct Trait
    {
        QString FrameTraits::*value;
        const char *what;
        // The display window is empty where it is the data window: a value too, for the frames
        // that give a resolution.
        bool emptyCounts;
    };
    // The order matters: the first trait that differs is the one named for a frame.
    static const Trait kTraits[] = {
        {&FrameTraits::resolution, "", false},
        {&FrameTraits::display, "display window ", true},
        {&FrameTraits::channels, "channels ", false},
        {&FrameTraits::pixelType, "pixel type ", false},
        {&FrameTraits::compression, "compression ", false},
    };
    // An empty text means that no mismatch has been found for that frame yet.
    std::vector<QString> found(traits.size());
    for (const Trait &trait : kTraits) {
        std::map<QString, size_t> counts;
        size_t given = 0;
        for (const FrameTraits &t : traits) {
            const QString &value = t.*trait.value;
            if (value.isEmpty() && !(trait.emptyCounts && !t.resolution.isEmpty()))
                continue;
            ++counts[value];
            ++given;
        }
        // With fewer than three values there is no series to speak of, and with one distinct value
        // nothing differs.
        if (given < kFewest || counts.size() < 2)
            continue;
        const auto most =
            std::max_element(counts.begin(), counts.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; });
        // Exactly half is not enough: two against two names nobody, while three against two
        // reports the two. This also makes it irrelevant which of several tied values max_element
        // picks.
        if (2 * most->second <= given)
            continue;
        const auto shown = [&trait](const QString &value) {
            return value.isEmpty() && trait.emptyCounts ? QStringLiteral("the data window") : value;
        };
        for (size_t i = 0; i < traits.size(); ++i) {
            const QString &value = traits[i].*trait.value;
            // Skips frames already reported, those that agree, and those that do not give this
            // trait; a missing value is no mismatch.
            if (!found[i].isEmpty() || value == most->first ||
                (value.isEmpty() && !(trait.emptyCounts && !traits[i].resolution.isEmpty())))
                continue;
            found[i] = QStringLiteral("%1%2 where the series is %3")
                           .arg(QLatin1StringView(trait.what), shown(value), shown(most->first));
        }
    }
    std::vector<MismatchedFrame> out;
    for (size_t i = 0; i < found.size(); ++i) {
        if (!found[i].isEmpty())
            out.push_back({qsizetype(i), found[i]});
    }
    return out;
}

// Compares the first size bytes of both files, so the caller must know that both have that size.
// False also comes from a failed read or an early end, and is then no proof of a difference. pread
// leaves the descriptors' own positions alone.
bool sameBytes(int fdA, int fdB, qint64 size)
{
    constexpr qsizetype kBlock = 1 << 16;
    std::vector<char> a(static_cast<size_t>(kBlock));
    std::vector<char> b(static_cast<size_t>(kBlock));
    const auto readAt = [](int fd, char *out, qsizetype length, qint64 offset) {
        for (qsizetype done = 0; done < length;) {
            const ssize_t got = ::pread(fd, out + done, size_t(length - done), offset + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    };
    for (qint64 at = 0; at < size; at += kBlock) {
        // The last block is shorter: 70000 bytes are compared as 65536 and then 4464.
        const qsizetype length = qsizetype(std::min<qint64>(kBlock, size - at));
        if (!readAt(fdA, a.data(), length, at) || !readAt(fdB, b.data(), length, at) ||
            std::memcmp(a.data(), b.data(), size_t(length)) != 0)
            return false;
    }
    return true;
}

QString smallDetail(qint64 size, qint64 median)
{
    return QStringLiteral("%1 bytes, the median of the frames around it is %2")
        .arg(size)
        .arg(median);
}

} // namespace core
