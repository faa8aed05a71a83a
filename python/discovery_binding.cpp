// SPDX-License-Identifier: MIT
#include "bindings.h"
#include "check.h"
#include "convert.h"
#include "frame_ops.h"

#include "core/failure.h"
#include "core/name_builder.h"
#include "core/series_finder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pymorvent {
namespace {

// A series found, as Python sees it.
struct Series
{
    QByteArray folder; // no '/' at the end (but "/")
    bool asBytes = false;
    QByteArray prefix;
    QByteArray suffix;
    int figure = 1;
    core::FrameSet frames;  // present
    core::FrameSet missing; // from first to last
    bool mixedPadding = false;
    py::list bad; // with check: (frame, name, why)

    QByteArray pattern() const { return prefix + QByteArray(qMax(figure, 1), '#') + suffix; }
    QByteArray name(std::int32_t n) const
    {
        core::NameBuilder names;
        names.setParts({}, prefix, suffix, figure);
        names.build(n);
        return names.name().toByteArray();
    }
};

// What one folder holds.
struct FolderAnswer
{
    QByteArray path;
    std::vector<core::FoundSeries> series;
    std::vector<QByteArray> singles;
    int error = 0;
};

struct Walk
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<QByteArray> queue;
    std::vector<FolderAnswer> answers;
    int busy = 0;
    int running = 0;
    std::atomic<bool> stop{false};
};

// Reads the folders and, with recursive, their sub-folders, on a few threads; the answers
// sorted by path, however the reads finish. Hidden folders and links to folders are not
// entered.
void work(Walk &w, bool recursive, bool singles, qint64 minSize)
{
    std::unique_lock<std::mutex> held(w.lock);
    for (;;) {
        w.wake.wait(held, [&] { return !w.queue.empty() || w.busy == 0 || w.stop; });
        if (w.queue.empty() || w.stop)
            break;
        QByteArray path = std::move(w.queue.front());
        w.queue.pop_front();
        ++w.busy;
        held.unlock();
        FolderAnswer a;
        a.path = path;
        std::vector<QByteArray> names;
        try {
            a.series = core::findSeries(path, minSize, singles ? &a.singles : nullptr,
                                        QDeadlineTimer(QDeadlineTimer::Forever), nullptr,
                                        recursive ? &names : nullptr);
        } catch (const core::Failure &f) {
            a.error = f.systemError() != 0 ? f.systemError() : EIO;
        }
        held.lock();
        for (const QByteArray &name : names)
            w.queue.push_back(path + (path.endsWith('/') ? "" : "/") + name);
        w.answers.push_back(std::move(a));
        --w.busy;
        w.wake.notify_all();
    }
    --w.running;
    w.wake.notify_all();
}

py::tuple findSeries(const py::object &folder, bool recursive, int threads, bool singles,
                     const py::object &minSizeValue, bool check, double smallRatio,
                     const py::object &newerThan)
{
    const cli::CheckRequest checking = checkRequestOf(check, smallRatio, newerThan);
    if (threads < 1 || threads > 64)
        raiseValueError("threads must be from 1 to 64, not " + std::to_string(threads));
    const qint64 minSize = py::cast<qint64>(minSizeValue);
    if (minSize < 0)
        raiseValueError("min_size: \"" + std::to_string(minSize) + "\" is not a number of bytes");
    const PathArgument f = pathArgument(folder, "folder");
    if (f.bytes.isEmpty())
        raiseSystemError(ENOENT, f.given);
    QByteArray root = f.bytes;
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);

    Walk w;
    w.queue.push_back(root);
    const int count = recursive ? threads : 1;
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        std::vector<std::thread> pool;
        pool.reserve(size_t(count));
        w.running = count;
        for (int i = 0; i < count; ++i)
            pool.emplace_back([&] { work(w, recursive, singles, minSize); });
        // Ctrl+C is looked at while the folders are read: a walk of a share can take minutes.
        std::unique_lock<std::mutex> held(w.lock);
        while (w.running > 0) {
            w.wake.wait_for(held, std::chrono::milliseconds(100));
            if (w.running == 0)
                break;
            held.unlock();
            {
                py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;
                    w.stop = true;
                    w.wake.notify_all();
                }
            }
            held.lock();
        }
        held.unlock();
        for (std::thread &t : pool)
            t.join();
    }
    if (interrupted)
        throw py::error_already_set();

    std::sort(w.answers.begin(), w.answers.end(),
              [](const FolderAnswer &x, const FolderAnswer &y) { return x.path < y.path; });
    py::list series, singleNames, errors;
    for (FolderAnswer &a : w.answers) {
        const py::object path = a.path == root ? f.given : pathOut(a.path, f.isBytes);
        if (a.error != 0) {
            if (a.path == root)
                raiseSystemError(a.error, f.given);
            errors.append(systemError(a.error, path));
            continue;
        }
        for (const core::FoundSeries &s : a.series) {
            Series out;
            out.folder = a.path;
            out.asBytes = f.isBytes;
            out.prefix = s.prefix;
            out.suffix = s.suffix;
            out.figure = s.figure;
            out.mixedPadding = s.mixedPadding;
            out.frames = s.frames();
            out.missing = s.missingIn(core::FrameSet::range(s.first(), s.last()));
            out.bad =
                badFrames(a.path, s.prefix, s.suffix, s.figure, out.frames, checking, f.isBytes);
            series.append(py::cast(std::move(out)));
        }
        for (const QByteArray &single : a.singles)
            singleNames.append(pathOut(joinedPath(a.path, single), f.isBytes));
    }
    return py::make_tuple(series, singleNames, errors);
}

} // namespace

void addDiscovery(py::module_ &m)
{
    py::class_<Series>(m, "Series", R"doc(
A numbered series found in a folder by find_series(): front + the number padded to figure
digits + rear, the frames present from first to last, and those missing between them.
)doc")
        .def_property_readonly(
            "folder", [](const Series &s) { return pathOut(s.folder, s.asBytes); },
            "The folder the series is in (for a tree, the root joined with the sub-folders).")
        .def_property_readonly(
            "front", [](const Series &s) { return pathOut(s.prefix, s.asBytes); },
            "The text before the number.")
        .def_property_readonly(
            "rear", [](const Series &s) { return pathOut(s.suffix, s.asBytes); },
            "The text after the number.")
        .def_readonly("figure", &Series::figure,
                      "The digits the number is padded to (1: not padded).")
        .def_property_readonly(
            "pattern", [](const Series &s) { return pathOut(s.pattern(), s.asBytes); },
            "The names with '#' for the digits: beauty.####.exr.")
        .def_property_readonly(
            "first", [](const Series &s) { return s.frames.first(); }, "The lowest frame present.")
        .def_property_readonly(
            "last", [](const Series &s) { return s.frames.last(); }, "The highest frame present.")
        .def_readonly("frames", &Series::frames, "The frames present, as a FrameSet.")
        .def_property_readonly(
            "present", [](const Series &s) { return s.frames.size(); },
            "How many frames are present.")
        .def_readonly("bad", &Series::bad,
                      "With check: the frames there but bad, as (frame, name, why).")
        .def_readonly("missing", &Series::missing,
                      "The frames missing from first to last, as a FrameSet.")
        .def_readonly("mixed_padding", &Series::mixedPadding,
                      "Whether names of the same front and rear come padded to other widths too.")
        .def(
            "name",
            [](const Series &s, std::int32_t frame) { return pathOut(s.name(frame), s.asBytes); },
            py::arg("frame"), "The name of a frame, without the folder.")
        .def(
            "path",
            [](const Series &s, std::int32_t frame) {
                return pathOut(joinedPath(s.folder, s.name(frame)), s.asBytes);
            },
            py::arg("frame"), "The path of a frame: the folder joined with its name.")
        .def("__repr__", [](const Series &s) {
            return "<morvent.Series " +
                   py::repr(pathOut(joinedPath(s.folder, s.pattern()), s.asBytes))
                       .cast<std::string>() +
                   " " + std::to_string(s.frames.first()) + "-" + std::to_string(s.frames.last()) +
                   " present=" + std::to_string(s.frames.size()) +
                   " missing=" + std::to_string(s.missing.size()) + ">";
        });

    m.def("_find_series", &findSeries, py::arg("folder"), py::arg("recursive"), py::arg("threads"),
          py::arg("singles"), py::arg("min_size"), py::arg("check"),
          py::arg("small_ratio") = core::kDefaultSmallRatio, py::arg("newer_than") = py::none());
}

} // namespace pymorvent
