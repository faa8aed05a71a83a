// SPDX-License-Identifier: MIT
// Measures morvent-scan --watch as a wrangler runs it, against the floor in the same run: a bare
// inotify loop in C (bench_watch_floor: IN_CLOSE_WRITE | IN_MOVED_TO, one write of the name for
// each event, nothing else) that writes each closed name to its output as it comes, started,
// fed by the same writer and read the same way.
//
//   bench_watch [MORVENT-SCAN]
//
// A child process writes 10,000 frames at 2,000 a second into a local folder while the watcher
// reports them through a pipe. For each frame: the time from its close to the moment its name
// could be read from the pipe. Targets: the median at most 0.1 ms and the 99th percentile at most
// 5 ms, and the watcher's own CPU time at most 1.15 times the loop's over the same frames. Three
// runs of each; the figures of the middle run by median are the verdict. Run it on one CPU
// (taskset -c N) for figures that do not hang on where the scheduler puts the writer.
#include "watch_run.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/mman.h>

namespace {

using namespace watchbench;

constexpr double kMedianTarget = 0.1; // ms
constexpr double kP99Target = 5.0;    // ms
constexpr double kCpuTarget = 1.15;   // times the loop's CPU time

} // namespace

int main(int argc, char **argv)
{
    const std::string program = argc > 1 ? argv[1] : "build/morvent-scan";
    const std::string floorProgram = WATCH_FLOOR_PATH;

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
                isFloor ? std::vector<std::string>{floorProgram, folder, std::to_string(kFrames)}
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
    std::printf("watch against the floor: median %.1fx, p99 %.1fx, CPU %.2fx\n",
                w.medianMs / b.medianMs, w.p99Ms / b.p99Ms, w.cpuSeconds / b.cpuSeconds);
    const bool ok = w.medianMs <= kMedianTarget && w.p99Ms <= kP99Target &&
                    w.cpuSeconds <= kCpuTarget * b.cpuSeconds;
    std::printf("targets: median at most %.1f ms, p99 at most %.0f ms, CPU at most %.2fx the "
                "loop's: %s\n",
                kMedianTarget, kP99Target, kCpuTarget, ok ? "ok" : "BELOW TARGET");
    return ok ? 0 : 1;
}
