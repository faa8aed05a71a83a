// SPDX-License-Identifier: MIT
// Measures morvent-scan against the file system's floor in the same run: a bare C loop that
// builds each name with snprintf and asks stat(2), over the same names, both on a warm cache;
// the median of runs that alternate between the two.
//
//   bench_cli [MORVENT-SCAN] [local] [share]   (both when neither is named)
//
// local  1,000,000 numbers of an empty folder and of a folder that holds all of them, and peak
//        memory at 1,000,000 and at 100,000,000 numbers
// share  10,000 numbers of a folder seen as through a network share (fuse_latency: 1 ms, then
//        0.2 ms on every lookup, attribute query and directory read), three in four present in
//        runs of 50: --strategy stat at least 15 and 8 times the floor, with the queries
//        carried by io_uring and by threads (io_uring refused, as containers refuse it)
#include "latency_share.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Figures
{
    double seconds = 1e30;
    long peakKb = 0;
    int status = -1;
};

// io_uring refused to what this process runs next, as a container's seccomp profile refuses it.
void refuseIoUring()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// Runs the program with its answer to /dev/null and its messages into errors.
Figures runScan(const std::string &program, const std::vector<std::string> &args,
                bool withoutIoUring = false, std::string *errors = nullptr)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    Figures f;
    if (::pipe(fds) != 0)
        return f;
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        if (withoutIoUring)
            refuseIoUring();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            said.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR || bench::g_stop)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR)
        ::kill(pid, SIGTERM);
    f.seconds = t.nsecsElapsed() / 1e9;
    f.peakKb = usage.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (errors)
        *errors = said;
    return f;
}

// The floor and morvent-scan in turns, runs times each after one of each to warm up: the
// medians. Returns whether the ratio reached the target.
bool compare(const char *label, const std::string &program, const std::string &folder,
             const char *front, int count, int figure, const char *rear, const char *strategy,
             double target, int runs, bool withoutIoUring = false)
{
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s%s%s", front,
                  std::string(size_t(figure), '#').c_str(), rear);
    const std::vector<std::string> args{
        "--pattern", pattern, "--end",     std::to_string(count - 1),
        "--format",  "count", "--verbose", "--strategy",
        strategy,    folder};
    std::string said;
    runScan(program, args, withoutIoUring);
    bench::bareLoop(folder, front, 0, count - 1, figure, rear);
    std::vector<double> bare, scan;
    for (int r = 0; r < runs && !bench::g_stop; ++r) {
        bare.push_back(bench::bareLoop(folder, front, 0, count - 1, figure, rear));
        scan.push_back(runScan(program, args, withoutIoUring, &said).seconds);
    }
    const double b = bench::median(bare), m = bench::median(scan);
    const double ratio = b / m;
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    const size_t cut = said.rfind('\n');
    std::printf("%-46s floor %.3f s (%.0f ns a name), morvent-scan %.3f s, ratio %.2f (target "
                "at least %.2f) %s\n    %s\n",
                label, b, b * 1e9 / count, m, ratio, target,
                ratio >= target ? "ok" : "BELOW TARGET",
                cut == std::string::npos ? said.c_str() : said.c_str() + cut + 1);
    std::fflush(stdout);
    return ratio >= target;
}

bool local(const std::string &program, const std::string &buildFolder)
{
    const int count = 1000000;
    bench::OwnFolder emptyDir(buildFolder, "bench-cli-empty"),
        fullDir(buildFolder, "bench-cli-full");
    if (!emptyDir.ok() || !fullDir.ok())
        return false;
    const std::string empty = emptyDir.path(), full = fullDir.path();
    bench::makeFiles(full, "Test_", 0, count - 1, 7, ".txt", [](int) { return true; });
    bool ok = true;
    ok &= compare("empty folder, --strategy stat", program, empty, "Test_", count, 7, ".txt",
                  "stat", 1.1, 5);
    ok &= compare("empty folder, --strategy auto", program, empty, "Test_", count, 7, ".txt",
                  "auto", 0.9, 3);
    ok &= compare("full folder, --strategy stat", program, full, "Test_", count, 7, ".txt", "stat",
                  1.1, 5);
    ok &= compare("full folder, --strategy auto", program, full, "Test_", count, 7, ".txt", "auto",
                  2.0, 3);

    // Peak memory must not grow with the range.
    const std::pair<const char *, const char *> ranges[] = {
        {"stat", "999999"}, {"stat", "1999999"}, {"auto", "999999"}, {"auto", "99999999"}};
    for (const auto &[strategy, end] : ranges) {
        if (bench::g_stop)
            break;
        const Figures f = runScan(program, {"--pattern", "Test_########.txt", "--end", end,
                                            "--format", "count", "--strategy", strategy, empty});
        std::printf("--strategy %s, %11s numbers of an empty folder: %6.1f s, peak memory %ld kB\n",
                    strategy, end, f.seconds, f.peakKb);
        std::fflush(stdout);
    }
    // The folders go as this returns, and with them the kernel's cached entries.
    return ok;
}

bool share(const std::string &program, const std::string &buildFolder)
{
    bool ok = true;
    for (const auto &[micros, target] : {std::pair{1000, 15.0}, std::pair{200, 8.0}}) {
        if (bench::g_stop)
            break;
        bench::LatencyShare share(buildFolder, micros);
        if (!share.ok()) {
            std::printf("share: fuse_latency could not mount (needs /dev/fuse and the right to "
                        "mount)\n");
            return false;
        }
        // A render with gaps: three numbers in four present, the missing ones in runs of 50.
        bench::makeFiles(share.backing(), "Frame_", 0, 9999, 5, ".exr",
                         [](int n) { return (n / 50) % 4 != 3; });
        char label[96];
        std::snprintf(label, sizeof label, "share +%.1f ms, stat, io_uring where allowed",
                      micros / 1000.0);
        ok &= compare(label, program, share.share(), "Frame_", 10000, 5, ".exr", "stat", target, 3);
        std::snprintf(label, sizeof label, "share +%.1f ms, stat, io_uring refused",
                      micros / 1000.0);
        ok &= compare(label, program, share.share(), "Frame_", 10000, 5, ".exr", "stat", target, 3,
                      true);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string program = "build/morvent-scan";
    std::vector<std::string> which;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "local" || a == "share")
            which.push_back(a);
        else
            program = a;
    }
    if (which.empty())
        which = {"local", "share"};
    bench::stopOnSignals();
    // Folders of its own beside the program it measures, in the build tree.
    const std::string buildFolder = bench::buildFolder();
    bool ok = true;
    for (const std::string &w : which) {
        if (!bench::g_stop)
            ok &= w == "local" ? local(program, buildFolder) : share(program, buildFolder);
    }
    return ok && !bench::g_stop ? 0 : 1;
}
