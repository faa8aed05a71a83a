// SPDX-License-Identifier: MIT
#include "cli/frame_judge.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/scan_request.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/frame_list.h"
#include "engine/folder.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

// Enough files at once to hide a share's round trips; on a local disk they cost little more
// than the threads themselves.
constexpr int kMostThreads = 32;
// Frames a thread takes at least: a thread costs about what a few local files cost.
constexpr qsizetype kFramesEach = 4;
// Series judged together, each with its folder held open.
constexpr size_t kSeriesABatch = 256;

QString reasonOf(int err)
{
    char buffer[256];
    // The GNU strerror_r, safe in any thread.
    return QString::fromLocal8Bit(::strerror_r(err, buffer, sizeof buffer));
}

// The format that the name's extension names.
engine::FrameFormat formatOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || dot < slash)
        return engine::FrameFormat::Other;
    return engine::formatOfExtension(
        std::string_view(name.constData() + dot + 1, size_t(name.size() - dot - 1)));
}

struct Judged
{
    engine::FrameVerdict verdict;
    // The size, -1 when it could not be learned.
    qint64 size = -1;
    engine::FrameTraits traits;
};

Judged judgeOne(int folderFd, const FrameToJudge &f, const engine::FrameCheckOptions &options)
{
    Judged j;
    if (f.error != 0) {
        j.verdict = {engine::FrameFault::Unreadable, reasonOf(f.error).toStdString(), f.error};
        return j;
    }
    const engine::UniqueFd fd(
        ::openat(folderFd, f.name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0) {
        const int err = errno;
        j.verdict = {engine::FrameFault::Unreadable, reasonOf(err).toStdString(), err};
        return j;
    }
    j.size = st.st_size;
    const engine::FrameStat known{st.st_size,
                                  qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    j.verdict = engine::checkOpenFrame(fd.get(), formatOf(f.name), known, options, &j.traits);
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
                             qint64 seriesMedian)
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
            ::openat(folderFd, frames[before].name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        const engine::UniqueFd second(
            ::openat(folderFd, frames[i].name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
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
        std::nth_element(ordered.begin(), ordered.begin() + qsizetype(middle), ordered.end());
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
                                 QStringLiteral("a copy, byte for byte, of %1")
                                     .arg(argumentText(frames[sound[k]].name))
                                     .toStdString(),
                                 0};
        }
    }
    std::vector<BadFrame> bad;
    for (size_t i = 0; i < judged.size(); ++i) {
        if (!judged[i].verdict.sound())
            bad.push_back({frames[i].frame, frames[i].name, judged[i].verdict.fault,
                           QString::fromStdString(judged[i].verdict.detail),
                           judged[i].verdict.systemError});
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
                    judged[to][i].verdict = {engine::FrameFault::Unreadable,
                                             reasonOf(folderErr).toStdString(), folderErr};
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
        const int threads =
            int(std::clamp<qsizetype>(qsizetype(work.size()) / kFramesEach, 1, kMostThreads));
        if (threads == 1) {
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

std::vector<BadFrame> judgeFrames(const QByteArray &folder, const std::vector<FrameToJudge> &frames,
                                  const CheckRequest &check)
{
    if (frames.empty())
        return {};
    return judgeSeries({SeriesToJudge{folder, frames}}, check).front();
}

engine::FrameVerdict judgeFile(int folderFd, const QByteArray &name, const CheckRequest &check)
{
    engine::FrameCheckOptions options;
    options.newerThanNs = check.newerThanNs;
    options.full = check.full;
    return judgeOne(folderFd, FrameToJudge{0, name, 0}, options).verdict;
}

QByteArray jsonBad(const std::vector<BadFrame> &bad)
{
    QByteArray out = "[";
    for (const BadFrame &b : bad) {
        if (out.size() > 1)
            out += ',';
        const std::string object =
            JsonObject()
                .number("frame", b.frame)
                .name("name", std::string_view(b.name.constData(), size_t(b.name.size())))
                .string("why", engine::faultName(b.fault))
                .string("detail", b.detail.toStdString())
                .take();
        out += QByteArrayView(object.data(), qsizetype(object.size()));
    }
    return out + ']';
}

core::FrameSet framesOf(const std::vector<BadFrame> &bad)
{
    std::vector<std::int32_t> numbers;
    numbers.reserve(bad.size());
    for (const BadFrame &b : bad)
        numbers.push_back(b.frame);
    return core::FrameSet::fromNumbers(std::move(numbers));
}

core::FrameSet framesToRender(const core::FrameSet &missing, const std::vector<BadFrame> &bad)
{
    return bad.empty() ? missing : missing.unite(framesOf(bad));
}

std::optional<qint64> newerThanOf(const QString &text, QString *why)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'@')) {
        bool ok = false;
        const qint64 seconds = t.mid(1).toLongLong(&ok);
        if (ok && seconds > -9223372036LL && seconds < 9223372036LL)
            return seconds * 1000000000;
        *why = MorventScan::tr("@ takes a whole number of seconds");
        return std::nullopt;
    }
    for (const char *format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm", "yyyy-MM-dd HH:mm:ss",
                               "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime when = QDateTime::fromString(t, QLatin1String(format));
        if (when.isValid())
            return when.toMSecsSinceEpoch() * 1000000;
    }
    struct stat st;
    QByteArray path;
    try {
        path = argumentBytes(text);
    } catch (const core::Failure &) {
        *why = reasonOf(ENOENT);
        return std::nullopt;
    }
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) {
        *why = reasonOf(path.isEmpty() ? ENOENT : errno);
        return std::nullopt;
    }
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString faultWord(engine::FrameFault fault)
{
    switch (fault) {
    case engine::FrameFault::None:
        break;
    case engine::FrameFault::Empty:
        return MorventScan::tr("empty", "a bad frame");
    case engine::FrameFault::Truncated:
        return MorventScan::tr("truncated", "a bad frame");
    case engine::FrameFault::Corrupt:
        return MorventScan::tr("corrupt", "a bad frame");
    case engine::FrameFault::Small:
        return MorventScan::tr("small", "a bad frame");
    case engine::FrameFault::Stale:
        return MorventScan::tr("stale", "a bad frame");
    case engine::FrameFault::Unreadable:
        return MorventScan::tr("unreadable", "a bad frame");
    case engine::FrameFault::Mismatch:
        return MorventScan::tr("mismatch", "a bad frame");
    case engine::FrameFault::Duplicate:
        return MorventScan::tr("duplicate", "a bad frame");
    }
    return QString();
}

QString badFramesText(const std::vector<BadFrame> &bad, qsizetype width)
{
    const QString separator = MorventScan::tr(", ", "between the items of a list");
    QString shown;
    size_t i = 0;
    for (; i < bad.size(); ++i) {
        const QString one = QString::number(bad[i].frame) + u' ' + faultWord(bad[i].fault);
        if (width >= 0 && !shown.isEmpty() &&
            displayWidth(shown.toStdString()) + displayWidth(separator.toStdString()) +
                    displayWidth(one.toStdString()) >
                width)
            break;
        shown += (shown.isEmpty() ? QString() : separator) + one;
    }
    if (i == bad.size())
        return shown;
    return shown + separator + QStringLiteral("… (+") +
           core::groupedNumber(qint64(bad.size() - i)) + u')';
}

} // namespace cli
