// SPDX-License-Identifier: MIT
// Measures the frame check against the file system's floor in the same run: bare C that makes
// the reads the quick check makes on each frame, no more (check_floor.h: the head of 4 KiB, 8
// bytes of the last chunk's leader, 32 bytes before that chunk's end), over the same 10,000
// OpenEXR frames, local and on a warm cache; the median of runs that alternate between the two.
// The check is called through its library, one frame after another, as the command line will
// call it: once with the size and time that a scan found, once asking the file itself (an
// fstat the floor does not make).
//
//   bench_check [FOLDER]   (the frames are written there once and left for the next run; into
//                          a temporary folder, removed at the end, when none is named)
//   bench_check cli [MORVENT-SCAN [FOLDER]]
//                          the real command from outside: morvent-scan --check over the same
//                          frames, started and waited for as a user's shell would, against the
//                          floor as a program of its own (bench_check_floor, in C: the same
//                          reads from as many threads as the check starts, one on one CPU),
//                          started and timed
//                          the same way, from its fork to its end. Run it under taskset to
//                          give both the same CPUs.
//   bench_check share [MORVENT-SCAN]
//                          the same on a share: 1,000 frames seen through fuse_latency, every
//                          lookup, open and read 1 ms away, in a folder of the build tree's own;
//                          morvent-scan --check against a serial loop of the same reads (one
//                          frame after another, as a script would check them), and beside it the
//                          floor's threads; needs /dev/fuse and the right to mount.
//
// Exits 1 when the check runs at less than 0.8 of the floor's speed, or on the share at less
// than 10 times the serial loop's.
#include "check_floor.h"
#include "engine/frame_check.h"
#include "latency_share.h"

#include <ImfHeader.h>
#include <ImfRgbaFile.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 10000;
constexpr int kRounds = 7;
constexpr double kTarget = 0.8;

// A frame of the size of a proxy render: 960 by 540, RGBA halves, ZIP in blocks of 16 lines.
QByteArray templateFrame(const QString &folder)
{
    constexpr int kWidth = 960;
    constexpr int kHeight = 540;
    std::vector<Imf::Rgba> pixels(size_t(kWidth) * kHeight);
    QRandomGenerator random(7);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float grain = float(random.bounded(4)) / 1024.0f;
            pixels[size_t(y) * kWidth + size_t(x)] =
                Imf::Rgba(float(x) / kWidth + grain, float(y) / kHeight, 0.25f + grain, 1.0f);
        }
    }
    const QString path = QDir(folder).filePath(QStringLiteral("template.exr"));
    {
        Imf::Header header(kWidth, kHeight);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile file(QFile::encodeName(path).constData(), header, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, kWidth);
        file.writePixels(kHeight);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

struct Frame
{
    std::string name;
    engine::FrameStat stat;
};

std::vector<Frame> writeFrames(const QString &folder, int count = kFrames)
{
    const QByteArray bytes = templateFrame(folder);
    std::vector<Frame> frames;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "shot.%05d.exr", i);
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.exists() &&
            (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()))
            return {};
        file.close();
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        frames.push_back({name, {st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000}});
    }
    return frames;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The floor, one frame after another: open, the check's reads, close.
double floorLoop(int folderFd, const std::vector<Frame> &frames, int &bad)
{
    QElapsedTimer timer;
    timer.start();
    bad = 0;
    for (const Frame &frame : frames)
        bad += check_floor_open_frame(folderFd, frame.name.c_str());
    return seconds(timer);
}

double checkLoop(int folderFd, const std::vector<Frame> &frames, bool withStat, int &bad)
{
    QElapsedTimer timer;
    timer.start();
    bad = 0;
    for (const Frame &frame : frames) {
        const engine::FrameVerdict verdict =
            withStat ? engine::checkFrame(folderFd, frame.name.c_str(), engine::FrameFormat::Exr,
                                          {}, frame.stat)
                     : engine::checkFrame(folderFd, frame.name.c_str(), engine::FrameFormat::Exr);
        bad += verdict.sound() ? 0 : 1;
    }
    return seconds(timer);
}

// The same from several threads at once, each taking every threads-th frame: the check keeps
// nothing between calls, so threads share nothing.
double checkThreads(int folderFd, const std::vector<Frame> &frames, int threads, int &bad)
{
    std::vector<int> bads(size_t(threads), 0);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (size_t i = size_t(t); i < frames.size(); i += size_t(threads)) {
                const Frame &frame = frames[i];
                bads[size_t(t)] += engine::checkFrame(folderFd, frame.name.c_str(),
                                                      engine::FrameFormat::Exr, {}, frame.stat)
                                           .sound()
                                       ? 0
                                       : 1;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    bad = std::accumulate(bads.begin(), bads.end(), 0);
    return seconds(timer);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A program started as a shell starts it, its output to /dev/null.
struct Command
{
    std::vector<std::string> args;
    std::vector<char *> argv;

    explicit Command(std::vector<std::string> list) : args(std::move(list))
    {
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
    }
};

struct Timed
{
    double seconds = 0;
    double cpuSeconds = 0;
    int status = -1;
};

// The time from the fork of the program to its end, the CPU it used and its exit status.
Timed timedRun(Command &command)
{
    Timed t;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(command.argv[0], command.argv.data());
        ::_exit(127);
    }
    int raw = 0;
    struct rusage usage = {};
    while (::wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    t.seconds = seconds(timer);
    t.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return t;
}

int cliMode(const std::string &program, const std::string &floorProgram, const QString &folder,
            const std::vector<Frame> &frames)
{
    const std::string path = QFile::encodeName(folder).toStdString();
    Command scan({program, "--check", "--pattern", "shot.#####.exr", "--start", "1", "--end",
                  std::to_string(kFrames), "--format", "count", path});
    Command loop({floorProgram, path, std::to_string(kFrames)});
    // Warm the cache and the programs.
    if (const int status = timedRun(loop).status; status != 0) {
        std::fprintf(stderr, "bench_check: %s ended with %d over sound frames\n",
                     floorProgram.c_str(), status);
        return 2;
    }
    if (const int status = timedRun(scan).status; status != 0) {
        std::fprintf(stderr, "bench_check: morvent-scan --check ended with %d over sound frames\n",
                     status);
        return 2;
    }
    std::vector<double> loopTimes, scanTimes, loopCpu, scanCpu;
    for (int round = 0; round < kRounds; ++round) {
        const Timed l = timedRun(loop);
        const Timed c = timedRun(scan);
        if (l.status != 0 || c.status != 0) {
            std::fprintf(stderr,
                         "bench_check: the floor ended with %d, morvent-scan --check with %d\n",
                         l.status, c.status);
            return 2;
        }
        loopTimes.push_back(l.seconds);
        loopCpu.push_back(l.cpuSeconds);
        scanTimes.push_back(c.seconds);
        scanCpu.push_back(c.cpuSeconds);
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cpuCount = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    const double floor = median(loopTimes);
    const double checked = median(scanTimes);
    std::printf("%d OpenEXR frames of %lld bytes, local, warm, on %d CPUs; each a process timed "
                "from outside; medians of %d alternating runs\n",
                kFrames, static_cast<long long>(frames.front().stat.size), cpuCount, kRounds);
    std::printf("  floor (the check's reads: 4 KiB + 8 + 32 bytes a frame, %d threads)\n",
                cpuCount == 1 ? 1 : std::clamp(kFrames / 4, 1, 32));
    std::printf("                                      %8.1f ms  %6.2f us a frame  CPU %6.1f ms\n",
                floor * 1e3, floor * 1e6 / kFrames, median(loopCpu) * 1e3);
    std::printf("  morvent-scan --check                %8.1f ms  %6.2f us a frame  CPU %6.1f ms  "
                "%.2fx the floor's speed\n",
                checked * 1e3, checked * 1e6 / kFrames, median(scanCpu) * 1e3, floor / checked);
    const bool met = floor / checked >= kTarget;
    std::printf("target %.1fx: %s\n", kTarget, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

// morvent-scan --check of frames on a share against the serial loop and the threaded floor.
int shareMode(const std::string &program, const std::string &floorProgram)
{
    constexpr int kShareFrames = 1000;
    constexpr int kShareRounds = 3;
    constexpr double kShareTarget = 10.0;
    bench::stopOnSignals();
    bench::LatencyShare share(bench::buildFolder(), 1000);
    if (!share.ok()) {
        std::fprintf(stderr, "bench_check: fuse_latency could not mount (needs /dev/fuse and the "
                             "right to mount)\n");
        return 2;
    }
    const std::vector<Frame> frames =
        writeFrames(QString::fromLocal8Bit(share.backing().c_str()), kShareFrames);
    if (frames.empty()) {
        std::fprintf(stderr, "bench_check: cannot write the frames into %s\n",
                     share.backing().c_str());
        return 2;
    }
    const std::string count = std::to_string(kShareFrames);
    Command scan({program, "--check", "--pattern", "shot.#####.exr", "--start", "1", "--end", count,
                  "--format", "count", share.share()});
    Command serial({floorProgram, share.share(), count, "1"});
    Command threaded({floorProgram, share.share(), count});
    std::vector<double> serialTimes, threadedTimes, scanTimes;
    for (int round = 0; round < kShareRounds && !bench::g_stop; ++round) {
        const Timed l = timedRun(serial);
        const Timed t = timedRun(threaded);
        const Timed c = timedRun(scan);
        if (l.status != 0 || t.status != 0 || c.status != 0) {
            std::fprintf(stderr,
                         "bench_check: the serial loop ended with %d, the floor's threads with "
                         "%d, morvent-scan --check with %d\n",
                         l.status, t.status, c.status);
            return 2;
        }
        serialTimes.push_back(l.seconds);
        threadedTimes.push_back(t.seconds);
        scanTimes.push_back(c.seconds);
    }
    if (bench::g_stop)
        return 2;
    const double serialTime = median(serialTimes);
    const double threadedTime = median(threadedTimes);
    const double checked = median(scanTimes);
    std::printf("%d OpenEXR frames of %lld bytes on a share (fuse_latency: every lookup, open and "
                "read 1 ms away); each a process timed from outside; medians of %d alternating "
                "runs\n",
                kShareFrames, static_cast<long long>(frames.front().stat.size), kShareRounds);
    std::printf("  serial loop (the check's reads, one frame after another)\n"
                "                                      %8.1f ms  %6.2f ms a frame\n",
                serialTime * 1e3, serialTime * 1e3 / kShareFrames);
    std::printf("  floor (the same reads, %d threads)  %8.1f ms  %6.2f ms a frame\n",
                std::clamp(kShareFrames / 4, 1, 32), threadedTime * 1e3,
                threadedTime * 1e3 / kShareFrames);
    std::printf("  morvent-scan --check                %8.1f ms  %6.2f ms a frame  %.1fx the "
                "serial loop's speed, %.2fx the floor's\n",
                checked * 1e3, checked * 1e3 / kShareFrames, serialTime / checked,
                threadedTime / checked);
    const bool met = serialTime / checked >= kShareTarget;
    std::printf("target %.0fx the serial loop: %s\n", kShareTarget, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "share")
        return shareMode(argc > 2 ? argv[2] : MORVENT_SCAN_PATH, CHECK_FLOOR_PATH);
    if (argc > 1 && std::string(argv[1]) == "cli") {
        const std::string program = argc > 2 ? argv[2] : MORVENT_SCAN_PATH;
        const std::string floorProgram = CHECK_FLOOR_PATH;
        QTemporaryDir temporary;
        const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path();
        QDir().mkpath(folder);
        const std::vector<Frame> frames = writeFrames(folder);
        if (frames.empty()) {
            std::fprintf(stderr, "bench_check: cannot write the frames into %s\n",
                         qPrintable(folder));
            return 2;
        }
        return cliMode(program, floorProgram, folder, frames);
    }
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const std::vector<Frame> frames = writeFrames(folder);
    if (frames.empty()) {
        std::fprintf(stderr, "bench_check: cannot write the frames into %s\n", qPrintable(folder));
        return 2;
    }
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    int bad = 0;
    // Warm the cache and the code.
    if (floorLoop(folderFd, frames, bad) >= 0 && bad != 0) {
        std::fprintf(stderr, "bench_check: the floor judged %d sound frames bad\n", bad);
        return 2;
    }
    checkLoop(folderFd, frames, true, bad);
    constexpr int kThreads = 4;
    std::vector<double> loop, given, asked, parallel;
    for (int round = 0; round < kRounds; ++round) {
        loop.push_back(floorLoop(folderFd, frames, bad));
        given.push_back(checkLoop(folderFd, frames, true, bad));
        if (bad != 0) {
            std::fprintf(stderr, "bench_check: %d sound frames judged bad\n", bad);
            return 2;
        }
        asked.push_back(checkLoop(folderFd, frames, false, bad));
        parallel.push_back(checkThreads(folderFd, frames, kThreads, bad));
    }
    ::close(folderFd);
    const double floor = median(loop);
    const double withStat = median(given);
    const double withoutStat = median(asked);
    std::printf("%d OpenEXR frames of %lld bytes, local, warm; medians of %d alternating runs\n",
                kFrames, static_cast<long long>(frames.front().stat.size), kRounds);
    std::printf("  floor (open, the check's reads, close) %5.1f ms  %6.2f us a frame\n",
                floor * 1e3, floor * 1e6 / kFrames);
    std::printf("  check, stat given                   %8.1f ms  %6.2f us a frame  %.2fx the "
                "floor's speed\n",
                withStat * 1e3, withStat * 1e6 / kFrames, floor / withStat);
    std::printf("  check, stat asked                   %8.1f ms  %6.2f us a frame  %.2fx the "
                "floor's speed\n",
                withoutStat * 1e3, withoutStat * 1e6 / kFrames, floor / withoutStat);
    const double threaded = median(parallel);
    std::printf("  check, stat given, %d threads         %8.1f ms  %6.2f us a frame  %.2fx the "
                "floor's speed\n",
                kThreads, threaded * 1e3, threaded * 1e6 / kFrames, floor / threaded);
    const bool met = floor / withStat >= kTarget && floor / withoutStat >= kTarget;
    std::printf("target %.1fx: %s\n", kTarget, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
