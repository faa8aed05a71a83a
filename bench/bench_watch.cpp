// Measures morvent-scan --watch as a wrangler runs it, against the floor in the same run: a bare
// inotify loop (this program, run as "bench_watch --floor FOLDER COUNT") that writes each
// closed name to its output as it comes, started and read the same way.
//
//   bench_watch [MORVENT-SCAN]
//
// A child process writes 10,000 frames at 2,000 a second into a local folder while the watcher
// reports them through a pipe. For each frame: the time from its close to the moment its name
// could be read from the pipe. Targets: the median and the worst at most 50 ms, and the
// watcher's own CPU time at most 5% of one core over its run. Three runs of each; the figures
// of the middle run by median are the verdict.
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kFrames = 10000;
constexpr int kPerSecond = 2000;
constexpr double kLatencyTarget = 50.0; // ms
constexpr double kCpuTarget = 5.0;      // % of one core

std::int64_t nowNs()
{
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string frameName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "f_%05d.exr", n);
    return name;
}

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

struct Figures
{
    bool ok = false;
    double medianMs = 0;
    double worstMs = 0;
    double cpuPercent = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Writes the frames at the rate, each closed time into closed[n], and ends.
[[noreturn]] void writeFrames(const std::string &folder, std::int64_t *closed)
{
    const std::int64_t start = nowNs() + 20000000;
    char content[4096];
    std::memset(content, 'x', sizeof content);
    for (int n = 0; n < kFrames; ++n) {
        const std::int64_t due = start + std::int64_t(n) * 1000000000 / kPerSecond;
        struct timespec t = {time_t(due / 1000000000), long(due % 1000000000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
        const std::string path = folder + frameName(n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, content, sizeof content) != ssize_t(sizeof content))
            ::_exit(1);
        closed[n] = nowNs();
        ::close(fd);
    }
    ::_exit(0);
}

// Starts the watcher with its stdout and stderr on pipes, waits for its first line on stderr
// (it watches from then on), has a child write the frames, and reads the names as they come.
Figures measure(const std::vector<std::string> &argv, const std::string &folder,
                std::int64_t *closed)
{
    Figures f;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return f;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t watcher = 0;
    const std::int64_t spawned = nowNs();
    const int spawnError = posix_spawn(&watcher, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    std::vector<std::int64_t> reported(kFrames, 0);
    pid_t writer = -1;
    auto cleanUp = [&] {
        ::close(out[0]);
        ::close(err[0]);
        if (writer > 0)
            ::waitpid(writer, nullptr, 0);
    };
    if (spawnError != 0) {
        cleanUp();
        return f;
    }
    std::string said;
    while (said.find('\n') == std::string::npos) {
        struct pollfd p = {err[0], POLLIN, 0};
        char buffer[512];
        ssize_t got = 0;
        if (::poll(&p, 1, 10000) <= 0 || (got = ::read(err[0], buffer, sizeof buffer)) <= 0)
            break;
        said.append(buffer, size_t(got));
    }
    if (said.find('\n') == std::string::npos) {
        std::fprintf(stderr, "the watcher did not start: %s\n", said.c_str());
        ::kill(watcher, SIGKILL);
        ::waitpid(watcher, nullptr, 0);
        cleanUp();
        return f;
    }
    std::fill(closed, closed + kFrames, 0);
    writer = ::fork();
    if (writer == 0)
        writeFrames(folder, closed);
    std::string partial;
    int count = 0;
    bool outOpen = true, errOpen = true;
    while (outOpen) {
        struct pollfd p[2] = {{out[0], POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(p, 2, 30000) <= 0)
            break;
        char buffer[64 * 1024];
        if (p[1].revents) {
            const ssize_t got = ::read(err[0], buffer, sizeof buffer);
            if (got <= 0)
                errOpen = false;
            else
                std::fwrite(buffer, 1, size_t(got), stderr);
        }
        if (!p[0].revents)
            continue;
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        const std::int64_t at = nowNs();
        if (got <= 0) {
            outOpen = false;
            break;
        }
        partial.append(buffer, size_t(got));
        size_t begin = 0;
        for (size_t end; (end = partial.find('\n', begin)) != std::string::npos; begin = end + 1) {
            int n = -1;
            if (std::sscanf(partial.c_str() + begin, "f_%d.exr", &n) == 1 && n >= 0 &&
                n < kFrames && reported[size_t(n)] == 0) {
                reported[size_t(n)] = at;
                ++count;
            }
        }
        partial.erase(0, begin);
    }
    int status = 0;
    struct rusage usage = {};
    if (outOpen)
        ::kill(watcher, SIGKILL);
    ::wait4(watcher, &status, 0, &usage);
    const std::int64_t ended = nowNs();
    cleanUp();
    std::vector<double> latencies;
    for (int n = 0; n < kFrames; ++n) {
        if (reported[size_t(n)] != 0 && closed[n] != 0)
            latencies.push_back(double(reported[size_t(n)] - closed[n]) / 1e6);
    }
    if (count != kFrames || latencies.size() != size_t(kFrames) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %d of %d frames reported, exit status %d\n", argv[0].c_str(),
                     count, kFrames, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return f;
    }
    std::sort(latencies.begin(), latencies.end());
    f.ok = true;
    f.medianMs = latencies[latencies.size() / 2];
    f.worstMs = latencies.back();
    f.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.wallSeconds = double(ended - spawned) / 1e9;
    f.cpuPercent = 100.0 * f.cpuSeconds / f.wallSeconds;
    return f;
}

// The run whose median is the median of the runs.
Figures middle(std::vector<Figures> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Figures &a, const Figures &b) { return a.medianMs < b.medianMs; });
    return runs[runs.size() / 2];
}

void print(const char *label, const Figures &f)
{
    std::printf("%-13s arrival after close: median %6.2f ms, worst %6.2f ms; CPU %.3f s of %.2f s "
                "(%.2f%% of a core)\n",
                label, f.medianMs, f.worstMs, f.cpuSeconds, f.wallSeconds, f.cpuPercent);
    std::fflush(stdout);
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
        w.medianMs <= kLatencyTarget && w.worstMs <= kLatencyTarget && w.cpuPercent <= kCpuTarget;
    std::printf("targets: median and worst at most %.0f ms, CPU at most %.0f%% of a core: %s\n",
                kLatencyTarget, kCpuTarget, ok ? "ok" : "BELOW TARGET");
    return ok ? 0 : 1;
}
