// SPDX-License-Identifier: MIT
// Measures morvent-scan --watch as a wrangler runs it, against the floor in the same run: a bare
// inotify loop (this program, run as "bench_watch --floor FOLDER COUNT") that writes each
// closed name to its output as it comes, started and read the same way.
//
//   bench_watch [MORVENT-SCAN]
//
// A child process writes 10,000 frames at 2,000 a second into a local folder while the watcher
// reports them through a pipe. For each frame: the time from its close to the moment its name
// could be read from the pipe. Targets: the median at most 1 ms and the 99th percentile at most
// 5 ms, and the watcher's own CPU time at most 3% of one core over its run. Three runs of each; the
// figures of the middle run by median are the verdict.
#include "watch_run.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/inotify.h>
#include <sys/mman.h>

namespace {

using namespace watchbench;

constexpr double kMedianTarget = 1.0; // ms
constexpr double kP99Target = 5.0;    // ms
constexpr double kCpuTarget = 3.0;    // % of one core

// The floor: what any watcher must do at the least, in plain C calls.
int floorLoop(const char *folder, int count)
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, folder, IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        return 3;
    std::fputs("floor: watching\n", stderr);
    std::fflush(stderr);
    std::vector<char> seen(size_t(count), 0);
    int left = count;
    alignas(struct inotify_event) char buffer[64 * 1024];
    char out[64 * 1024];
    while (left > 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return 3;
        size_t used = 0;
        for (ssize_t at = 0; at < got;) {
            struct inotify_event e;
            std::memcpy(&e, buffer + at, sizeof e);
            const char *name = buffer + at + sizeof e;
            at += ssize_t(sizeof e + e.len);
            int n = -1;
            if (e.len == 0 || std::sscanf(name, "f_%d.exr", &n) != 1 || n < 0 || n >= count ||
                seen[size_t(n)])
                continue;
            seen[size_t(n)] = 1;
            --left;
            const size_t length = std::strlen(name);
            std::memcpy(out + used, name, length);
            out[used + length] = '\n';
            used += length + 1;
        }
        if (used > 0 && ::write(1, out, used) != ssize_t(used))
            return 4;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0)
        return floorLoop(argv[2], std::atoi(argv[3]));
    const std::string program = argc > 1 ? argv[1] : "build/morvent-scan";
    std::string self(4096, '\0');
    const ssize_t selfLength = ::readlink("/proc/self/exe", self.data(), self.size());
    if (selfLength <= 0)
        return 1;
    self.resize(size_t(selfLength));

    // The close times, written by the writing child, read here.
    void *shared = ::mmap(nullptr, sizeof(std::int64_t) * kFrames, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return 1;
    auto *closed = static_cast<std::int64_t *>(shared);

    std::printf("%d frames written by a child at %d a second into a local folder\n", kFrames,
                kPerSecond);
    std::vector<Figures> watch, floor;
    bool failed = false;
    for (int run = 0; run < 3 && !failed; ++run) {
        for (bool isFloor : {true, false}) {
            QTemporaryDir dir;
            if (!dir.isValid())
                return 1;
            const std::string folder = QFile::encodeName(dir.path()).toStdString() + '/';
            const std::vector<std::string> args =
                isFloor ? std::vector<std::string>{self, "--floor", folder, std::to_string(kFrames)}
                        : std::vector<std::string>{
                              program,       "--watch", "--verbose",
                              "--timeout",   "120s",    "--pattern",
                              "f_#####.exr", "--end",   std::to_string(kFrames - 1),
                              folder};
            const Figures f = measure(args, folder, closed);
            if (!f.ok) {
                failed = true;
                break;
            }
            print(isFloor ? "  inotify loop" : "  morvent-scan", f);
            (isFloor ? floor : watch).push_back(f);
        }
    }
    ::munmap(shared, sizeof(std::int64_t) * kFrames);
    if (failed)
        return 1;
    const Figures w = middle(watch);
    const Figures b = middle(floor);
    print("floor (middle)", b);
    print("watch (middle)", w);
    const bool ok =
        w.medianMs <= kMedianTarget && w.p99Ms <= kP99Target && w.cpuPercent <= kCpuTarget;
    std::printf("targets: median at most %.0f ms, p99 at most %.0f ms, CPU at most %.0f%% of a "
                "core: %s\n",
                kMedianTarget, kP99Target, kCpuTarget, ok ? "ok" : "BELOW TARGET");
    return ok ? 0 : 1;
}
