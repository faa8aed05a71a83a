// SPDX-License-Identifier: MIT
// Measures --check=full against OpenEXR's own check of a file (Imf::checkOpenEXRFile, the
// routine of exrcheck, which reads every pixel through each of the library's read paths, and
// answers true when it found a fault) and against `oiiotool --stats` (OpenImageIO, which reads
// every pixel to count them) on the same 2K frames: 2048 by 1080, RGBA halves, ZIP, of noise.
// The frames are checked one after another by both libraries' checks in this process; then by
// oiiotool, all of them in one run of it, and by the real morvent-scan --check=full, many files
// at once as it runs, both timed from outside; the medians of a few alternating runs, on a warm
// cache. oiiotool comes from Debian's openimageio-tools, which scripts/setup-bench.sh installs.
//
//   bench_check_full [MORVENT-SCAN [FOLDER]]   (the frames are written into FOLDER once and
//                                              left for the next run; into a temporary folder,
//                                              removed at the end, when none is named)
//
// Exits 1 when --check=full is not at least 10 times as fast as the library's check and as
// oiiotool (or when oiiotool is not there to be measured).
#include "engine/frame_check.h"

#include <ImfCheckFile.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 24;
constexpr int kRuns = 3;
constexpr double kTarget = 10.0;

bool writeFrames(const QString &folder, std::vector<std::string> &paths)
{
    constexpr int kWidth = 2048;
    constexpr int kHeight = 1080;
    std::vector<Imf::Rgba> pixels(size_t(kWidth) * kHeight);
    for (int i = 1; i <= kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "plate.%04d.exr", i);
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        paths.push_back(QFile::encodeName(path).toStdString());
        if (QFile::exists(path))
            continue;
        QRandomGenerator random(static_cast<quint32>(i));
        for (Imf::Rgba &p : pixels) {
            const float grain = float(random.bounded(64)) / 256.0f;
            p = Imf::Rgba(grain, grain / 2, 0.25f + grain, 1.0f);
        }
        Imf::Header header(kWidth, kHeight);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::RgbaOutputFile file(paths.back().c_str(), header, Imf::WRITE_RGBA);
        file.setFrameBuffer(pixels.data(), 1, kWidth);
        file.writePixels(kHeight);
    }
    return true;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The median of runs; a failed run (-1) makes the median fail when it is one of the middle.
double median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// A program run from its fork to its end, its output thrown away; -1 when it fails.
double command(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds(timer);
}

// The path of the system's oiiotool, or the empty text when there is none.
std::string oiiotool()
{
    for (const char *folder : {"/usr/bin/", "/usr/local/bin/"}) {
        const std::string path = std::string(folder) + "oiiotool";
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    const char *program = argc > 1 && argv[1][0] != '\0' ? argv[1] : MORVENT_SCAN_PATH;
    QTemporaryDir scratch;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(folder);
    std::vector<std::string> paths;
    if (!writeFrames(folder, paths)) {
        std::fprintf(stderr, "cannot write the frames into %s\n", qPrintable(folder));
        return 2;
    }
    engine::FrameCheckOptions full;
    full.full = true;
    int bad = 0;
    const auto library = [&] {
        QElapsedTimer timer;
        timer.start();
        bad = 0;
        for (const std::string &path : paths)
            bad +=
                engine::checkFrame(AT_FDCWD, path.c_str(), engine::FrameFormat::Exr, full).sound()
                    ? 0
                    : 1;
        return seconds(timer);
    };
    int refused = 0;
    const auto openexr = [&] {
        QElapsedTimer timer;
        timer.start();
        refused = 0;
        for (const std::string &path : paths)
            // It answers whether it found a fault.
            refused += Imf::checkOpenEXRFile(path.c_str()) ? 1 : 0;
        return seconds(timer);
    };
    const std::string where = QFile::encodeName(folder).toStdString();
    const auto cli = [&] {
        return command(
            {program, "--check=full", "--pattern", "plate.####.exr", "--format", "count", where});
    };
    const std::string oiio = oiiotool();
    std::vector<std::string> arguments{oiio, "--stats"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    // The four in turn, run after run, so that a change of the machine's load meets them all.
    std::vector<double> libraryRuns, openexrRuns, cliRuns, statsRuns;
    for (int r = 0; r < kRuns; ++r) {
        libraryRuns.push_back(library());
        openexrRuns.push_back(openexr());
        cliRuns.push_back(cli());
        statsRuns.push_back(oiio.empty() ? -1 : command(arguments));
    }
    const double libraryTime = median(libraryRuns);
    const double openexrTime = median(openexrRuns);
    const double cliTime = median(cliRuns);
    const double stats = median(statsRuns);
    std::printf("%d frames of 2048x1080, RGBA halves, ZIP (medians of %d alternating runs)\n",
                kFrames, kRuns);
    std::printf("  Imf::checkOpenEXRFile, one after another  %8.3f s  %8.2f ms a frame  (%d "
                "refused)\n",
                openexrTime, 1000 * openexrTime / kFrames, refused);
    std::printf("  checkFrame full, one after another        %8.3f s  %8.2f ms a frame  (%d bad)"
                "  %.0fx\n",
                libraryTime, 1000 * libraryTime / kFrames, bad, openexrTime / libraryTime);
    if (cliTime > 0)
        std::printf("  morvent-scan --check=full                 %8.3f s  %8.2f ms a frame"
                    "           %.0fx\n",
                    cliTime, 1000 * cliTime / kFrames, openexrTime / cliTime);
    else
        std::printf("  morvent-scan --check=full failed\n");
    if (stats > 0)
        std::printf("  oiiotool --stats, all in one run          %8.3f s  %8.2f ms a frame"
                    "           %.0fx of it for morvent-scan\n",
                    stats, 1000 * stats / kFrames, cliTime > 0 ? stats / cliTime : 0.0);
    else if (oiio.empty())
        std::printf("  oiiotool is not installed: run scripts/setup-bench.sh\n");
    else
        std::printf("  oiiotool --stats failed\n");
    const bool met = bad == 0 && refused == 0 && cliTime > 0 && stats > 0 &&
                     openexrTime / libraryTime >= kTarget && openexrTime / cliTime >= kTarget &&
                     stats / cliTime >= kTarget;
    std::printf("%s: at least %.0fx the library's check and oiiotool --stats\n",
                met ? "met" : "NOT met", kTarget);
    return met ? 0 : 1;
}
