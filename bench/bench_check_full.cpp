// SPDX-License-Identifier: MIT
// Measures --check=full against OpenEXR's own check of a file (Imf::checkOpenEXRFile, the
// routine of exrcheck, which reads every pixel through each of the library's read paths, and
// answers true when it found a fault) on the
// same 2K frames: 2048 by 1080, RGBA halves, ZIP, of noise. The frames are checked one after
// another by both in this process, and then by the real morvent-scan --check=full from outside,
// many files at once as it runs; the best of a few runs of each, on a warm cache.
//
//   bench_check_full [MORVENT-SCAN [FOLDER]]   (the frames are written into FOLDER once and
//                                              left for the next run; into a temporary folder,
//                                              removed at the end, when none is named)
//
// Exits 1 when --check=full is not at least 10 times as fast as the library's check.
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

template <typename Run> double best(Run run)
{
    double fastest = 1e300;
    for (int r = 0; r < kRuns; ++r)
        fastest = std::min(fastest, run());
    return fastest;
}

// morvent-scan --check=full over the folder, from its fork to its end.
double command(const char *program, const QString &folder)
{
    const QByteArray where = QFile::encodeName(folder);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(program, program, "--check=full", "--pattern", "plate.####.exr", "--format",
                "count", where.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds(timer);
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
    const double library = best([&] {
        QElapsedTimer timer;
        timer.start();
        bad = 0;
        for (const std::string &path : paths)
            bad +=
                engine::checkFrame(AT_FDCWD, path.c_str(), engine::FrameFormat::Exr, full).sound()
                    ? 0
                    : 1;
        return seconds(timer);
    });
    int refused = 0;
    const double openexr = best([&] {
        QElapsedTimer timer;
        timer.start();
        refused = 0;
        for (const std::string &path : paths)
            // It answers whether it found a fault.
            refused += Imf::checkOpenEXRFile(path.c_str()) ? 1 : 0;
        return seconds(timer);
    });
    const double cli = best([&] { return command(program, folder); });
    std::printf("%d frames of 2048x1080, RGBA halves, ZIP (best of %d runs)\n", kFrames, kRuns);
    std::printf("  Imf::checkOpenEXRFile, one after another  %8.3f s  %8.2f ms a frame  (%d "
                "refused)\n",
                openexr, 1000 * openexr / kFrames, refused);
    std::printf("  checkFrame full, one after another        %8.3f s  %8.2f ms a frame  (%d bad)"
                "  %.0fx\n",
                library, 1000 * library / kFrames, bad, openexr / library);
    if (cli > 0)
        std::printf("  morvent-scan --check=full                 %8.3f s  %8.2f ms a frame"
                    "           %.0fx\n",
                    cli, 1000 * cli / kFrames, openexr / cli);
    else
        std::printf("  morvent-scan --check=full failed\n");
    const bool met = bad == 0 && refused == 0 && cli > 0 && openexr / library >= kTarget &&
                     openexr / cli >= kTarget;
    std::printf("%s: at least %.0fx the library's check\n", met ? "met" : "NOT met", kTarget);
    return met ? 0 : 1;
}
