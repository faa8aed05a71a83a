// SPDX-License-Identifier: MIT
// Measures morvent-scan on frame sets and on finding series, against the file system's floor
// measured the same way in the same run: each side is a process started and timed from here,
// warm, in alternating runs, and the medians are compared.
//
//   bench_series [MORVENT-SCAN]
//
// frames  --frames 0-999999x2 over a folder that holds 1,000,000 names: auto no slower than
//         on the plain range (its cost is reading the folder), stat at least 1.1 of a C stat
//         loop over the same 500,000 names
// find    one folder of 1,000,000 names in 3 series, found and grouped: at most 2 times a C
//         getdents64 loop over the folder, and at most 16 bytes of peak memory a name
// tree    2,000 folders of 50 names behind a share that adds 1 ms to every lookup, attribute
//         query and directory read (fuse_latency, mounted and removed here): -r at least 8
//         times faster than reading the same folders one after another (--threads 1)
//
// The floors are this program itself, started with --stat-loop or --getdents-loop. Every
// folder made here is removed on every way out. Exits 1 when a figure misses its target.
#include "latency_share.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

struct Figures
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

Figures run(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    Figures f;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage = {};
        ::wait4(pid, &status, 0, &usage);
        f.seconds = double(t.nsecsElapsed()) / 1e9;
        f.peakKb = usage.ru_maxrss;
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return f;
}

// Runs a and b alternately, five times each after one warm run of each; the medians.
std::pair<Figures, Figures> alternate(const std::vector<std::string> &a,
                                      const std::vector<std::string> &b)
{
    run(a);
    run(b);
    std::vector<double> sa, sb;
    Figures fa, fb;
    for (int i = 0; i < 5; ++i) {
        fa = run(a);
        fb = run(b);
        sa.push_back(fa.seconds);
        sb.push_back(fb.seconds);
    }
    fa.seconds = bench::median(sa);
    fb.seconds = bench::median(sb);
    return {fa, fb};
}

bool report(const char *label, double figure, double target, bool atMost, const char *unit)
{
    const bool ok = atMost ? figure <= target : figure >= target;
    std::printf("%-58s %8.2f %s (target %s %.2f) %s\n", label, figure, unit,
                atMost ? "at most" : "at least", target, ok ? "ok" : "BELOW TARGET");
    std::fflush(stdout);
    return ok;
}

// The floors.
int statLoop(const char *folder, int count, int step)
{
    char path[4096];
    long missing = 0;
    struct stat st;
    for (int n = 0; n < count; n += step) {
        std::snprintf(path, sizeof path, "%sTest_%07d.txt", folder, n);
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            ++missing;
    }
    std::printf("%ld\n", missing);
    return 0;
}

int getdentsLoop(const char *folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return 1;
    std::vector<char> buffer(1 << 20);
    long names = 0;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *e = reinterpret_cast<const struct dirent64 *>(buffer.data() + at);
            at += e->d_reclen;
            names += e->d_name[0] != '.';
        }
    }
    ::close(fd);
    std::printf("%ld\n", names);
    return 0;
}

void makeFiles(const std::string &folder, const char *format, int from, int to)
{
    char path[4096];
    for (int n = from; n < to; ++n) {
        std::snprintf(path, sizeof path, format, folder.c_str(), n);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--stat-loop") == 0)
        return statLoop(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "--getdents-loop") == 0)
        return getdentsLoop(argv[2]);
    // The folders are removed by their destructors, also on Ctrl+C.
    std::signal(SIGINT, [](int) {});
    std::signal(SIGTERM, [](int) {});

    const std::string self = QFile::encodeName(QString::fromLocal8Bit(argv[0])).toStdString();
    const std::string program = argc > 1 ? argv[1] : "build/morvent-scan";
    const int count = 1000000;
    QTemporaryDir fullDir, seriesDir;
    if (!fullDir.isValid() || !seriesDir.isValid())
        return 1;
    const std::string full = QFile::encodeName(fullDir.path()).toStdString() + '/';
    const std::string series = QFile::encodeName(seriesDir.path()).toStdString() + '/';
    makeFiles(full, "%sTest_%07d.txt", 0, count);
    // Three series, with gaps, beside a few names of no series.
    makeFiles(series, "%sbeauty.%04d.exr", 0, 500000);
    makeFiles(series, "%sdepth.%04d.exr", 0, 300000);
    makeFiles(series, "%splate_%06d.dpx", 0, 200000);
    bool ok = true;

    // Frame sets.
    const std::vector<std::string> plain{
        program,    "--pattern", "Test_#######.txt", "--end", "999999",
        "--format", "count",     "--strategy",       "auto",  full};
    const std::vector<std::string> stepped{
        program,    "--pattern", "Test_#######.txt", "--frames", "0-999999x2",
        "--format", "count",     "--strategy",       "auto",     full};
    const auto [whole, half] = alternate(plain, stepped);
    std::printf("auto: plain range %.3f s (1,000,000 frames), 0-999999x2 %.3f s (500,000)\n",
                whole.seconds, half.seconds);
    // Reading the folder is the whole cost of auto here, and it is the same whatever the frames:
    // half the frames cannot take half the time. What must hold is that the stepped set costs
    // no more than the range it steps through.
    std::printf("auto: time a tested frame, stepped / plain: %.2f\n",
                (half.seconds / 500000) / (whole.seconds / count));
    ok = report("frames: auto, 0-999999x2 / plain range", half.seconds / whole.seconds, 1.05, true,
                "x") &&
         ok;
    std::vector<std::string> statStepped = stepped;
    statStepped[statStepped.size() - 2] = "stat";
    const auto [floor, stat] =
        alternate({self, "--stat-loop", full, std::to_string(count), "2"}, statStepped);
    std::printf("stat: C loop %.3f s, morvent-scan %.3f s over 500,000 names\n", floor.seconds,
                stat.seconds);
    ok = report("frames: stat, C loop / morvent-scan", floor.seconds / stat.seconds, 1.1, false,
                "x") &&
         ok;

    // Finding the series.
    const auto [dents, found] =
        alternate({self, "--getdents-loop", series}, {program, "--format", "count", series});
    std::printf("find: C getdents64 loop %.3f s, morvent-scan %.3f s, peak %ld kB (%d)\n",
                dents.seconds, found.seconds, found.peakKb, found.status);
    ok = report("find: morvent-scan / C getdents64 loop", found.seconds / dents.seconds, 2.0, true,
                "x") &&
         ok;
    QTemporaryDir emptyDir;
    const Figures base =
        run({program, "--format", "count", QFile::encodeName(emptyDir.path()).toStdString()});
    ok = report("find: peak memory a name beyond an empty folder's",
                double(found.peakKb - base.peakKb) * 1024.0 / count, 16, true, "bytes") &&
         ok;

    // A tree on a share.
    {
        bench::LatencyShare share(bench::programFolder(), 1000);
        if (!share.ok()) {
            std::printf("tree: no share could be mounted (/dev/fuse and the right to mount)\n");
            return 1;
        }
        char folder[4096];
        for (int f = 0; f < 2000; ++f) {
            std::snprintf(folder, sizeof folder, "%sshot%04d", share.backing().c_str(), f);
            ::mkdir(folder, 0755);
            makeFiles(std::string(folder) + '/', "%sf_%04d.exr", 1, 51);
        }
        const std::string root = share.share();
        const auto [serial, pooled] =
            alternate({program, "-r", "--threads", "1", "--format", "count", root},
                      {program, "-r", "--format", "count", root});
        std::printf("tree: one folder after another %.3f s, -r %.3f s\n", serial.seconds,
                    pooled.seconds);
        ok = report("tree on a 1 ms share: one after another / -r", serial.seconds / pooled.seconds,
                    8.0, false, "x") &&
             ok;
    }
    return ok ? 0 : 1;
}
