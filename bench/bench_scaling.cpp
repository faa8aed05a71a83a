// SPDX-License-Identifier: MIT
// Measures whether morvent-scan's cost grows with the work and nothing else: the time a name
// takes, and the memory, at several sizes of the same work, from outside, beside the file
// system's floor measured the same way in the same run.
//
//   bench_scaling [MORVENT-SCAN]
//
// find  one folder of 10,000, 100,000, 1,000,000 and 4,000,000 names in 3 series, found and
//       grouped (morvent-scan --format count FOLDER), beside a C getdents64 loop over it
//       (bench_series --getdents-loop)
// tree  200, 2,000 and 20,000 folders of 50 names, walked on one thread (-r --threads 1),
//       beside the C walker on one thread (bench_tree --c-walker)
//
// The time a name is the median of alternating runs, less the median of the same command over
// an empty folder (the process's start and end, which no name costs), over the names. The
// memory a name is the peak resident size beyond the empty folder's, over the names. Both are
// printed as a table of the sizes. Exits 1 when the time a name of morvent-scan at one size is
// more than 1.2 times that at another, unless the floor's grows as much (its ratio to the floor
// then stays within 1.2), or when the memory a name at the largest size is more than 1.2 times
// that at the size below: a cost that grows faster than the work. Everything made here is
// removed on every way out.
#include "latency_share.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr double kTarget = 1.2;

using Command = std::vector<std::string>;

struct Figures
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

Figures run(const Command &command)
{
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Figures f;
    const double t0 = bench::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage = {};
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        f.seconds = bench::now() - t0;
        f.peakKb = usage.ru_maxrss;
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

// The medians of runs that alternate between the commands, so that a change of the machine's
// load meets them all; the peak memory is the largest seen. status is the worst.
std::vector<Figures> alternate(const std::vector<Command> &commands, int runs)
{
    std::vector<std::vector<double>> times(commands.size());
    std::vector<Figures> result(commands.size());
    for (Figures &f : result)
        f.status = 0;
    for (const Command &c : commands)
        run(c); // warm
    for (int r = 0; r < runs && !bench::g_stop; ++r) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const Figures f = run(commands[i]);
            times[i].push_back(f.seconds);
            result[i].peakKb = std::max(result[i].peakKb, f.peakKb);
            if (f.status != 0)
                result[i].status = f.status;
        }
    }
    for (size_t i = 0; i < commands.size(); ++i)
        result[i].seconds = bench::median(times[i]);
    return result;
}

void makeFiles(const std::string &folder, const char *format, long from, long to)
{
    char path[4096];
    for (long n = from; n < to && !bench::g_stop; ++n) {
        std::snprintf(path, sizeof path, format, folder.c_str(), n);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

struct Row
{
    long size;
    long names;
    double programNs;
    double floorNs;
    double bytes;
};

// A small size has too few names to outweigh the noise of a process's start: more runs there.
int runsFor(long names)
{
    return names <= 20000 ? 31 : names <= 200000 ? 11 : 5;
}

Row measure(long size, long names, const Command &floor, const Command &program,
            const Command &emptyFloor, const Command &emptyProgram)
{
    const std::vector<Figures> f =
        alternate({floor, program, emptyFloor, emptyProgram}, runsFor(names));
    if (f[0].status != 0 || f[1].status != 0 || f[2].status != 0 || f[3].status != 0) {
        std::fprintf(stderr, "bench_scaling: a run failed (%d %d %d %d)\n", f[0].status,
                     f[1].status, f[2].status, f[3].status);
        std::exit(2);
    }
    Row row{size, names, 0, 0, 0};
    row.floorNs = std::max(0.0, f[0].seconds - f[2].seconds) * 1e9 / double(names);
    row.programNs = std::max(0.0, f[1].seconds - f[3].seconds) * 1e9 / double(names);
    row.bytes = double(f[1].peakKb - f[3].peakKb) * 1024.0 / double(names);
    return row;
}

// Prints the table and judges it; true when the cost grew with the work only.
bool judge(const char *what, const char *sizeName, const std::vector<Row> &rows)
{
    std::printf("%s\n  %10s %10s %12s %12s %9s %12s\n", what, sizeName, "names", "ns a name",
                "floor ns", "/ floor", "bytes a name");
    double lo = 1e300, hi = 0, loRatio = 1e300, hiRatio = 0;
    for (const Row &r : rows) {
        const double ratio = r.floorNs > 0 ? r.programNs / r.floorNs : 0;
        std::printf("  %10ld %10ld %12.1f %12.1f %9.2f %12.1f\n", r.size, r.names, r.programNs,
                    r.floorNs, ratio, r.bytes);
        lo = std::min(lo, r.programNs);
        hi = std::max(hi, r.programNs);
        loRatio = std::min(loRatio, ratio);
        hiRatio = std::max(hiRatio, ratio);
    }
    const double spread = lo > 0 ? hi / lo : 0;
    const double ratioSpread = loRatio > 0 ? hiRatio / loRatio : 0;
    const bool timeMet = spread <= kTarget || ratioSpread <= kTarget;
    const Row &last = rows.back();
    const Row &before = rows[rows.size() - 2];
    const double memoryGrowth = before.bytes > 0 ? last.bytes / before.bytes : 0;
    const bool memoryMet = last.bytes <= 0 || memoryGrowth <= kTarget;
    std::printf("  time a name, largest / smallest: %.2f (against the floor: %.2f): %s\n", spread,
                ratioSpread, timeMet ? "met" : "MISSED");
    std::printf("  memory a name, largest size / the one below: %.2f: %s\n", memoryGrowth,
                memoryMet ? "met" : "MISSED");
    return timeMet && memoryMet;
}

} // namespace

int main(int argc, char **argv)
{
    bench::stopOnSignals();
    const std::string program = argc > 1 ? argv[1] : MORVENT_SCAN_PATH;
    const char *temporary = std::getenv("TMPDIR");
    bench::OwnFolder scratch(temporary && *temporary ? temporary : "/tmp", "bench-scaling");
    if (!scratch.ok()) {
        std::fprintf(stderr, "bench_scaling: cannot make a folder of its own\n");
        return 2;
    }
    const std::string empty = scratch.path() + "empty/";
    ::mkdir(empty.c_str(), 0755);
    bool ok = true;

    std::vector<Row> found;
    for (const long count : {10000L, 100000L, 1000000L, 4000000L}) {
        if (bench::g_stop)
            return 2;
        const std::string folder = scratch.path() + "find-" + std::to_string(count) + "/";
        ::mkdir(folder.c_str(), 0755);
        // Three series, as a render folder holds them: half, three tenths and a fifth.
        makeFiles(folder, "%sbeauty.%07ld.exr", 0, count / 2);
        makeFiles(folder, "%sdepth.%07ld.exr", 0, count * 3 / 10);
        makeFiles(folder, "%splate_%07ld.dpx", 0, count / 5);
        found.push_back(measure(count, count, {SERIES_BENCH_PATH, "--getdents-loop", folder},
                                {program, "--format", "count", folder},
                                {SERIES_BENCH_PATH, "--getdents-loop", empty},
                                {program, "--format", "count", empty}));
        // The folder goes before the next is made, so that the disk holds one at a time.
        bench::OwnFolder::remove(folder);
    }
    ok = judge("find: one folder, 3 series (morvent-scan --format count; floor: getdents64 loop)",
               "names", found) &&
         ok;

    std::vector<Row> walked;
    for (const long folders : {200L, 2000L, 20000L}) {
        if (bench::g_stop)
            return 2;
        const std::string root = scratch.path() + "tree-" + std::to_string(folders) + "/";
        ::mkdir(root.c_str(), 0755);
        char folder[4096];
        for (long f = 0; f < folders && !bench::g_stop; ++f) {
            std::snprintf(folder, sizeof folder, "%sseq%03ld/shot%05ld", root.c_str(), f / 100, f);
            ::mkdir(std::string(folder, std::strrchr(folder, '/')).c_str(), 0755);
            ::mkdir(folder, 0755);
            makeFiles(std::string(folder) + '/', "%sf_%04ld.exr", 1, 51);
        }
        walked.push_back(measure(folders, folders * 50, {TREE_BENCH_PATH, "--c-walker", root, "1"},
                                 {program, "-r", "--threads", "1", "--format", "count", root},
                                 {TREE_BENCH_PATH, "--c-walker", empty, "1"},
                                 {program, "-r", "--threads", "1", "--format", "count", empty}));
        bench::OwnFolder::remove(root);
    }
    ok = judge("tree: folders of 50 names, one thread (morvent-scan -r --threads 1; floor: the C "
               "walker)",
               "folders", walked) &&
         ok;
    return ok ? 0 : 1;
}
