// SPDX-License-Identifier: MIT
#include "cli/tree_walk.h"

#include "core/failure.h"
#include "core/folder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace cli {
namespace {

// A change this close to the reading may be followed by another within the same tick of the
// file system's clock, which would leave the time as it was.
constexpr qint64 kSettledNs = 2'000'000'000;

qint64 changeTimeOf(const struct stat &st)
{
    return qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

FolderAnswer readFolder(const WalkRoot &root, const WalkOptions &options)
{
    FolderAnswer a;
    a.path = root.path;
    if (options.earlier) {
        // Unchanged since the earlier walk: its answer stands. One query, not a reading.
        const auto earlier = options.earlier->folders.find(root.path);
        struct stat st;
        if (earlier != options.earlier->folders.end() &&
            earlier->second.changedNs < options.earlier->writtenNs - kSettledNs &&
            ::stat(root.path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            changeTimeOf(st) == earlier->second.changedNs) {
            a.reused = true;
            a.changedNs = earlier->second.changedNs;
            a.entries = earlier->second.entries;
            a.lines = earlier->second.lines;
            a.subfolders = earlier->second.subfolders;
            return a;
        }
    }
    const core::UniqueFd fd(core::openFolder(root.path));
    struct stat st;
    if (!fd.isValid() || (options.listSubfolders && ::fstat(fd.get(), &st) != 0)) {
        a.error = errno != 0 ? errno : EIO;
        return a;
    }
    // Taken before the reading: a change while it reads moves the time past this one.
    if (options.listSubfolders)
        a.changedNs = changeTimeOf(st);
    try {
        // One reading of the folder gives its series and, for a tree, its sub-folders: on a
        // share every reading is a round trip.
        core::FolderReading r = core::readFolderSeries(
            fd.get(), core::FolderReadOptions{options.minSize, options.singles,
                                              root.recursive || options.listSubfolders});
        a.series = std::move(r.series);
        a.singles = std::move(r.singles);
        a.entries = r.entries;
        std::sort(r.subfolders.begin(), r.subfolders.end());
        a.subfolders = std::move(r.subfolders);
    } catch (const core::Failure &f) {
        a.error = f.systemError() != 0 ? f.systemError() : EIO;
    }
    return a;
}

} // namespace

QByteArray subfolderPath(const QByteArray &folder, const QByteArray &name)
{
    return folder + (folder.endsWith('/') ? "" : "/") + name;
}

std::vector<FolderAnswer> walk(const std::vector<WalkRoot> &roots, const WalkOptions &options)
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WalkRoot> queue(roots.begin(), roots.end());
    std::vector<FolderAnswer> answers;
    int busy = 0;
    qint64 found = 0;
    QElapsedTimer shown;
    shown.start();
    qint64 shownAt = -1000;

    auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            wake.wait(held, [&] { return !queue.empty() || busy == 0; });
            if (queue.empty())
                return;
            const WalkRoot root = std::move(queue.front());
            queue.pop_front();
            ++busy;
            held.unlock();
            FolderAnswer a = readFolder(root, options);
            held.lock();
            if (root.recursive) {
                for (const QByteArray &name : a.subfolders)
                    queue.push_back(WalkRoot{subfolderPath(a.path, name), true});
            }
            found += qint64(a.series.size());
            answers.push_back(std::move(a));
            --busy;
            if (options.progress && shown.elapsed() - shownAt >= 100) {
                shownAt = shown.elapsed();
                options.progress(qint64(answers.size()), found);
            }
            wake.notify_all();
        }
    };
    const bool many =
        roots.size() > 1 ||
        std::any_of(roots.begin(), roots.end(), [](const WalkRoot &r) { return r.recursive; });
    const int count = many ? options.threads : 1;
    std::vector<std::thread> pool;
    for (int i = 1; i < count; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    std::sort(answers.begin(), answers.end(),
              [](const FolderAnswer &x, const FolderAnswer &y) { return x.path < y.path; });
    return answers;
}

} // namespace cli
