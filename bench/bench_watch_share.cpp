// SPDX-License-Identifier: MIT
// Measures morvent-scan --watch on a share that does not report other machines' writes: a FUSE
// file system over a local folder (the tests' share_server), whose frames are written straight
// into that folder, behind the share's back, as a render node writes to a file server. The
// watcher must see the share for what it is and poll it. Against the floor in the same run: a
// bare loop (this program, run as "bench_watch_share --floor FOLDER COUNT") that asks stat(2)
// for each frame still missing once a second, started and read the same way.
//
//   bench_watch_share [MORVENT-SCAN [SHARE-SERVER]]
//
// A child process writes 10,000 frames at 2,000 a second; the watcher polls every second.
// Target: each arrival reported within two intervals of its close, the worst included. Three
// runs of each; the figures of the middle run by median are the verdict. Needs /dev/fuse and
// fusermount3; the share is unmounted and every folder removed before it ends.
#include "watch_run.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

using namespace watchbench;

constexpr double kIntervalMs = 1000;
constexpr unsigned long kFuseMagic = 0x65735546;

bool isShare(const std::string &folder)
{
    struct statfs fs;
    return ::statfs(folder.c_str(), &fs) == 0 &&
           static_cast<unsigned long>(fs.f_type) == kFuseMagic;
}

// The floor: a poll that asks only for the frames still missing, in plain C calls.
int floorLoop(const char *folder, int count)
{
    std::fputs("floor: polling\n", stderr);
    std::fflush(stderr);
    std::vector<int> missing;
    for (int n = 0; n < count; ++n)
        missing.push_back(n);
    std::int64_t due = nowNs();
    std::string out;
    while (!missing.empty()) {
        due += std::int64_t(kIntervalMs * 1e6);
        struct timespec t = {time_t(due / 1000000000), long(due % 1000000000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
        std::vector<int> still;
        out.clear();
        for (int n : missing) {
            const std::string name = frameName(n);
            struct stat st;
            if (::stat((std::string(folder) + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                out += name + '\n';
            else
                still.push_back(n);
        }
        if (!out.empty() && ::write(1, out.data(), out.size()) != ssize_t(out.size()))
            return 4;
        missing.swap(still);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0)
        return floorLoop(argv[2], std::atoi(argv[3]));
    const std::string program = argc > 1 ? argv[1] : "build/morvent-scan";
    const std::string shareServer = argc > 2 ? argv[2] : SHARE_SERVER_PATH;
    std::string self(4096, '\0');
    const ssize_t selfLength = ::readlink("/proc/self/exe", self.data(), self.size());
    if (selfLength <= 0)
        return 1;
    self.resize(size_t(selfLength));

    QTemporaryDir mountDir, backingDir;
    if (!mountDir.isValid() || !backingDir.isValid())
        return 1;
    const std::string mountPoint = QFile::encodeName(mountDir.path()).toStdString();
    const std::string backing = QFile::encodeName(backingDir.path()).toStdString();
    pid_t server = 0;
    {
        const char *serverArgs[] = {shareServer.c_str(), mountPoint.c_str(), backing.c_str(),
                                    nullptr};
        if (posix_spawn(&server, shareServer.c_str(), nullptr, nullptr,
                        const_cast<char **>(serverArgs), environ) != 0)
            return 1;
    }
    for (int i = 0; i < 500 && !isShare(mountPoint); ++i)
        ::usleep(10000);
    if (!isShare(mountPoint)) {
        std::fputs("the FUSE share could not be mounted (is /dev/fuse there?)\n", stderr);
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        return 1;
    }

    void *shared = ::mmap(nullptr, sizeof(std::int64_t) * kFrames, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto *closed = shared == MAP_FAILED ? nullptr : static_cast<std::int64_t *>(shared);

    std::printf("%d frames written by a child at %d a second behind a FUSE share, polled every "
                "%.0f s\n",
                kFrames, kPerSecond, kIntervalMs / 1000);
    std::fflush(stdout);
    std::vector<Figures> watch, floor;
    bool failed = closed == nullptr;
    for (int run = 0; run < 3 && !failed; ++run) {
        for (bool isFloor : {true, false}) {
            const std::string sub = "/run" + std::to_string(run) + (isFloor ? "-floor" : "-watch");
            if (::mkdir((backing + sub).c_str(), 0755) != 0) {
                failed = true;
                break;
            }
            const std::string seen = mountPoint + sub + '/';
            const std::vector<std::string> args =
                isFloor ? std::vector<std::string>{self, "--floor", seen, std::to_string(kFrames)}
                        : std::vector<std::string>{program,
                                                   "--watch",
                                                   "--verbose",
                                                   "--interval",
                                                   std::to_string(int(kIntervalMs / 1000)),
                                                   "--timeout",
                                                   "120s",
                                                   "--pattern",
                                                   "f_#####.exr",
                                                   "--end",
                                                   std::to_string(kFrames - 1),
                                                   seen};
            const Figures f = measure(args, backing + sub + '/', closed);
            if (!f.ok) {
                failed = true;
                break;
            }
            print(isFloor ? "  stat loop" : "  morvent-scan", f);
            (isFloor ? floor : watch).push_back(f);
        }
    }
    if (closed)
        ::munmap(shared, sizeof(std::int64_t) * kFrames);
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);
    if (isShare(mountPoint)) {
        std::fputs("the FUSE share is still mounted\n", stderr);
        return 1;
    }
    if (failed)
        return 1;
    const Figures w = middle(watch);
    const Figures b = middle(floor);
    print("floor (middle)", b);
    print("watch (middle)", w);
    const bool ok = w.worstMs <= 2 * kIntervalMs;
    std::printf("target: each arrival within two intervals (%.0f ms), the worst included: %s\n",
                2 * kIntervalMs, ok ? "ok" : "BELOW TARGET");
    return ok ? 0 : 1;
}
