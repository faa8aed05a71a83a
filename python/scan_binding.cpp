// SPDX-License-Identifier: MIT
#include "bindings.h"
#include "check.h"
#include "convert.h"
#include "frame_ops.h"

#include "cli/arguments.h"
#include "cli/scan_request.h"
#include "core/failure.h"
#include "core/file_presence.h"
#include "core/name_builder.h"
#include "core/series_scan.h"

#include <QCommandLineParser>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

namespace pymorvent {
namespace {

// What a scan found.
struct ScanResult
{
    QByteArray folder; // as given
    bool asBytes = false;
    QByteArray prefix;
    QByteArray suffix;
    int figure = 4;
    core::FrameSet frames;
    core::FrameSet missing;
    qint64 tested = 0;
    py::list bad;

    QByteArray name(std::int32_t n) const
    {
        core::NameBuilder names;
        names.setParts({}, prefix, suffix, figure);
        names.build(n);
        return names.name().toByteArray();
    }
};

// The missing numbers, in ascending order.
// The run ended early: Ctrl+C in Python.
struct Stopped
{
};

class Collect : public core::ScanSink
{
  public:
    void missing(std::int32_t n, QByteArrayView name) override
    {
        Q_UNUSED(name);
        numbers.push_back(n);
    }
    void progress(qint64, qint64) override
    {
        if (stop && stop->load())
            throw Stopped{};
    }
    std::vector<std::int32_t> numbers;
    const std::atomic<bool> *stop = nullptr;
};

// The command line's message in Python's words: its options by the names of the arguments.
std::string inPythonWords(QString message)
{
    for (const auto &[option, argument] :
         {std::pair{"--pattern", "pattern"}, std::pair{"--frames", "frames"},
          std::pair{"--start", "start"}, std::pair{"--end", "end"},
          std::pair{"--min-size", "min_size"}, std::pair{"--strategy", "strategy"},
          std::pair{"--hash-width", "hash_width"}})
        message.replace(QLatin1String(option), QLatin1String(argument));
    return message.toStdString();
}

std::int64_t wholeNumber(const py::handle &value, const char *what)
{
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error(std::string(what) + " must be an int");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0)
        return overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
    return v;
}

ScanResult scan(const py::object &pattern, const py::object &folder, const py::object &frames,
                const py::object &start, const py::object &end, const py::object &minSize,
                const std::string &strategy, const py::object &check, double smallRatio,
                const py::object &newerThan, const py::object &hashWidth)
{
    const cli::CheckRequest checking = checkRequestOf(check, smallRatio, newerThan);
    const PathArgument p = pathArgument(pattern, "pattern");
    const PathArgument f = pathArgument(folder, "folder");
    if (f.bytes.isEmpty())
        raiseSystemError(ENOENT, f.given);
    if (!frames.is_none() && (!start.is_none() || !end.is_none()))
        raiseValueError(std::string("frames and ") + (start.is_none() ? "end" : "start") +
                        " cannot be given together");

    // The pattern, the numbers and the rest read as the command line reads them.
    QStringList arguments{
        QStringLiteral("morvent-scan"), QStringLiteral("--pattern=") + cli::argumentText(p.bytes),
        QStringLiteral("--strategy=") + QString::fromStdString(strategy),
        QStringLiteral("--min-size=") + QString::number(wholeNumber(minSize, "min_size"))};
    if (!hashWidth.is_none())
        arguments << QStringLiteral("--hash-width=") +
                         QString::number(wholeNumber(hashWidth, "hash_width"));
    if (!start.is_none())
        arguments << QStringLiteral("--start=") + QString::number(wholeNumber(start, "start"));
    if (!end.is_none())
        arguments << QStringLiteral("--end=") + QString::number(wholeNumber(end, "end"));
    arguments << QStringLiteral("--") << cli::argumentText(f.bytes);
    QCommandLineParser parser;
    const cli::ParsedArguments parsed = cli::parseArguments(parser, arguments);
    if (parsed.action != cli::ParsedArguments::Action::Scan)
        raiseValueError(inPythonWords(parsed.text));
    const cli::ScanRequest &request = parsed.request;
    core::Series series = request.series;
    if (!frames.is_none())
        series.frames = toFrameSet(frames);

    ScanResult result;
    result.folder = f.bytes;
    result.asBytes = f.isBytes;
    result.prefix = series.prefix;
    result.suffix = series.suffix;
    result.figure = series.figure;
    // The folder that the front leads into (renders/ of renders/f_), as the command line sees it.
    const qsizetype part = series.prefixFolderSize();
    const bool inner = part > 0;
    const QByteArray namesFolder = series.folder + series.prefix.first(part);
    const bool rangeFromFiles = frames.is_none() && request.rangeFromFiles;
    bool noFile = false;
    bool beyond = false; // the one end given lies beyond the files' other end
    bool rootSeen = false;
    int failed = 0;
    Collect sink;
    {
        py::gil_scoped_release unlocked;
        try {
            // A folder that is not there is never "everything missing".
            core::checkFolder(series.folder);
            rootSeen = true;
            if (inner)
                core::checkFolder(namesFolder);
            if (rangeFromFiles) {
                // Without start, end or frames: from the first to the last name that is there;
                // with one end only, the other is the first or the last name's.
                const auto span = core::presentSpan(series);
                if (span) {
                    const std::int32_t first = request.startGiven ? request.start : span->first;
                    const std::int32_t last = request.endGiven ? request.end : span->second;
                    beyond = first > last;
                    if (!beyond)
                        series.frames = core::FrameSet::range(first, last);
                }
                noFile = !span;
            }
        } catch (const core::Failure &e) {
            failed = e.systemError() != 0 ? e.systemError() : EIO;
        }
    }
    if (failed != 0)
        raiseSystemError(failed, rootSeen ? pathOut(namesFolder, f.isBytes) : f.given);
    if (noFile)
        raiseValueError("no file of " + py::str(pathOut(p.bytes, false)).cast<std::string>() +
                        " is there: give the frames to test with start and end, or frames");
    if (beyond)
        raiseValueError("the files of " + py::str(pathOut(p.bytes, false)).cast<std::string>() +
                        " end before start or begin after end: no frame is left to test");
    result.frames = series.frames;
    {
        // A huge range takes long: Ctrl+C ends it within a fraction of a second.
        const bool interrupted = runStoppably([&](const std::atomic<bool> &stop) {
            sink.stop = &stop;
            try {
                const std::unique_ptr<core::Presence> presence =
                    core::presenceFor(series, request.strategy);
                core::SeriesScan run(series.frames, series.figure, *presence);
                run.run(series, sink);
                result.tested = run.tested();
            } catch (const core::Failure &e) {
                failed = e.systemError() != 0 ? e.systemError() : EIO;
            } catch (const Stopped &) {
            }
        });
        if (interrupted)
            throw py::error_already_set();
    }
    if (failed != 0)
        raiseSystemError(failed, f.given);
    result.missing = core::FrameSet::fromNumbers(std::move(sink.numbers));
    result.bad = badFrames(series.folder, series.prefix, series.suffix, series.figure,
                           series.frames.difference(result.missing), checking, f.isBytes);
    return result;
}

// The parts of a pattern as scan() reads it: (front, figure, rear), the front with the folder
// the pattern leads into.
py::tuple patternParts(const py::object &pattern, const py::object &hashWidth)
{
    const PathArgument p = pathArgument(pattern, "pattern");
    QStringList arguments{QStringLiteral("morvent-scan"),
                          QStringLiteral("--pattern=") + cli::argumentText(p.bytes),
                          QStringLiteral("--start=0"), QStringLiteral("--end=0")};
    if (!hashWidth.is_none())
        arguments << QStringLiteral("--hash-width=") +
                         QString::number(wholeNumber(hashWidth, "hash_width"));
    arguments << QStringLiteral("--") << QStringLiteral(".");
    QCommandLineParser parser;
    const cli::ParsedArguments parsed = cli::parseArguments(parser, arguments);
    if (parsed.action != cli::ParsedArguments::Action::Scan)
        raiseValueError(inPythonWords(parsed.text));
    const core::Series &series = parsed.request.series;
    return py::make_tuple(bytesObject(series.prefix), series.figure, bytesObject(series.suffix));
}

} // namespace

void addScan(py::module_ &m)
{
    py::class_<ScanResult>(m, "Result", R"doc(
What scan() found: the frames it tested, those missing, and the names they have.
)doc")
        .def_readonly("missing", &ScanResult::missing, "The frames missing, as a FrameSet.")
        .def_readonly("frames", &ScanResult::frames, "The frames tested, as a FrameSet.")
        .def_readonly("tested", &ScanResult::tested, "How many frames were tested.")
        .def_readonly("bad", &ScanResult::bad,
                      "Frames present but failing a check, as (frame, name, why); empty while "
                      "no check is asked for.")
        .def_property_readonly(
            "folder", [](const ScanResult &r) { return pathOut(r.folder, r.asBytes); },
            "The folder, as given.")
        .def_property_readonly(
            "front", [](const ScanResult &r) { return pathOut(r.prefix, r.asBytes); },
            "The text before the number.")
        .def_property_readonly(
            "rear", [](const ScanResult &r) { return pathOut(r.suffix, r.asBytes); },
            "The text after the number.")
        .def_readonly("figure", &ScanResult::figure, "The digits the number is padded to.")
        .def(
            "name",
            [](const ScanResult &r, std::int32_t frame) {
                return pathOut(r.name(frame), r.asBytes);
            },
            py::arg("frame"), "The name of a frame, without the folder.")
        .def(
            "path",
            [](const ScanResult &r, std::int32_t frame) {
                return pathOut(joinedPath(r.folder, r.name(frame)), r.asBytes);
            },
            py::arg("frame"), "The path of a frame: the folder joined with its name.")
        .def(py::pickle(
            [](const ScanResult &r) {
                return py::make_tuple(bytesObject(r.folder), r.asBytes, bytesObject(r.prefix),
                                      bytesObject(r.suffix), r.figure, r.frames, r.missing,
                                      r.tested, r.bad);
            },
            [](const py::tuple &state) {
                if (state.size() != 9)
                    throw py::value_error("not the state of a Result");
                ScanResult r;
                r.folder = bytesOf(state[0]);
                r.asBytes = state[1].cast<bool>();
                r.prefix = bytesOf(state[2]);
                r.suffix = bytesOf(state[3]);
                r.figure = state[4].cast<int>();
                r.frames = state[5].cast<core::FrameSet>();
                r.missing = state[6].cast<core::FrameSet>();
                r.tested = state[7].cast<qint64>();
                r.bad = py::list(state[8]);
                return r;
            }))
        .def("__repr__", [](const ScanResult &r) {
            return "<morvent.Result tested=" + std::to_string(r.tested) +
                   " missing=" + std::to_string(r.missing.size()) + " '" +
                   r.missing.text().substr(0, 60) + "'>";
        });

    m.def("_pattern_parts", &patternParts, py::arg("pattern"), py::arg("hash_width"));
    m.def("scan", &scan, py::arg("pattern"), py::arg("folder") = ".",
          py::arg("frames") = py::none(), py::arg("start") = py::none(),
          py::arg("end") = py::none(), py::arg("min_size") = 0, py::arg("strategy") = "auto",
          py::arg("check") = py::bool_(false), py::arg("small_ratio") = engine::kDefaultSmallRatio,
          py::arg("newer_than") = py::none(), py::arg("hash_width") = py::none(), R"doc(
Tests every frame of a numbered series in one folder, as morvent-scan --pattern does.

pattern: the names, with a padding token for the digits: beauty.####.exr, beauty.@@@@.exr,
    beauty.%04d.exr, beauty.$F4.exr (beauty.%d.exr, beauty.$F.exr: not padded). str, bytes
    (taken as bytes) or os.PathLike; it may lead into a sub-folder (seq/f_####.exr).
hash_width: the digits each # stands for: 1 (##### is five digits) or 4, as fileseq reads
    it (beauty.#.exr is four digits); default: $MORVENT_HASH_WIDTH, else 1.
folder: the folder the names are in (default: the current folder).
frames: the frames to test: a FrameSet, a frame set's text ("1-100x2,200") or any iterable of
    ints; or else start and end (default 0 and 9999, as on the command line).
min_size: a file smaller than this many bytes counts as missing.
strategy: "stat" (one query a name), "snapshot" (the folder read once) or "auto".
check: judge the frames that are there too ("full": as --check=full, every structure followed
    to its end): bad holds (frame, name, why) for each that is
    empty, truncated, corrupt, small (under small_ratio of the median of its neighbours),
    stale (modified before newer_than: seconds since the epoch, a file, or a date and time),
    unreadable, mismatch (its resolution, channels, pixel type or compression not the
    series') or duplicate (a copy of the frame before it), as morvent-scan --check judges
    them.

Returns a Result. Raises ValueError for a bad pattern, frame set or number, and the system's
error (FileNotFoundError, NotADirectoryError, PermissionError, OSError) naming the folder when
it cannot be read. The scan runs without the GIL.
)doc");
}

} // namespace pymorvent
