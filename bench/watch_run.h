// SPDX-License-Identifier: MIT
#pragma once

// What bench_watch and bench_watch_share share: a child that writes frames at a steady rate,
// and a watcher started with its output on a pipe and timed frame by frame, as a wrangler's
// pipeline reads it.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures how long a watcher program takes to report files after they are written. measure starts
// the watcher, forks a child that runs writeFrames, and subtracts the stamps the child leaves in
// closed from the arrival times it takes itself; both come from nowNs, so they compare across
// processes. closed must be memory shared by both processes, with room for kFrames entries, or the
// parent sees only its own zeros. middle picks one of several runs, and print shows it.
extern char **environ;

namespace watchbench {

constexpr int kFrames = 10000;
// 10000 frames at 2000 a second make a run of about 5 s, one frame every 500000 ns.
constexpr int kPerSecond = 2000;

inline std::int64_t nowNs()
{
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline std::string frameName(int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "f_%05d.exr", n);
    return name;
}

struct Figures
{
    bool ok = false;
    double medianMs = 0;
    double worstMs = 0;
    double p99Ms = 0;
    double cpuPercent = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Writes the frames at the rate, each closed time into closed[n], and ends.
[[noreturn]] inline void writeFrames(const std::string &folder, std::int64_t *closed)
{
    const std::int64_t start = nowNs() + 20000000;
    char content[4096];
    std::memset(content, 'x', sizeof content);
    for (int n = 0; n < kFrames; ++n) {
        // Due times count from the fixed start, so one late frame does not push back the rest:
        // frame 3 is due 1500000 ns after start. The product needs 64 bits.
        const std::int64_t due = start + std::int64_t(n) * 1000000000 / kPerSecond;
        struct timespec t = {time_t(due / 1000000000), long(due % 1000000000)};
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
        const std::string path = folder + frameName(n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, content, sizeof content) != ssize_t(sizeof content))
            ::_exit(1);
        // Stamped before close, because the close is what a watcher may wake on; a stamp taken
        // after it could be later than the report and give a negative latency.
        closed[n] = nowNs();
        ::close(fd);
    }
    ::_exit(0);
}

// Starts the watcher with its stdout and stderr on pipes, waits for its first line on stderr
// (it watches from then on), has a child write the frames, and reads the names as they come.
inline Figures measure(const std::vector<std::string> &argv, const std::string &folder,
                       std::int64_t *closed)
{
    Figures f;
    int out[2], err[2];
    // Close-on-exec keeps the spare pipe ends out of the watcher; the copies made at 1 and 2 lose
    // the flag. The parent closes its write ends after the spawn, so that its reads can meet end
    // of file.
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
    // Each return after this point runs it first. It sees writer by reference, so while that is
    // still -1 there is no child to wait for.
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
        // Ten seconds of silence, end of file or an error ends the wait; the missing newline then
        // marks the start as failed.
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
    // Zero means not written yet. This has to come before the fork, or it could wipe stamps the
    // child has already made.
    std::fill(closed, closed + kFrames, 0);
    writer = ::fork();
    if (writer == 0)
        writeFrames(folder, closed);
    std::string partial;
    int count = 0;
    bool outOpen = true, errOpen = true;
    while (outOpen) {
        // poll skips a negative descriptor. Without that, a stderr at end of file would wake the
        // loop again and again.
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
        // One time serves every name that this read completes.
        const std::int64_t at = nowNs();
        if (got <= 0) {
            outOpen = false;
            break;
        }
        partial.append(buffer, size_t(got));
        size_t begin = 0;
        for (size_t end; (end = partial.find('\n', begin)) != std::string::npos; begin = end + 1) {
            int n = -1;
            // Only the first report of a frame counts, so a repeated name changes neither its time
            // nor count.
            if (std::sscanf(partial.c_str() + begin, "f_%d.exr", &n) == 1 && n >= 0 &&
                n < kFrames && reported[size_t(n)] == 0) {
                reported[size_t(n)] = at;
                ++count;
            }
        }
        // Keeps an unfinished line for the next read: after "f_00001.exr" and its newline, a
        // trailing "f_000" stays.
        partial.erase(0, begin);
    }
    int status = 0;
    struct rusage usage = {};
    // outOpen is still true only when poll timed out or failed. The kill keeps wait4 from
    // blocking, and the run then fails the WIFEXITED test below.
    if (outOpen)
        ::kill(watcher, SIGKILL);
    ::wait4(watcher, &status, 0, &usage);
    const std::int64_t ended = nowNs();
    // Reaps the writer before closed is read, so its stamps are final; ended is taken earlier, so
    // this wait stays out of the wall time.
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
    // With 10000 latencies this is index 9900 of the sorted list.
    f.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    f.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.wallSeconds = double(ended - spawned) / 1e9;
    // Can pass 100 when the watcher keeps several threads busy.
    f.cpuPercent = 100.0 * f.cpuSeconds / f.wallSeconds;
    return f;
}

// The run whose median is the median of the runs.
inline Figures middle(std::vector<Figures> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Figures &a, const Figures &b) { return a.medianMs < b.medianMs; });
    // runs must not be empty. An even number gives the upper of the two middle runs: index 2 of 4.
    return runs[runs.size() / 2];
}

inline void print(const char *label, const Figures &f)
{
    std::printf("%-13s arrival after close: median %6.2f ms, p99 %6.2f ms, worst %6.2f ms; CPU "
                "%.3f s of %.2f s "
                "(%.2f%% of a core)\n",
                label, f.medianMs, f.p99Ms, f.worstMs, f.cpuSeconds, f.wallSeconds, f.cpuPercent);
    std::fflush(stdout);
}

} // namespace watchbench
