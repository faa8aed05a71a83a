// SPDX-License-Identifier: MIT
#include "cli/tree_walk.h"

#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace cli {
namespace {

// A change this close to the reading may be followed by another within the same tick of the
// file system's clock (a whole second on many, two on FAT), which would leave the time as it
// was.
constexpr std::int64_t kSettledNs = 2'000'000'000;

std::int64_t changeTimeOf(const struct stat &st)
{
    return std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// A folder to read: by its path, or by its name in its parent's folder held open (one lookup
// on a share, where the path costs one a component).
struct Pending
{
    WalkRoot root;
    std::shared_ptr<const engine::UniqueFd> parent;
    std::string name;
};

// At most this many folders are held open for their sub-folders to be opened in them.
constexpr int kHeldFolders = 256;

int openPending(const Pending &p, int flags)
{
    if (p.parent)
        return ::openat(p.parent->get(), p.name.c_str(), flags);
    return ::open(engine::folderPath(p.root.path), flags);
}

int statPending(const Pending &p, struct stat &st)
{
    if (p.parent)
        return ::fstatat(p.parent->get(), p.name.c_str(), &st, 0);
    return ::stat(engine::folderPath(p.root.path), &st);
}

// The folder's answer, and its descriptor when its sub-folders are to be opened in it.
FolderAnswer readFolder(const Pending &p, const WalkOptions &options,
                        std::shared_ptr<const engine::UniqueFd> *held)
{
    const WalkRoot &root = p.root;
    FolderAnswer a;
    a.path = root.path;
    if (options.earlier) {
        // Unchanged since the earlier walk: its answer stands. One query, not a reading.
        const auto earlier = options.earlier->folders.find(root.path);
        struct stat st;
        if (earlier != options.earlier->folders.end() &&
            earlier->second.changedNs <= options.earlier->writtenNs - kSettledNs &&
            statPending(p, st) == 0 && S_ISDIR(st.st_mode) &&
            changeTimeOf(st) == earlier->second.changedNs) {
            a.reused = true;
            a.changedNs = earlier->second.changedNs;
            a.entries = earlier->second.entries;
            a.lines = earlier->second.lines;
            a.subfolders = earlier->second.subfolders;
            // Held, only to name its sub-folders in: each is then asked by its name, not by a
            // path of one lookup a folder.
            if (root.recursive && !a.subfolders.empty()) {
                auto fd = std::make_shared<engine::UniqueFd>(
                    openPending(p, O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (fd->isValid())
                    *held = std::move(fd);
            }
            return a;
        }
    }
    auto fd =
        std::make_shared<engine::UniqueFd>(openPending(p, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd->isValid() || (options.listSubfolders && ::fstat(fd->get(), &st) != 0)) {
        a.error = errno != 0 ? errno : EIO;
        return a;
    }
    // Taken before the reading: a change while it reads moves the time past this one.
    if (options.listSubfolders)
        a.changedNs = changeTimeOf(st);
    try {
        // One reading of the folder gives its series and, for a tree, its sub-folders: on a
        // share every reading is a round trip.
        engine::FolderReading r = engine::readFolderSeries(
            fd->get(), engine::FolderReadOptions{options.minSize, options.singles,
                                                 root.recursive || options.listSubfolders});
        a.series = std::move(r.series);
        a.singles = std::move(r.singles);
        a.numberedSingles = r.numberedSingles;
        a.entries = r.entries;
        a.subfolders = std::move(r.subfolders);
        std::sort(a.subfolders.begin(), a.subfolders.end());
    } catch (const engine::QueryFailure &f) {
        a.error = f.systemError() != 0 ? f.systemError() : EIO;
    }
    if (a.error == 0 && root.recursive && !a.subfolders.empty())
        *held = std::move(fd);
    return a;
}

} // namespace

std::string subfolderPath(std::string_view folder, std::string_view name)
{
    return engine::joinPath(folder, name);
}

std::vector<FolderAnswer> walk(const std::vector<WalkRoot> &roots, const WalkOptions &options)
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Pending> queue;
    for (const WalkRoot &root : roots)
        queue.push_back(Pending{root, nullptr, {}});
    std::vector<FolderAnswer> answers;
    int busy = 0;
    std::atomic<int> heldFolders{0};
    std::int64_t found = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point shownAt = Clock::now() - std::chrono::seconds(1);

    const bool many =
        roots.size() > 1 ||
        std::any_of(roots.begin(), roots.end(), [](const WalkRoot &r) { return r.recursive; });
    // A walk from an earlier one mostly waits on one query a folder: more of them at once.
    const int count = !many ? 1 : options.earlier ? std::max(options.threads, 64) : options.threads;

    auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            const auto stopped = [&] { return options.stop && options.stop->load(); };
            wake.wait(held, [&] { return !queue.empty() || busy == 0 || stopped(); });
            if (queue.empty() || stopped()) {
                wake.notify_all();
                return;
            }
            // The newest first: the sub-folders of a folder follow it, so few are held open.
            Pending p = std::move(queue.back());
            queue.pop_back();
            ++busy;
            held.unlock();
            std::shared_ptr<const engine::UniqueFd> folder;
            FolderAnswer a = readFolder(p, options, &folder);
            p.parent.reset();
            held.lock();
            if (p.root.recursive) {
                if (folder && heldFolders < kHeldFolders) {
                    ++heldFolders;
                    // Given back once the last sub-folder has been opened in it.
                    folder = std::shared_ptr<const engine::UniqueFd>(
                        folder.get(),
                        [keep = folder, &heldFolders](const engine::UniqueFd *) { --heldFolders; });
                } else {
                    folder.reset();
                }
                for (auto name = a.subfolders.rbegin(); name != a.subfolders.rend(); ++name)
                    queue.push_back(
                        Pending{WalkRoot{subfolderPath(a.path, *name), true}, folder, *name});
            }
            const size_t added = p.root.recursive ? a.subfolders.size() : 0;
            found += std::int64_t(a.series.size());
            answers.push_back(std::move(a));
            --busy;
            if (options.progress && Clock::now() - shownAt >= std::chrono::milliseconds(100)) {
                shownAt = Clock::now();
                options.progress(std::int64_t(answers.size()), found);
            }
            // This thread takes up the next folder itself: one more woken for each other folder
            // added, and all once nothing is left. A thread woken for nothing costs a switch
            // to it and back.
            if (busy == 0 && queue.empty()) {
                wake.notify_all();
            } else {
                for (size_t k = 1; k < added && k < size_t(count); ++k)
                    wake.notify_one();
            }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < count; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    // Sorted by reference, and each answer moved once: an answer is a dozen members to swap.
    std::vector<FolderAnswer *> order(answers.size());
    for (size_t i = 0; i < answers.size(); ++i)
        order[i] = &answers[i];
    std::sort(order.begin(), order.end(),
              [](const FolderAnswer *x, const FolderAnswer *y) { return x->path < y->path; });
    std::vector<FolderAnswer> sorted;
    sorted.reserve(answers.size());
    for (FolderAnswer *a : order)
        sorted.push_back(std::move(*a));
    return sorted;
}

} // namespace cli
