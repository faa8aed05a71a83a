// SPDX-License-Identifier: MIT
#include "bindings.h"
#include "check.h"
#include "convert.h"
#include "frame_ops.h"

#include "cli/list_groups.h"
#include "cli/tree_walk.h"
#include "engine/failure.h"
#include "engine/name_builder.h"
#include "engine/paths.h"
#include "engine/series_finder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

namespace pymorvent {
namespace {

// A series found, as Python sees it.
struct Series
{
    std::string folder; // no '/' at the end (but "/")
    // Whether the caller gave bytes; names and paths go back to Python as the same kind.
    bool asBytes = false;
    std::string prefix;
    std::string suffix;
    int figure = 1;
    engine::FrameSet frames;  // present
    engine::FrameSet missing; // from first to last
    bool mixedPadding = false;
    // Stays an empty list when check is off, for tiles, and for series grouped from a list of
    // names.
    py::list bad; // with check: (frame, name, why)
    // A texture's tiles: the frames are UDIMs (tex_u<U>_v<V>.exr).
    engine::FoundSeries::Tiles tiles = engine::FoundSeries::Tiles::None;

    // Tiles go through FoundSeries, since their names hold u and v in place of one padded number.
    std::string pattern() const
    {
        if (tiles != engine::FoundSeries::Tiles::None)
            return found().pattern();
        return engine::patternText(prefix, figure, suffix);
    }
    // Carries only what naming needs; the frames are not filled in, so the result must not be
    // asked about them.
    engine::FoundSeries found() const
    {
        engine::FoundSeries s;
        s.prefix = prefix;
        s.suffix = suffix;
        s.figure = figure;
        s.tiles = tiles;
        return s;
    }
    // The frame is not looked up in frames, so a missing one can be named too: prefix "beauty.",
    // figure 4, suffix ".exr" and n 7 give "beauty.0007.exr".
    std::string name(std::int32_t n) const
    {
        if (tiles != engine::FoundSeries::Tiles::None)
            return found().name(n);
        engine::NameBuilder names;
        names.setParts({}, prefix, suffix, figure);
        names.build(n);
        return std::string(names.name());
    }
};

// A series found in a folder, as Python sees it: the frames there, and those missing from the
// first to the last.
Series seriesOf(const std::string &folder, const engine::FoundSeries &s, bool asBytes,
                const engine::FrameSet &expected = {})
{
    // For a plain series holding 1, 2 and 5, missing is 3-4, from the range 1-5. Tiles are
    // measured against expected instead, and with that empty nothing counts as missing.
    Series out;
    out.folder = folder;
    out.asBytes = asBytes;
    out.prefix = s.prefix;
    out.suffix = s.suffix;
    out.figure = s.figure;
    out.mixedPadding = s.mixedPadding;
    out.frames = s.frames();
    out.tiles = s.tiles;
    // A texture's tiles are sparse: none is missing of those there.
    if (s.tiles == engine::FoundSeries::Tiles::None)
        out.missing = s.missingIn(engine::FrameSet::range(s.first(), s.last()));
    else if (!expected.isEmpty())
        out.missing = s.missingIn(expected);
    return out;
}

// Checks the arguments, walks the folders without the GIL, then turns the answers into Python
// lists. A failure of the root is raised, while one of a folder below it goes into the errors list
// beside the results of the others.
py::tuple findSeries(const py::object &folder, bool recursive, int threads, bool singles,
                     const py::object &minSizeValue, const py::object &check, double smallRatio,
                     const py::object &newerThan, bool listSubfolders)
{
    // Done before the walk, so that a bad argument raises at once and not after minutes of
    // reading.
    const cli::CheckRequest checking = checkRequestOf(check, smallRatio, newerThan);
    if (threads < 1 || threads > 64)
        raiseValueError("threads must be from 1 to 64, not " + std::to_string(threads));
    const std::int64_t minSize = py::cast<std::int64_t>(minSizeValue);
    if (minSize < 0)
        raiseValueError("min_size: \"" + std::to_string(minSize) + "\" is not a number of bytes");
    const PathArgument f = pathArgument(folder, "folder");
    // An empty path gets the error the system itself gives for one, FileNotFoundError.
    if (f.bytes.empty())
        raiseSystemError(ENOENT, f.given);
    // The slashes are cut so that the comparisons with root below match the path of the root's
    // answer.
    const std::string root(engine::withoutTrailingSlashes(f.bytes));

    // The command line's walk, on a thread of its own: Ctrl+C is looked at while the folders
    // are read, since a walk of a share can take minutes.
    cli::WalkOptions options;
    options.minSize = minSize;
    options.singles = singles;
    options.threads = threads;
    // For a walk that Python leads folder by folder: the folder's own, read with the rest.
    options.listSubfolders = listSubfolders && !recursive;
    std::vector<cli::FolderAnswer> answers;
    if (options.listSubfolders) {
        // One folder, on a thread of Python's walk: the walk looks for Ctrl+C between them.
        py::gil_scoped_release unlocked;
        answers = cli::walk({cli::WalkRoot{root, false}}, options);
    } else {
        // The lambda may hold locals by reference because runStoppably joins its thread before it
        // returns. The flag lives in runStoppably, so options.stop is good only during this call.
        const bool interrupted = runStoppably([&](const std::atomic<bool> &stop) {
            options.stop = &stop;
            answers = cli::walk({cli::WalkRoot{root, recursive}}, options);
        });
        // PyErr_CheckSignals has already set the exception, KeyboardInterrupt for Ctrl+C by
        // default; this throw passes it on, and the answers gathered so far are dropped.
        if (interrupted)
            throw py::error_already_set();
    }

    py::list series, singleNames, errors, subfolders;
    for (const cli::FolderAnswer &a : answers) {
        const std::string &folder = a.path;
        // Errors about the root show the path as the caller wrote it, so "/shots/" keeps the slash
        // that root has lost.
        const py::object path = folder == root ? f.given : pathOut(folder, f.isBytes);
        if (options.listSubfolders)
            for (const std::string &name : a.subfolders)
                subfolders.append(pathOut(engine::joinPath(folder, name), f.isBytes));
        // Without the root there is nothing to return, so its error ends the call, even when other
        // answers came before it.
        if (a.error != 0) {
            if (folder == root)
                raiseSystemError(a.error, f.given);
            errors.append(systemError(a.error, path));
            continue;
        }
        // Runs parallel to a.series: expected[i] belongs to a.series[i], so neither may be
        // reordered alone.
        const std::vector<engine::FrameSet> expected = engine::tilesOfTheMaps(a.series);
        for (size_t i = 0; i < a.series.size(); ++i) {
            const engine::FoundSeries &s = a.series[i];
            Series out = seriesOf(folder, s, f.isBytes, expected[i]);
            // A texture's tiles are named by u and v, which the judge does not write.
            if (s.tiles == engine::FoundSeries::Tiles::None)
                out.bad = badFrames(folder, s.prefix, s.suffix, s.figure, out.frames, checking,
                                    f.isBytes);
            // out is moved from here, so bad has to be filled in before this line.
            series.append(py::cast(std::move(out)));
        }
        for (const std::string &single : a.singles)
            singleNames.append(pathOut(engine::joinPath(folder, single), f.isBytes));
    }
    // Tests the argument and not options.listSubfolders, so a caller that asks for sub-folders
    // gets four lists even with recursive, where the last one is empty.
    if (listSubfolders)
        return py::make_tuple(series, singleNames, errors, subfolders);
    return py::make_tuple(series, singleNames, errors);
}

// The series of a list of names or paths, by discovery's rule, without asking the disk: as
// morvent-scan --from-list groups them.
py::tuple group(const py::iterable &names, bool singles)
{
    // The names joined for groupList, each ended by a NUL: the one byte a path cannot hold,
    // whereas a newline may be part of a name.
    std::string list;
    // The kinds are or-ed together, so a mix of both gives 3, and an empty iterable leaves 0,
    // which counts as str.
    int kinds = 0; // 1: str or path-like, 2: bytes
    py::object given;
    for (const py::handle item : names) {
        if (!py::isinstance<py::str>(item) && !py::isinstance<py::bytes>(item) &&
            !py::hasattr(item, "__fspath__"))
            throw py::type_error("names: a name must be str, bytes or os.PathLike, not " +
                                 std::string(py::str(py::type::of(item).attr("__name__"))));
        const PathArgument p = pathArgument(item, "names");
        kinds |= p.isBytes ? 2 : 1;
        if (p.bytes.find('\0') != std::string::npos)
            throw py::value_error("names: a name holds a NUL");
        list += p.bytes;
        list += '\0';
    }
    // The answers do not tell which name came as what, so a single kind has to hold for the whole
    // list.
    if (kinds == 3)
        throw py::type_error("names: give all names as str, or all as bytes");
    const bool asBytes = kinds == 2;
    std::vector<cli::FolderAnswer> answers;
    {
        // The names are C++ bytes by now, so the grouping needs no Python object.
        py::gil_scoped_release unlocked;
        answers = cli::groupList(list, '\0', singles);
    }
    py::list series, singleNames;
    for (const cli::FolderAnswer &a : answers) {
        const std::string &folder = a.path;
        const std::vector<engine::FrameSet> expected = engine::tilesOfTheMaps(a.series);
        for (size_t i = 0; i < a.series.size(); ++i)
            series.append(py::cast(seriesOf(folder, a.series[i], asBytes, expected[i])));
        for (const std::string &single : a.singles)
            singleNames.append(pathOut(engine::joinPath(folder, single), asBytes));
    }
    // The empty list stands where findSeries returns its errors, so both results unpack alike.
    return py::make_tuple(series, singleNames, py::list());
}

} // namespace

// Binds Series and the two functions that make it. The properties convert on each access through
// pathOut, and those that hand out a FrameSet need that type registered with pybind11 by the time
// they are read.
void addDiscovery(py::module_ &m)
{
    // No constructor is bound, so Python gets a Series only from the functions below or from a
    // pickle.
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
                return pathOut(engine::joinPath(s.folder, s.name(frame)), s.asBytes);
            },
            py::arg("frame"), "The path of a frame: the folder joined with its name.")
        .def(py::pickle(
            [](const Series &s) {
                // Names are stored as bytes even when asBytes is false, so one that does not
                // decode as text survives. The order here is the order of the indices read back
                // below.
                return py::make_tuple(bytesObject(s.folder), s.asBytes, bytesObject(s.prefix),
                                      bytesObject(s.suffix), s.figure, s.frames, s.missing,
                                      s.mixedPadding, s.bad);
            },
            [](const py::tuple &state) {
                // The count must change together with the tuple above; it also keeps the indices
                // below within range.
                if (state.size() != 9)
                    throw py::value_error("not the state of a Series");
                Series s;
                // bytesOf raises TypeError when the state holds anything but bytes here.
                s.folder = bytesOf(state[0]);
                s.asBytes = state[1].cast<bool>();
                s.prefix = bytesOf(state[2]);
                s.suffix = bytesOf(state[3]);
                s.figure = state[4].cast<int>();
                s.frames = state[5].cast<engine::FrameSet>();
                s.missing = state[6].cast<engine::FrameSet>();
                s.mixedPadding = state[7].cast<bool>();
                s.bad = py::list(state[8]);
                return s;
            }))
        .def("__repr__", [](const Series &s) {
            // Taking Python's repr of the path quotes it, shows bytes as b'...', and escapes
            // undecodable bytes that a str carries as surrogates, which the cast to UTF-8 would
            // refuse. Frames 1, 2 and 5 end the text with "1-5 present=3 missing=2>".
            return "<morvent.Series " +
                   py::repr(pathOut(engine::joinPath(s.folder, s.pattern()), s.asBytes))
                       .cast<std::string>() +
                   " " + std::to_string(s.frames.first()) + "-" + std::to_string(s.frames.last()) +
                   " present=" + std::to_string(s.frames.size()) +
                   " missing=" + std::to_string(s.missing.size()) + ">";
        });

    m.def("_group", &group, py::arg("names"), py::arg("singles"));
    // Only small_ratio, newer_than and subfolders have defaults; the caller must pass the rest.
    // The order of the names has to follow findSeries's parameters, since pybind11 pairs them by
    // position.
    m.def("_find_series", &findSeries, py::arg("folder"), py::arg("recursive"), py::arg("threads"),
          py::arg("singles"), py::arg("min_size"), py::arg("check"),
          py::arg("small_ratio") = engine::kDefaultSmallRatio, py::arg("newer_than") = py::none(),
          py::arg("subfolders") = false);
}

} // namespace pymorvent
