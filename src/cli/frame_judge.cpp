// SPDX-License-Identifier: MIT
#include "cli/frame_judge.h"

#include "cli/arguments.h"
#include "cli/scan_request.h"
#include "core/failure.h"
#include "core/folder.h"
#include "core/frame_list.h"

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
// Frames a thread takes at least, so that a short series is not spread thin.
constexpr qsizetype kFramesEach = 64;

QString reasonOf(int err)
{
    char buffer[256];
    // The GNU strerror_r, safe in any thread.
    return QString::fromLocal8Bit(::strerror_r(err, buffer, sizeof buffer));
}

// The format that the name's extension names.
core::FrameFormat formatOf(const QByteArray &name)
{
    const qsizetype slash = name.lastIndexOf('/');
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0 || dot < slash)
        return core::FrameFormat::Other;
    return core::formatOfExtension(QByteArrayView(name).sliced(dot + 1));
}

struct Judged
{
    core::FrameVerdict verdict;
    // The size, -1 when it could not be learned.
    qint64 size = -1;
};

Judged judgeOne(int folderFd, const FrameToJudge &f, const core::FrameCheckOptions &options)
{
    Judged j;
    if (f.error != 0) {
        j.verdict = {core::FrameFault::Unreadable, reasonOf(f.error), f.error};
        return j;
    }
    const core::UniqueFd fd(
        ::openat(folderFd, f.name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0) {
        const int err = errno;
        j.verdict = {core::FrameFault::Unreadable, reasonOf(err), err};
        return j;
    }
    j.size = st.st_size;
    const core::FrameStat known{st.st_size,
                                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    j.verdict = core::checkOpenFrame(fd.get(), formatOf(f.name), known, options);
    return j;
}

} // namespace

std::vector<BadFrame> judgeFrames(const QByteArray &folder, const std::vector<FrameToJudge> &frames,
                                  const CheckRequest &check)
{
    std::vector<BadFrame> bad;
    if (frames.empty())
        return bad;
    const QByteArray at = folder.isEmpty() ? QByteArray(".") : folder;
    const core::UniqueFd folderFd(
        ::open(at.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (!folderFd.isValid()) {
        // The folder cannot be held open: each frame is as unreadable as the folder.
        const int err = errno;
        for (const FrameToJudge &f : frames)
            bad.push_back({f.frame, f.name, core::FrameFault::Unreadable, reasonOf(err), err});
        return bad;
    }
    core::FrameCheckOptions options;
    options.newerThanNs = check.newerThanNs;

    std::vector<Judged> judged(frames.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < frames.size(); i = next++)
            judged[i] = judgeOne(folderFd.get(), frames[i], options);
    };
    const int threads =
        int(std::clamp<qsizetype>(qsizetype(frames.size()) / kFramesEach, 1, kMostThreads));
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(size_t(threads));
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work);
        for (std::thread &t : pool)
            t.join();
    }

    // Small among the frames whose size is known, bad ones too; a frame bad for another reason
    // keeps that one.
    std::vector<qint64> sizes;
    std::vector<size_t> sized;
    sizes.reserve(frames.size());
    sized.reserve(frames.size());
    for (size_t i = 0; i < judged.size(); ++i) {
        if (judged[i].size >= 0) {
            sizes.push_back(judged[i].size);
            sized.push_back(i);
        }
    }
    for (const core::SmallFrame &s : core::smallFrames(sizes, check.smallRatio)) {
        Judged &j = judged[sized[size_t(s.index)]];
        if (j.verdict.sound())
            j.verdict = {core::FrameFault::Small, core::smallDetail(j.size, s.median), 0};
    }
    for (size_t i = 0; i < judged.size(); ++i) {
        if (!judged[i].verdict.sound())
            bad.push_back({frames[i].frame, frames[i].name, judged[i].verdict.fault,
                           judged[i].verdict.detail, judged[i].verdict.systemError});
    }
    return bad;
}

QByteArray jsonBad(const std::vector<BadFrame> &bad)
{
    QByteArray out = "[";
    for (const BadFrame &b : bad) {
        if (out.size() > 1)
            out += ',';
        out += JsonObject()
                   .number("frame", b.frame)
                   .string("name", argumentText(b.name))
                   .string("why", QString::fromLatin1(core::faultName(b.fault)))
                   .string("detail", b.detail)
                   .take();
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

} // namespace cli
