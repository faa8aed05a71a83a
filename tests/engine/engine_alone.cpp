// SPDX-License-Identifier: MIT
// The engine on its own: built from the engine's headers and libraries and nothing else, so
// that a header or a library of a UI toolkit in them fails the build. It writes a few frames
// in a folder of its own, reads them back through the engine, scans them as a series, and
// removes them.
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/frame_check.h"
#include "engine/in_flight.h"
#include "engine/series_scan.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int failures = 0;

void expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "engine_alone: %s\n", what);
        ++failures;
    }
}

bool write(int folder, const char *name, const std::string &bytes)
{
    const engine::UniqueFd fd(
        ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return fd.isValid() && ::write(fd.get(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// The missing names of a series, as the scan hands them over.
struct Missing : engine::ScanSink
{
    std::vector<std::string> names;
    void missing(std::int32_t, std::string_view name) override { names.emplace_back(name); }
};

} // namespace

int main()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/engine_alone.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("engine_alone: mkdtemp");
        return 2;
    }
    const engine::UniqueFd fd(engine::openFolder(folder));
    expect(fd.isValid(), "the folder does not open");
    const char *const names[] = {"empty.0001.exr", "text.0002.png", ".hidden.0003.exr"};
    expect(write(fd.get(), names[0], "") && write(fd.get(), names[1], "not a picture") &&
               write(fd.get(), names[2], "x"),
           "the frames are not written");

    std::vector<std::string> counted;
    const int err = engine::readEntries(fd.get(), [&](const char *name, unsigned char type) {
        if (engine::entryCounts(fd.get(), name, type, 1))
            counted.emplace_back(name);
        return true;
    });
    expect(err == 0, "the folder is not read");
    expect(counted == std::vector<std::string>{names[1]},
           "the frames that count are not the one of at least a byte that is not hidden");

    const engine::FrameVerdict empty =
        engine::checkFrame(fd.get(), names[0], engine::formatOfExtension("exr"));
    expect(empty.fault == engine::FrameFault::Empty && empty.detail == "0 bytes",
           "an empty frame is not empty");
    const engine::FrameVerdict text =
        engine::checkFrame(fd.get(), names[1], engine::formatOfExtension(".PNG"));
    expect(text.fault == engine::FrameFault::Corrupt && text.detail == "not a PNG file",
           "a text named .png is not corrupt");
    const engine::FrameVerdict none =
        engine::checkFrame(fd.get(), "none.exr", engine::FrameFormat::Exr);
    expect(none.fault == engine::FrameFault::Unreadable && none.systemError == ENOENT,
           "a frame that is not there is not unreadable");

    // The series of frames 1 to 3, each way of asking: the hidden one is missing too.
    engine::Series series;
    series.folder = folder + '/';
    series.suffix = ".exr";
    series.figure = 4;
    series.frames = engine::FrameSet::range(1, 3);
    series.prefix = "empty.";
    for (const engine::Strategy strategy :
         {engine::Strategy::QueryEach, engine::Strategy::ReadOnce, engine::Strategy::Auto}) {
        Missing missing;
        try {
            const std::unique_ptr<engine::Presence> presence =
                engine::presenceFor(series, strategy);
            engine::SeriesScan scan(series.frames, series.figure, *presence);
            scan.run(series, missing);
        } catch (const engine::Failure &f) {
            std::fprintf(stderr, "engine_alone: %s\n", f.what());
        }
        expect(missing.names == std::vector<std::string>{"empty.0002.exr", "empty.0003.exr"},
               "the scan does not find what is missing");
    }
    // A folder that is not there fails with the runtime's description.
    series.folder = folder + "/none/";
    try {
        engine::checkFolder(series.folder);
        expect(false, "a folder that is not there is there");
    } catch (const engine::Failure &f) {
        expect(f.number() == engine::PathAccessError && f.systemError() == ENOENT &&
                   f.description() == "フォルダまたはファイルにアクセスできません。",
               "a folder that is not there fails otherwise");
    }

    for (const char *name : names)
        ::unlinkat(fd.get(), name, 0);
    expect(::rmdir(folder.c_str()) == 0, "the folder is not left empty");
    if (failures == 0)
        std::puts("the engine alone: sound");
    return failures == 0 ? 0 : 1;
}
