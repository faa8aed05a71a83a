// SPDX-License-Identifier: MIT
// Measures morvent-scan's tree walk from outside, against a C walker written here as a careful
// C programmer would write it: each folder opened relative to its parent's descriptor
// (openat), read with getdents64 into a 1 MiB buffer, sub-folders known by d_type, hidden
// names skipped, and the folders shared out to N pthreads through one work queue. Each side is
// a process started and timed from here, warm, in alternating runs, and the medians are
// compared.
//
//   bench_tree [MORVENT-SCAN [CASE...]]
//
// walk-local    20 × 100 folders of 50 names, local and warm: -r --threads 1 and --threads 16
//               at least 0.8 of the C walker's speed (C time / morvent-scan time) with as many
//               threads
// walk-share    the same tree on a share that adds 1 ms to every lookup, attribute query and
//               directory read (fuse_latency, mounted and removed here), 16 threads: at least
//               1.0 of the C walker
// start         the process's own start and end, median of 31 alternating runs: --version and a
//               scan of an empty folder each at most 2.5 times /bin/true measured the same way
//               (the floor: a process started and ended, with nothing loaded but the C library)
// since-share   100 × 200 folders of 50 names on the 1 ms share, 1% of the folders changed
//               (a name made or removed): -r --since the earlier walk at most 5% of the full
//               walk's time, and its answer the same bytes as the full walk's
// shards-share  the same tree: 4 shard processes of --threads 4 (plan --shards 4), all at
//               once, within 1.25 times one -r --threads 16; their merge is the full walk's
// merge         merge of 4 shard files holding 1,000,000 series in all, each line read through
//               the JSON parser: under 1.5 s; cat of the same files into the same output, the
//               floor of reading and writing those bytes, is measured in turn with it
//
// Without a case, all run. The walker is this program itself, started with --c-walker. Every
// folder and mount made here is removed on every way out. Exits 1 when a figure misses its
// target.
#include "latency_share.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The C walker.

struct OpenFolder
{
    int fd = -1;
    std::atomic<int> uses{1};
};

void release(OpenFolder *f)
{
    if (f && f->uses.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(f->fd);
        delete f;
    }
}

struct Work
{
    OpenFolder *parent; // null: name is the root's path
    std::string name;
};

struct Walk
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Work> queue;
    int busy = 0;
    std::atomic<long> names{0}, folders{0}, failures{0};
};

void readFolder(Walk &walk, const Work &work, std::vector<char> &buffer)
{
    const int fd = ::openat(work.parent ? work.parent->fd : AT_FDCWD, work.name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    release(work.parent);
    if (fd < 0) {
        walk.failures.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto *self = new OpenFolder;
    self->fd = fd;
    long names = 0;
    std::vector<Work> found;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *e = reinterpret_cast<const struct dirent64 *>(buffer.data() + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.')
                continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_DIR)
                found.push_back(Work{self, e->d_name});
            else
                ++names;
        }
        // What this read found is handed out at once, before the next read.
        if (!found.empty()) {
            self->uses.fetch_add(int(found.size()), std::memory_order_relaxed);
            {
                const std::lock_guard<std::mutex> hold(walk.lock);
                for (Work &w : found)
                    walk.queue.push_back(std::move(w));
            }
            if (found.size() == 1)
                walk.wake.notify_one();
            else
                walk.wake.notify_all();
            found.clear();
        }
    }
    release(self);
    walk.names.fetch_add(names, std::memory_order_relaxed);
    walk.folders.fetch_add(1, std::memory_order_relaxed);
}

void *walker(void *argument)
{
    Walk &walk = *static_cast<Walk *>(argument);
    std::vector<char> buffer(1 << 20);
    std::unique_lock<std::mutex> hold(walk.lock);
    for (;;) {
        walk.wake.wait(hold, [&] { return !walk.queue.empty() || walk.busy == 0; });
        if (walk.queue.empty())
            break;
        Work work = std::move(walk.queue.front());
        walk.queue.pop_front();
        ++walk.busy;
        hold.unlock();
        readFolder(walk, work, buffer);
        hold.lock();
        if (--walk.busy == 0 && walk.queue.empty())
            walk.wake.notify_all();
    }
    return nullptr;
}

int cWalker(const char *root, int threads)
{
    Walk walk;
    walk.queue.push_back(Work{nullptr, root});
    std::vector<pthread_t> pool(size_t(std::max(1, threads)));
    for (pthread_t &t : pool)
        ::pthread_create(&t, nullptr, walker, &walk);
    for (pthread_t &t : pool)
        ::pthread_join(t, nullptr);
    std::printf("%ld folders, %ld names, %ld failed\n", walk.folders.load(), walk.names.load(),
                walk.failures.load());
    return walk.failures.load() ? 3 : 0;
}

// Running and timing.

using Command = std::vector<std::string>;

struct Figures
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

std::string shown(const Command &c)
{
    std::string s;
    for (const std::string &a : c) {
        if (!s.empty())
            s += ' ';
        s += a;
    }
    return s;
}

pid_t start(const Command &command, const std::string &output = "/dev/null")
{
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int finish(pid_t pid, struct rusage *usage = nullptr)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    struct rusage ignored = {};
    while (::wait4(pid, &status, 0, usage ? usage : &ignored) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Figures run(const Command &command, const std::string &output = "/dev/null")
{
    Figures f;
    const double t0 = bench::now();
    const pid_t pid = start(command, output);
    struct rusage usage = {};
    f.status = finish(pid, &usage);
    f.seconds = bench::now() - t0;
    f.peakKb = usage.ru_maxrss;
    return f;
}

// Several commands at once; the time until the last has ended, and the worst status.
Figures runTogether(const std::vector<Command> &commands, const std::vector<std::string> &outputs)
{
    Figures f;
    f.status = 0;
    const double t0 = bench::now();
    std::vector<pid_t> pids;
    for (size_t i = 0; i < commands.size(); ++i)
        pids.push_back(start(commands[i], outputs[i]));
    for (pid_t pid : pids)
        f.status = std::max(f.status, finish(pid));
    f.seconds = bench::now() - t0;
    return f;
}

// Runs a and b alternately, rounds times each after one warm run of each; the medians.
template <typename A, typename B> std::pair<Figures, Figures> alternate(A a, B b, int rounds)
{
    a();
    b();
    std::vector<double> sa, sb;
    Figures fa, fb;
    for (int i = 0; i < rounds && !bench::g_stop; ++i) {
        fa = a();
        fb = b();
        sa.push_back(fa.seconds);
        sb.push_back(fb.seconds);
    }
    fa.seconds = bench::median(sa);
    fb.seconds = bench::median(sb);
    return {fa, fb};
}

std::pair<Figures, Figures> alternate(const Command &a, const Command &b, int rounds = 5)
{
    return alternate([&] { return run(a); }, [&] { return run(b); }, rounds);
}

bool report(const char *label, double figure, double target, bool atMost, const char *unit)
{
    const bool ok = atMost ? figure <= target : figure >= target;
    std::printf("%-58s %8.3f %s (target %s %.2f) %s\n", label, figure, unit,
                atMost ? "at most" : "at least", target, ok ? "ok" : "BELOW TARGET");
    std::fflush(stdout);
    return ok;
}

void says(const char *what, const Command &c, const Figures &f)
{
    std::printf("  %-14s %9.4f s  (exit %d)  %s\n", what, f.seconds, f.status, shown(c).c_str());
    std::fflush(stdout);
}

// Trees.

void makeNames(const std::string &folder, int count)
{
    char path[4096];
    for (int n = 1; n <= count; ++n) {
        std::snprintf(path, sizeof path, "%s/f_%04d.exr", folder.c_str(), n);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

std::string leaf(const std::string &root, int group, int shot)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%sseq%03d/shot%04d", root.c_str(), group, shot);
    return path;
}

// root (with its separator) / seqGGG / shotSSSS / f_0001.exr … f_NNNN.exr
void makeTree(const std::string &root, int groups, int shots, int names)
{
    char path[4096];
    for (int g = 0; g < groups && !bench::g_stop; ++g) {
        std::snprintf(path, sizeof path, "%sseq%03d", root.c_str(), g);
        ::mkdir(path, 0755);
        for (int s = 0; s < shots && !bench::g_stop; ++s) {
            const std::string folder = leaf(root, g, s);
            ::mkdir(folder.c_str(), 0755);
            makeNames(folder, names);
        }
    }
}

bool sameFiles(const std::string &a, const std::string &b)
{
    return run({"/usr/bin/cmp", "-s", a, b}).status == 0;
}

long lines(const std::string &file)
{
    FILE *f = std::fopen(file.c_str(), "r");
    if (!f)
        return -1;
    long n = 0;
    for (int c; (c = std::fgetc(f)) != EOF;)
        n += c == '\n';
    std::fclose(f);
    return n;
}

struct Context
{
    std::string self, program;
};

// The cases.

bool walkCompared(const Context &c, const std::string &root, int threads, double target,
                  const char *label)
{
    const std::string n = std::to_string(threads);
    const Command cw{c.self, "--c-walker", root, n};
    const Command mv{c.program, "-r", "--threads", n, "--format", "count", root};
    const auto [floor, morvent] = alternate(cw, mv, 11);
    says("C walker", cw, floor);
    says("morvent-scan", mv, morvent);
    return report(label, floor.seconds / morvent.seconds, target, false, "x");
}

bool walkLocal(const Context &c)
{
    std::printf("walk-local: 2,000 folders (20 x 100) of 50 names, local and warm\n");
    bench::OwnFolder tree(bench::programFolder(), "tree-local");
    if (!tree.ok())
        return false;
    makeTree(tree.path(), 20, 100, 50);
    // Warm: the whole tree read once before anything is measured.
    run({c.self, "--c-walker", tree.path(), "16"});
    bool ok = walkCompared(c, tree.path(), 1, 0.8, "walk-local, 1 thread: C walker / morvent-scan");
    ok = walkCompared(c, tree.path(), 16, 0.8, "walk-local, 16 threads: C walker / morvent-scan") &&
         ok;
    return ok;
}

bool walkShare(const Context &c)
{
    std::printf("walk-share: 2,000 folders (20 x 100) of 50 names on the 1 ms share\n");
    bench::LatencyShare share(bench::programFolder(), 1000);
    if (!share.ok()) {
        std::printf("walk-share: no share could be mounted (/dev/fuse and the right to mount)\n");
        return false;
    }
    makeTree(share.backing(), 20, 100, 50);
    return walkCompared(c, share.share(), 16, 1.0,
                        "walk-share, 16 threads: C walker / morvent-scan");
}

bool startCase(const Context &c)
{
    std::printf("start: the process's own start and end, median of 31 runs each\n");
    bench::OwnFolder empty(bench::programFolder(), "empty");
    if (!empty.ok())
        return false;
    const Command none{"/bin/true"};
    const Command version{c.program, "--version"};
    const Command scan{c.program, empty.path(), "--format", "count"};
    std::vector<double> tn, tv, ts;
    Figures fn, fv, fs;
    for (int i = 0; i < 3; ++i) {
        run(none);
        run(version);
        run(scan);
    }
    for (int i = 0; i < 31 && !bench::g_stop; ++i) {
        fn = run(none);
        fv = run(version);
        fs = run(scan);
        tn.push_back(fn.seconds);
        tv.push_back(fv.seconds);
        ts.push_back(fs.seconds);
    }
    fn.seconds = bench::median(tn);
    fv.seconds = bench::median(tv);
    fs.seconds = bench::median(ts);
    says("/bin/true", none, fn);
    says("--version", version, fv);
    says("empty folder", scan, fs);
    std::printf("  peak memory: --version %ld kB, empty folder %ld kB\n", fv.peakKb, fs.peakKb);
    std::printf("  less /bin/true: --version %.2f ms, empty folder %.2f ms\n",
                (fv.seconds - fn.seconds) * 1e3, (fs.seconds - fn.seconds) * 1e3);
    std::printf("  morvent-scan --version %.2f ms, empty folder %.2f ms, /bin/true %.2f ms\n",
                fv.seconds * 1e3, fs.seconds * 1e3, fn.seconds * 1e3);
    bool ok = report("start: morvent-scan --version / /bin/true", fv.seconds / fn.seconds, 2.5,
                     true, "x");
    ok = report("start: morvent-scan EMPTY --format count / /bin/true", fs.seconds / fn.seconds,
                2.5, true, "x") &&
         ok;
    return ok;
}

// The share of since-share and shards-share, made once for both.
struct BigShare
{
    bench::LatencyShare share{bench::programFolder(), 1000};
    bench::OwnFolder answers{bench::programFolder(), "answers"};
    bool made = false;

    bool make()
    {
        if (made)
            return true;
        if (!share.ok() || !answers.ok()) {
            std::printf("no share could be mounted (/dev/fuse and the right to mount)\n");
            return false;
        }
        const double t0 = bench::now();
        makeTree(share.backing(), 100, 200, 50);
        std::printf("  made 20,000 folders of 50 names in the backing folder in %.1f s\n",
                    bench::now() - t0);
        // An earlier walk's folders are trusted only when its file was written well after
        // their change.
        ::sleep(3);
        made = !bench::g_stop;
        return made;
    }
    std::string root() const { return share.share(); }
    std::string file(const char *name) const { return answers.path() + name; }
};

bool sinceShare(const Context &c, BigShare &big)
{
    std::printf("since-share: 20,000 folders (100 x 200) of 50 names on the 1 ms share\n");
    if (!big.make())
        return false;
    const std::string earlier = big.file("earlier.jsonl");
    const std::string full = big.file("full.jsonl");
    const std::string since = big.file("since.jsonl");
    const Command walk{c.program, "-r", "--format", "json", big.root()};
    const Figures first = run(walk, earlier);
    says("earlier walk", walk, first);
    ::sleep(3);
    // 1% of the folders changed: a name made in half of them, one removed in the others.
    int changed = 0;
    for (int g = 0; g < 100; ++g) {
        for (int s = 0; s < 200; s += 100, ++changed) {
            const std::string folder = leaf(big.share.backing(), g, s + g % 100);
            if (changed % 2 == 0) {
                const int fd =
                    ::open((folder + "/f_0060.exr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            } else {
                ::unlink((folder + "/f_0025.exr").c_str());
            }
        }
    }
    std::printf("  changed %d folders in the backing folder\n", changed);
    const Command incremental{c.program, "-r", "--format", "json", "--since", earlier, big.root()};
    const auto [whole, part] =
        alternate([&] { return run(walk, full); }, [&] { return run(incremental, since); }, 3);
    says("full walk", walk, whole);
    says("--since", incremental, part);
    const bool same = sameFiles(full, since);
    std::printf("  answers: %ld lines each; --since %s the full walk's\n", lines(full),
                same ? "the same bytes as" : "DIFFERS FROM");
    bool ok =
        report("since-share: --since / full walk", part.seconds / whole.seconds, 0.05, true, "x");
    return ok && same;
}

bool shardsShare(const Context &c, BigShare &big)
{
    std::printf("shards-share: the same tree, 4 shards of 4 threads at once against one walk\n");
    if (!big.make())
        return false;
    const std::string plan = big.file("plan.jsonl");
    const Command planning{c.program, "plan", big.root(), "--shards", "4", "-o", plan};
    const Figures planned = run(planning);
    says("plan", planning, planned);
    if (planned.status != 0)
        return false;
    std::vector<Command> shards;
    std::vector<std::string> outputs, files;
    for (int k = 0; k < 4; ++k) {
        files.push_back(big.file(("shard" + std::to_string(k) + ".jsonl").c_str()));
        shards.push_back({c.program, "-r", "--plan", plan, "--shard", std::to_string(k),
                          "--threads", "4", "--format", "json", "-o", files.back()});
        outputs.emplace_back("/dev/null");
    }
    const std::string full = big.file("full16.jsonl");
    const Command one{c.program, "-r", "--threads", "16", "--format", "json", big.root()};
    const auto [together, alone] =
        alternate([&] { return runTogether(shards, outputs); }, [&] { return run(one, full); }, 3);
    for (const Command &s : shards)
        std::printf("  shard          %s\n", shown(s).c_str());
    says("4 shards", shards[0], together);
    says("one walk", one, alone);
    Command merging{c.program, "merge"};
    merging.insert(merging.end(), files.begin(), files.end());
    const std::string merged = big.file("merged.jsonl");
    const Figures m = run(merging, merged);
    const bool same = sameFiles(merged, full);
    std::printf("  merge of the shards (%.3f s): %s the one walk's\n", m.seconds,
                same ? "the same bytes as" : "DIFFERS FROM");
    const bool ok = report("shards-share: 4 shards x 4 threads / one -r --threads 16",
                           together.seconds / alone.seconds, 1.25, true, "x");
    return ok && same;
}

// Shard files as morvent-scan writes them: for each folder its record, then its series, then
// the shard's last line.
bool makeShardFiles(const std::vector<std::string> &files, int foldersPerShard, int seriesPerFolder)
{
    const int shards = int(files.size());
    for (int k = 0; k < shards; ++k) {
        FILE *f = std::fopen(files[size_t(k)].c_str(), "w");
        if (!f)
            return false;
        long entries = 0;
        for (int d = 0; d < foldersPerShard; ++d) {
            // Shard k holds every shards-th folder, so that the merge must interleave them.
            const int folder = d * shards + k;
            char path[128];
            std::snprintf(path, sizeof path, "/proj/show/seq%03d/shot%05d", folder / 1000,
                          folder % 1000);
            std::fprintf(f,
                         "{\"schema\":1,\"type\":\"folder\",\"folder\":\"%s\","
                         "\"changed_ns\":1797785574307009918,\"entries\":%d,"
                         "\"subfolders\":[]}\n",
                         path, seriesPerFolder * 99);
            entries += seriesPerFolder * 99;
            for (int s = 0; s < seriesPerFolder; ++s) {
                std::fprintf(f,
                             "{\"schema\":1,\"type\":\"series\",\"folder\":\"%s\","
                             "\"pattern\":\"layer%02d.####.exr\",\"front\":\"layer%02d.\","
                             "\"figure\":4,\"rear\":\".exr\",\"start\":1,\"end\":100,"
                             "\"first\":1,\"last\":100,\"runs\":[[42,42]],\"frames\":\"42\","
                             "\"tested\":100,\"present\":99,\"missing\":1,"
                             "\"mixed_padding\":false}\n",
                             path, s, s);
            }
        }
        std::fprintf(f,
                     "{\"schema\":1,\"type\":\"shard_done\",\"shard\":%d,\"of\":%d,"
                     "\"folders\":%d,\"entries\":%ld,\"errors\":0,\"seconds\":1.000}\n",
                     k, shards, foldersPerShard, entries);
        if (std::fclose(f) != 0)
            return false;
    }
    return true;
}

bool mergeCase(const Context &c)
{
    std::printf("merge: 4 shard files of 1,000,000 series in all (100,000 folders of 10)\n");
    bench::OwnFolder folder(bench::programFolder(), "merge");
    if (!folder.ok())
        return false;
    std::vector<std::string> files;
    files.reserve(4);
    for (int k = 0; k < 4; ++k)
        files.push_back(folder.path() + "shard" + std::to_string(k) + ".jsonl");
    if (!makeShardFiles(files, 25000, 10))
        return false;
    Command merging{c.program, "merge"};
    merging.insert(merging.end(), files.begin(), files.end());
    const std::string out = folder.path() + "merged.jsonl";
    Command floor{"/bin/cat"};
    floor.insert(floor.end(), files.begin(), files.end());
    std::vector<double> times, floors;
    Figures f, cat;
    run(merging, out);
    run(floor, out);
    for (int i = 0; i < 7 && !bench::g_stop; ++i) {
        cat = run(floor, out);
        floors.push_back(cat.seconds);
        f = run(merging, out);
        times.push_back(f.seconds);
    }
    cat.seconds = bench::median(floors);
    f.seconds = bench::median(times);
    says("cat (floor)", floor, cat);
    says("merge", merging, f);
    std::printf("  merged: %ld lines, peak memory %ld kB\n", lines(out), f.peakKb);
    return report("merge: 1,000,000 series", f.seconds, 1.5, true, "s") && f.status >= 0 &&
           f.status <= 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--c-walker") == 0)
        return cWalker(argv[2], std::atoi(argv[3]));
    bench::stopOnSignals();
    Context c;
    c.self = bench::programFolder() + "/bench_tree";
    c.program = argc > 1 ? argv[1] : "build/morvent-scan";
    if (c.program.find('/') == std::string::npos)
        c.program = "./" + c.program;
    std::vector<std::string> cases(argv + std::min(argc, 2), argv + argc);
    if (cases.empty())
        cases = {"walk-local", "walk-share", "start", "since-share", "shards-share", "merge"};
    bool ok = true;
    std::optional<BigShare> big;
    for (const std::string &name : cases) {
        if (bench::g_stop)
            break;
        bool passed = false;
        if (name == "walk-local")
            passed = walkLocal(c);
        else if (name == "walk-share")
            passed = walkShare(c);
        else if (name == "start")
            passed = startCase(c);
        else if (name == "since-share" || name == "shards-share") {
            if (!big)
                big.emplace();
            passed = name == "since-share" ? sinceShare(c, *big) : shardsShare(c, *big);
        } else if (name == "merge")
            passed = mergeCase(c);
        else {
            std::fprintf(stderr, "bench_tree: no case %s\n", name.c_str());
            return 2;
        }
        ok = passed && ok;
    }
    big.reset();
    return ok && !bench::g_stop ? 0 : 1;
}
