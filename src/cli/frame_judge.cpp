// SPDX-License-Identifier: MIT
#include "cli/frame_judge.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/json.h"
#include "cli/texts.h"
#include "engine/conversions.h"
#include "engine/folder.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

// Enough files at once to hide a share's round trips; on a local disk they cost little more
// than the threads themselves.
constexpr int kMostThreads = 32;
// Frames a thread takes at least: a thread costs about what a few local files cost.
constexpr std::ptrdiff_t kFramesEach = 4;
// Series judged together, each with its folder held open.
constexpr size_t kSeriesABatch = 256;
// What a frame takes at most, on average, when its file makes no wait; and the frames' worth
// of time that the first frames may take before threads are started on one CPU.
constexpr std::chrono::microseconds kQuickFrame{50};
constexpr size_t kQuickSlack = 4;

// The CPUs this process may run on; 0 when that cannot be learned.
int cpusOfThisProcess()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
}

std::string reasonOf(int err)
{
    char buffer[256];
    // The GNU strerror_r, safe in any thread.
    return ::strerror_r(err, buffer, sizeof buffer);
}

// The format that the name's extension names.
engine::FrameFormat formatOf(std::string_view name)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return engine::FrameFormat::Other;
    return engine::formatOfExtension(name.substr(dot + 1));
}

// The blanks around a --newer-than value that do not count: ASCII's white space, and the
// spaces and separators of Unicode as UTF-8.
std::string_view trimmedValue(std::string_view s)
{
    static constexpr std::string_view kSpaces[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                                   "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                   "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                                   "\u2029", "\u202f", "\u205f", "\u3000"};
    auto blankAt = [&](bool front) -> size_t {
        if (s.empty())
            return 0;
        const char c = front ? s.front() : s.back();
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return 1;
        for (const std::string_view space : kSpaces) {
            if (front ? s.substr(0, space.size()) == space
                      : s.size() >= space.size() && s.substr(s.size() - space.size()) == space)
                return space.size();
        }
        return 0;
    };
    for (size_t n = blankAt(true); n > 0; n = blankAt(true))
        s.remove_prefix(n);
    for (size_t n = blankAt(false); n > 0; n = blankAt(false))
        s.remove_suffix(n);
    return s;
}

// A whole number of 64 bits: ASCII white space around, one sign, decimal digits.
std::optional<std::int64_t> wholeNumber(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || (s.front() == '-' && s.size() == 1))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (err != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Two ASCII digits at the start of s, within [least, most].
bool twoDigits(std::string_view s, int least, int most, int &out)
{
    if (s.size() < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
        return false;
    out = (s[0] - '0') * 10 + (s[1] - '0');
    return out >= least && out <= most;
}

// A date, and a time of day, in local time: 2026-12-20, 2026-12-20T14:00, "2026-12-20 14:00",
// each time with or without :ss; a year of four digits, after a '-' for a year before the
// first. Nanoseconds since the epoch, as 64 bits hold them.
std::optional<std::int64_t> localDateTime(std::string_view t)
{
    const bool before = !t.empty() && t.front() == '-';
    if (before)
        t.remove_prefix(1);
    if (t.size() != 10 && t.size() != 16 && t.size() != 19)
        return std::nullopt;
    int year = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        year = year * 10 + (t[i] - '0');
    }
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (year == 0 || t[4] != '-' || !twoDigits(t.substr(5), 1, 12, month) || t[7] != '-' ||
        !twoDigits(t.substr(8), 1, 31, day))
        return std::nullopt;
    if (t.size() > 10 && ((t[10] != 'T' && t[10] != ' ') || !twoDigits(t.substr(11), 0, 23, hour) ||
                          t[13] != ':' || !twoDigits(t.substr(14), 0, 59, minute)))
        return std::nullopt;
    if (t.size() > 16 && (t[16] != ':' || !twoDigits(t.substr(17), 0, 59, second)))
        return std::nullopt;
    // No year 0: the year before the first is -1, as the proleptic Gregorian calendar counts.
    const int astronomical = before ? 1 - year : year;
    const bool leap = astronomical % 4 == 0 && (astronomical % 100 != 0 || astronomical % 400 == 0);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    std::tm local{};
    local.tm_year = astronomical - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // A time the clocks skip (the hour that summer time leaves out) is no time.
    if (local.tm_year != astronomical - 1900 || local.tm_mon != month - 1 || local.tm_mday != day ||
        local.tm_hour != hour || local.tm_min != minute || local.tm_sec != second)
        return std::nullopt;
    // Milliseconds times a million, wrapping as 64 bits do.
    return std::int64_t(std::uint64_t(std::int64_t(seconds) * 1000) * 1000000u);
}

struct Judged
{
    engine::FrameVerdict verdict;
    // The size, -1 when it could not be learned.
    std::int64_t size = -1;
    engine::FrameTraits traits;
};

Judged judgeOne(int folderFd, const FrameToJudge &f, const engine::FrameCheckOptions &options)
{
    Judged j;
    if (f.error != 0) {
        j.verdict = {engine::FrameFault::Unreadable, reasonOf(f.error), f.error};
        return j;
    }
    const engine::UniqueFd fd(
        ::openat(folderFd, f.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.isValid()) {
        const int err = errno;
        j.verdict = {engine::FrameFault::Unreadable, reasonOf(err), err};
        return j;
    }
    // The size is asked of the file only where its reads do not tell it.
    j.verdict =
        engine::checkOpenFrameOfUnknownSize(fd.get(), formatOf(f.name), options, &j.traits, j.size);
    return j;
}

// Whether two frames look alike: the same size and the same fingerprint of what was read.
bool lookAlike(const Judged &a, const Judged &b)
{
    return a.size == b.size && a.size > 0 && b.traits.fingerprint != 0 &&
           a.traits.fingerprint == b.traits.fingerprint;
}

// The frames that copy, byte for byte, the sound frame before them (of those given, in
// order). Frames of little content (under a quarter of the series' median size: black, empty
// passes) are alike by nature and no copies; so are the frames of a series whose sound frames
// mostly look alike (a hold, a matte that does not move): none of them is judged a copy.
std::vector<size_t> copiesIn(int folderFd, const std::vector<FrameToJudge> &frames,
                             const std::vector<Judged> &judged, const std::vector<size_t> &sound,
                             std::int64_t seriesMedian)
{
    std::vector<size_t> copies;
    size_t alike = 0;
    for (size_t k = 1; k < sound.size(); ++k)
        alike += lookAlike(judged[sound[k - 1]], judged[sound[k]]) ? 1 : 0;
    if (sound.size() < 2 || 2 * alike > sound.size() - 1)
        return copies;
    for (size_t k = 1; k < sound.size(); ++k) {
        const size_t before = sound[k - 1];
        const size_t i = sound[k];
        if (!lookAlike(judged[before], judged[i]) ||
            double(judged[i].size) < engine::kDefaultSmallRatio * double(seriesMedian))
            continue;
        const engine::UniqueFd first(
            ::openat(folderFd, frames[before].name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        const engine::UniqueFd second(
            ::openat(folderFd, frames[i].name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (first.isValid() && second.isValid() &&
            engine::sameBytes(first.get(), second.get(), judged[i].size))
            copies.push_back(i);
    }
    return copies;
}

// The bad frames of a series judged frame by frame, with its small frames: among the frames
// whose size is known, bad ones too; a frame bad for another reason keeps that one. Then the
// frames whose picture is not the series' and the copies of the frame before them.
std::vector<BadFrame> verdictsOf(int folderFd, const std::vector<FrameToJudge> &frames,
                                 std::vector<Judged> &judged, const CheckRequest &check)
{
    std::vector<std::int64_t> sizes;
    std::vector<size_t> sized;
    sizes.reserve(frames.size());
    sized.reserve(frames.size());
    for (size_t i = 0; i < judged.size(); ++i) {
        if (judged[i].size >= 0) {
            sizes.push_back(judged[i].size);
            sized.push_back(i);
        }
    }
    for (const engine::SmallFrame &s : engine::smallFrames(sizes, check.smallRatio)) {
        Judged &j = judged[sized[size_t(s.index)]];
        if (j.verdict.sound())
            j.verdict = {engine::FrameFault::Small, engine::smallDetail(j.size, s.median), 0};
    }
    std::vector<engine::FrameTraits> traits;
    traits.reserve(judged.size());
    for (const Judged &j : judged)
        traits.push_back(j.traits);
    for (const engine::MismatchedFrame &m : engine::mismatchedFrames(traits)) {
        Judged &j = judged[size_t(m.index)];
        if (j.verdict.sound())
            j.verdict = {engine::FrameFault::Mismatch, m.detail, 0};
    }
    if (folderFd >= 0 && !sizes.empty()) {
        std::vector<std::int64_t> ordered = sizes;
        const size_t middle = (ordered.size() - 1) / 2;
        std::nth_element(ordered.begin(), ordered.begin() + std::ptrdiff_t(middle), ordered.end());
        std::vector<size_t> sound;
        for (size_t i = 0; i < judged.size(); ++i) {
            if (judged[i].verdict.sound())
                sound.push_back(i);
        }
        // Each copy names the sound frame before it, a copy too where copies follow each other.
        size_t k = 0;
        for (const size_t i : copiesIn(folderFd, frames, judged, sound, ordered[middle])) {
            while (sound[k + 1] != i)
                ++k;
            judged[i].verdict = {engine::FrameFault::Duplicate,
                                 engine::Text("a copy, byte for byte, of %1")
                                     .arg(shownText(frames[sound[k]].name))
                                     .str(),
                                 0};
        }
    }
    std::vector<BadFrame> bad;
    for (size_t i = 0; i < judged.size(); ++i) {
        if (!judged[i].verdict.sound())
            bad.push_back({frames[i].frame, frames[i].name, judged[i].verdict.fault,
                           judged[i].verdict.detail, judged[i].verdict.systemError});
    }
    return bad;
}

} // namespace

std::vector<std::vector<BadFrame>> judgeSeries(const std::vector<SeriesToJudge> &series,
                                               const CheckRequest &check)
{
    std::vector<std::vector<BadFrame>> bad(series.size());
    engine::FrameCheckOptions options;
    options.newerThanNs = check.newerThanNs;
    options.full = check.full;
    std::vector<std::vector<Judged>> judged(series.size());
    // A batch of series at a time, each folder held open while its frames are judged: never
    // more folders open than a batch.
    for (size_t from = 0; from < series.size();) {
        std::vector<engine::UniqueFd> folders;
        // Every frame of the batch: its series and its place there.
        std::vector<std::pair<size_t, size_t>> work;
        size_t to = from;
        for (; to < series.size() && to - from < kSeriesABatch; ++to) {
            const SeriesToJudge &s = series[to];
            judged[to].resize(s.frames.size());
            folders.emplace_back(engine::openFolder(s.folder));
            const int folderErr = folders.back().isValid() ? 0 : errno;
            for (size_t i = 0; i < s.frames.size(); ++i) {
                if (folderErr != 0) {
                    // The folder cannot be held open: each frame is as unreadable as it.
                    judged[to][i].verdict = {engine::FrameFault::Unreadable, reasonOf(folderErr),
                                             folderErr};
                    continue;
                }
                work.emplace_back(to, i);
            }
        }
        std::atomic<size_t> next{0};
        const auto judgeSome = [&] {
            for (size_t w = next++; w < work.size(); w = next++) {
                const auto [k, i] = work[w];
                judged[k][i] = judgeOne(folders[k - from].get(), series[k].frames[i], options);
            }
        };
        const int threads = int(
            std::clamp<std::ptrdiff_t>(std::ptrdiff_t(work.size()) / kFramesEach, 1, kMostThreads));
        // On one CPU threads only help where the files make them wait: the frames are judged
        // here while they come quickly (cached, local), the rest by threads from the first
        // frames that take longer (a share's round trips, a disk's seeks).
        if (threads > 1 && cpusOfThisProcess() == 1) {
            const auto started = std::chrono::steady_clock::now();
            for (size_t done = 0; next < work.size(); ++done) {
                if (std::chrono::steady_clock::now() - started > kQuickFrame * (done + kQuickSlack))
                    break;
                const auto [k, i] = work[next++];
                judged[k][i] = judgeOne(folders[k - from].get(), series[k].frames[i], options);
            }
        }
        if (threads == 1 || next >= work.size()) {
            judgeSome();
        } else {
            std::vector<std::thread> pool;
            pool.reserve(size_t(threads));
            for (int t = 0; t < threads; ++t)
                pool.emplace_back(judgeSome);
            for (std::thread &t : pool)
                t.join();
        }
        // The series' own rules, while its folder is open: copies are compared there.
        for (size_t k = from; k < to; ++k)
            bad[k] = verdictsOf(folders[k - from].get(), series[k].frames, judged[k], check);
        from = to;
    }
    return bad;
}

std::vector<BadFrame> judgeFrames(const std::string &folder,
                                  const std::vector<FrameToJudge> &frames,
                                  const CheckRequest &check)
{
    if (frames.empty())
        return {};
    return judgeSeries({SeriesToJudge{folder, frames}}, check).front();
}

engine::FrameVerdict judgeFile(int folderFd, const std::string &name, const CheckRequest &check)
{
    engine::FrameCheckOptions options;
    options.newerThanNs = check.newerThanNs;
    options.full = check.full;
    return judgeOne(folderFd, FrameToJudge{0, name, 0}, options).verdict;
}

std::string jsonBad(const std::vector<BadFrame> &bad)
{
    std::string out = "[";
    for (const BadFrame &b : bad) {
        if (out.size() > 1)
            out += ',';
        out += JsonObject()
                   .number("frame", b.frame)
                   .name("name", b.name)
                   .string("why", engine::faultName(b.fault))
                   .string("detail", b.detail)
                   .take();
    }
    out += ']';
    return out;
}

engine::FrameSet framesOf(const std::vector<BadFrame> &bad)
{
    std::vector<std::int32_t> numbers;
    numbers.reserve(bad.size());
    for (const BadFrame &b : bad)
        numbers.push_back(b.frame);
    return engine::FrameSet::fromNumbers(std::move(numbers));
}

engine::FrameSet framesToRender(const engine::FrameSet &missing, const std::vector<BadFrame> &bad)
{
    return bad.empty() ? missing : missing.unite(framesOf(bad));
}

std::optional<std::int64_t> newerThanOf(std::string_view value, std::string *why)
{
    const std::string_view t = trimmedValue(value);
    if (!t.empty() && t.front() == '@') {
        const std::optional<std::int64_t> seconds = wholeNumber(t.substr(1));
        if (seconds && *seconds > -9223372036LL && *seconds < 9223372036LL)
            return *seconds * 1000000000;
        *why = tr("@ takes a whole number of seconds").str();
        return std::nullopt;
    }
    if (const std::optional<std::int64_t> ns = localDateTime(t))
        return ns;
    struct stat st;
    const std::string path(value);
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        *why = reasonOf(path.empty() ? ENOENT : errno);
        return std::nullopt;
    }
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string faultWord(engine::FrameFault fault)
{
    switch (fault) {
    case engine::FrameFault::None:
        break;
    case engine::FrameFault::Empty:
        return tr("empty", "a bad frame");
    case engine::FrameFault::Truncated:
        return tr("truncated", "a bad frame");
    case engine::FrameFault::Corrupt:
        return tr("corrupt", "a bad frame");
    case engine::FrameFault::Small:
        return tr("small", "a bad frame");
    case engine::FrameFault::Stale:
        return tr("stale", "a bad frame");
    case engine::FrameFault::Unreadable:
        return tr("unreadable", "a bad frame");
    case engine::FrameFault::Mismatch:
        return tr("mismatch", "a bad frame");
    case engine::FrameFault::Duplicate:
        return tr("duplicate", "a bad frame");
    }
    return std::string();
}

std::string badFramesText(const std::vector<BadFrame> &bad, std::ptrdiff_t width)
{
    const std::string separator = tr(", ", "between the items of a list");
    std::string shown;
    size_t i = 0;
    for (; i < bad.size(); ++i) {
        const std::string one = std::to_string(bad[i].frame) + ' ' + faultWord(bad[i].fault);
        if (width >= 0 && !shown.empty() &&
            displayWidth(shown) + displayWidth(separator) + displayWidth(one) > width)
            break;
        shown += (shown.empty() ? std::string() : separator) + one;
    }
    if (i == bad.size())
        return shown;
    return shown + separator + "… (+" + engine::groupedNumber(std::int64_t(bad.size() - i)) + ')';
}

} // namespace cli
