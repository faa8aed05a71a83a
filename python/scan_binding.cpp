// SPDX-License-Identifier: MIT
#include "bindings.h"
#include "check.h"
#include "convert.h"
#include "frame_ops.h"

#include "cli/qt_arguments.h"
#include "cli/scan_request.h"
#include "cli/tile_scan.h"
#include "cli/view_scan.h"
#include "core/paths.h"
#include "core/qt_bytes.h"
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/name_builder.h"
#include "engine/series_scan.h"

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
    // Taken from the folder argument: when it was bytes, the folder, the names and the paths are
    // given back as bytes too.
    bool asBytes = false;
    // For a texture this is the whole pattern and suffix stays empty.
    QByteArray prefix;
    QByteArray suffix;
    // The digits of the number; scanTiles sets 0, as a texture's names are built by tileNames.
    int figure = 4;
    // For a texture without a frame in its names, this and missing hold tiles instead of frames.
    core::FrameSet frames;
    core::FrameSet missing;
    qint64 tested = 0;
    // A Python object inside a C++ struct: making, copying or dropping a ScanResult touches
    // reference counts and needs the GIL.
    py::list bad;
    // Of a texture's pattern: its names, the tiles expected, and each tile missing as
    // (frame or None, tile, name).
    std::shared_ptr<engine::TileName> tileNames;
    core::FrameSet tiles;
    py::list missingTiles;

    QByteArray name(std::int32_t n) const
    {
        // A texture's names are built from its parts; the other patterns are front, padded number
        // and rear.
        if (tileNames)
            return QByteArray::fromStdString(tileNames->name(n));
        engine::NameBuilder names;
        // The first part is left empty, so the name comes without the folder; path() joins the
        // folder afterwards.
        names.setParts({}, core::stdView(prefix), core::stdView(suffix), figure);
        names.build(n);
        return core::qBytes(names.name());
    }
    QByteArray nameOf(std::int32_t n, const py::object &tile) const
    {
        if (tile.is_none())
            return name(n);
        // Tested before tileNames is used, as it is null for a pattern without a tile token.
        if (!tileNames)
            raiseValueError("tile: the pattern has no tile token");
        // The engine takes the tile first and then the frame, the reverse of this method's order.
        return QByteArray::fromStdString(tileNames->name(tile.cast<std::int32_t>(), n));
    }
};

// The missing numbers, in ascending order.
// The run ended early: Ctrl+C in Python.
struct Stopped
{
};

// Receives what a scan reports and keeps the numbers. It is also the way to end a run: progress
// throws Stopped through the engine's loop, and scan() catches it outside.
class Collect : public engine::ScanSink
{
  public:
    void missing(std::int32_t n, std::string_view name) override
    {
        // The name is not stored, since ScanResult builds it again from the number when asked.
        Q_UNUSED(name);
        numbers.push_back(n);
    }
    void progress(std::int64_t, std::int64_t) override
    {
        // Works without a flag as well, and then the run cannot be stopped. How soon a stop takes
        // effect depends on how often the run reports progress.
        if (stop && stop->load())
            throw Stopped{};
    }
    std::vector<std::int32_t> numbers;
    // Not owned: scan() sets it inside runStoppably, to the flag that call hands out.
    const std::atomic<bool> *stop = nullptr;
};

// The command line's message in Python's words: its options by the names of the arguments.
std::string inPythonWords(QString message)
{
    // Replaces the options wherever they stand in the message, not just at its start: "--min-size"
    // becomes "min_size" and "--start" becomes "start".
    for (const auto &[option, argument] :
         {std::pair{"--pattern", "pattern"}, std::pair{"--frames", "frames"},
          std::pair{"--start", "start"}, std::pair{"--end", "end"},
          std::pair{"--min-size", "min_size"}, std::pair{"--strategy", "strategy"},
          std::pair{"--hash-width", "hash_width"}, std::pair{"--tiles", "tiles"},
          std::pair{"--views", "views"}})
        message.replace(QLatin1String(option), QLatin1String(argument));
    return message.toStdString();
}

// The request the command line's parser reads from arguments, or the ValueError of its message.
cli::ScanRequest scanRequestOf(const QStringList &arguments)
{
    cli::ParsedArguments parsed = cli::parseArguments(cli::argumentBytes(arguments));
    // Any action other than a scan means that there is no request to run, and its text becomes the
    // error.
    if (parsed.action != cli::ParsedArguments::Action::Scan)
        raiseValueError(inPythonWords(QString::fromStdString(parsed.text)));
    return std::move(parsed.request);
}

// Reads a Python int for use as an option's text. A number beyond 64 bits is not refused here but
// held to the nearest limit, 2**70 to the highest, so that the code reading the option judges it
// as a very large number.
std::int64_t wholeNumber(const py::handle &value, const char *what)
{
    // A bool is an int to Python, so start=True would otherwise be read as 1.
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error(std::string(what) + " must be an int");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0)
        return overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
    return v;
}

// A list of tiles or frames as the command line takes it: a text as it stands, a FrameSet's
// text, or the items of an iterable (UDIMs, or u1_v1 texts) joined by commas.
QString listText(const py::object &value)
{
    if (py::isinstance<py::str>(value))
        return QString::fromStdString(value.cast<std::string>());
    // Tested before the general loop, so that a long set is passed as its short text instead of
    // number by number.
    if (py::isinstance<core::FrameSet>(value))
        return QString::fromLatin1(value.cast<const core::FrameSet &>().text());
    QStringList items;
    // A value that cannot be iterated raises Python's own TypeError here.
    for (const py::handle item : py::iter(value)) {
        // Texts and numbers may be mixed: ["u1_v1", 1003] gives "u1_v1,1003".
        if (py::isinstance<py::str>(item))
            items << QString::fromStdString(item.cast<std::string>());
        else
            items << QString::number(wholeNumber(item, "tiles"));
    }
    // Joining no items would give an option without a value, so an empty iterable is refused here.
    // A str or a FrameSet has returned before this.
    if (items.isEmpty())
        raiseValueError("tiles: no tile given");
    return items.join(u',');
}

// A texture's pattern: its tiles measured as morvent-scan --pattern measures them.
ScanResult scanTiles(const PathArgument &p, const PathArgument &f, QStringList arguments,
                     const py::object &frames, const py::object &tiles, bool checking)
{
    if (checking)
        raiseValueError("check judges frames: it cannot be given with a tile token");
    // Passed on as text, unlike in scan(), because the parser has to decide whether frames means
    // frames or, for names without a frame, tiles.
    if (!frames.is_none())
        arguments << QStringLiteral("--frames=") + listText(frames);
    if (!tiles.is_none())
        arguments << QStringLiteral("--tiles=") + listText(tiles);
    // "--" ends the options, so a folder whose name begins with a dash is still read as a folder.
    arguments << QStringLiteral("--") << cli::argumentText(f.bytes);
    const cli::ScanRequest request = scanRequestOf(arguments);
    // The error is carried out of the block as a number: a Python exception must not be raised
    // while the GIL is released.
    int failed = 0;
    {
        py::gil_scoped_release unlocked;
        try {
            engine::checkFolder(request.series.folder);
        } catch (const engine::Failure &e) {
            // A failure without a system code becomes EIO, so that failed is not 0 after an error
            // and the test below sees it.
            failed = e.systemError() != 0 ? e.systemError() : EIO;
        }
    }
    if (failed != 0)
        raiseSystemError(failed, f.given);
    cli::TileAnswer a;
    QString why;
    {
        py::gil_scoped_release unlocked;
        try {
            // The long part, the measuring of the tiles, runs without the GIL. The text of a
            // QueryError is kept in why and raised once the lock is back.
            a = cli::answerTiles(request);
        } catch (const cli::QueryError &e) {
            why = QString::fromStdString(e.message);
        }
    }
    if (!why.isEmpty())
        raiseValueError(inPythonWords(why));
    ScanResult result;
    result.folder = f.bytes;
    result.asBytes = f.isBytes;
    // Shared, so that copies of the Result use the same names instead of parsing the pattern
    // again.
    result.tileNames = std::make_shared<engine::TileName>(*request.tiles);
    result.prefix = QByteArray::fromStdString(result.tileNames->pattern());
    result.figure = 0;
    result.tiles = a.tiles;
    const bool withFrames = result.tileNames->hasFrame();
    // tex.<UDIM>.exr has no frame, so frames and missing hold its tiles; with a padding token too,
    // they hold frames, and missingTiles says which tile each one lacks.
    result.frames = withFrames ? a.frames : a.tiles;
    result.missing = withFrames ? a.missingFrames() : a.missingTiles();
    result.tested = a.tested;
    for (const cli::TileAnswer::Missing &m : a.missing)
        result.missingTiles.append(
            py::make_tuple(withFrames ? py::object(py::int_(m.frame)) : py::object(py::none()),
                           m.tile, pathOut(QByteArray::fromStdString(m.name), f.isBytes)));
    Q_UNUSED(p);
    return result;
}

// Writes the arguments as a command line and lets its parser read them, so that both follow the
// same rules. Then it checks the folders, settles the range, runs the scan and judges the frames
// that are present. Work on the disk is done without the GIL where the block says so, and its
// errors are raised after the block.
ScanResult scan(const py::object &pattern, const py::object &folder, const py::object &frames,
                const py::object &start, const py::object &end, const py::object &minSize,
                const std::string &strategy, const py::object &check, double smallRatio,
                const py::object &newerThan, const py::object &hashWidth, const py::object &tiles)
{
    // Read before anything else, so that a bad check is reported before the disk is touched.
    const cli::CheckRequest checking = checkRequestOf(check, smallRatio, newerThan);
    const PathArgument p = pathArgument(pattern, "pattern");
    const PathArgument f = pathArgument(folder, "folder");
    // An empty folder is reported as a path that does not exist, and does not reach the parser.
    if (f.bytes.isEmpty())
        raiseSystemError(ENOENT, f.given);
    // Names the argument that clashes, start first when both were given.
    if (!frames.is_none() && (!start.is_none() || !end.is_none()))
        raiseValueError(std::string("frames and ") + (start.is_none() ? "end" : "start") +
                        " cannot be given together");

    // The pattern, the numbers and the rest read as the command line reads them.
    QStringList arguments{
        QStringLiteral("morvent-scan"), QStringLiteral("--pattern=") + cli::argumentText(p.bytes),
        QStringLiteral("--strategy=") + QString::fromStdString(strategy),
        QStringLiteral("--min-size=") + QString::number(wholeNumber(minSize, "min_size"))};
    // None adds no option, here and for the ends below, so the parser uses its defaults and can
    // tell that nothing was given.
    if (!hashWidth.is_none())
        arguments << QStringLiteral("--hash-width=") +
                         QString::number(wholeNumber(hashWidth, "hash_width"));
    if (!start.is_none())
        arguments << QStringLiteral("--start=") + QString::number(wholeNumber(start, "start"));
    if (!end.is_none())
        arguments << QStringLiteral("--end=") + QString::number(wholeNumber(end, "end"));
    // Decided before "--" and the folder are added: scanTiles still appends options of its own,
    // and after "--" they would be read as names.
    bool texture = false;
    try {
        texture = cli::tileNameOf(cli::argumentText(p.bytes)).has_value();
    } catch (const cli::UsageError &e) {
        raiseValueError(inPythonWords(QString::fromStdString(e.message)));
    }
    if (texture)
        return scanTiles(p, f, arguments, frames, tiles, checking.enabled);
    if (!tiles.is_none())
        raiseValueError("tiles needs a pattern with a tile token: <UDIM>, %(UDIM)d, $UDIM, "
                        "<UVTILE>, <U> and <V>, <u> and <v>");
    arguments << QStringLiteral("--") << cli::argumentText(f.bytes);
    const cli::ScanRequest request = scanRequestOf(arguments);
    // A copy, because the request is constant and the frames may still be replaced, by the
    // argument or by the range of the files.
    engine::Series series = request.series;
    // frames does not go through the command line, so that any iterable of ints is accepted and
    // not just a text.
    if (!frames.is_none())
        series.frames = toFrameSet(frames);

    ScanResult result;
    result.folder = f.bytes;
    result.asBytes = f.isBytes;
    result.prefix = core::qBytes(series.prefix);
    result.suffix = core::qBytes(series.suffix);
    result.figure = series.figure;
    // The folder that the front leads into (renders/ of renders/f_), as the command line sees it.
    const qsizetype part = series.prefixFolderSize();
    // False when the pattern begins with the file's name, and then there is no second folder to
    // check.
    const bool inner = part > 0;
    // For renders/f_ the first 8 characters, renders/, are added to the folder.
    const QByteArray namesFolder =
        core::qBytes(series.folder + series.prefix.substr(0, size_t(part)));
    // The parser was not told of frames, so its own answer counts only when that argument is
    // absent.
    const bool rangeFromFiles = frames.is_none() && request.rangeFromFiles;
    // Outcomes of the block without the GIL are noted in these flags and raised as exceptions
    // after it.
    bool noFile = false;
    bool beyond = false; // the one end given lies beyond the files' other end
    // Says which folder an error belongs to: until the given folder has been checked it is that
    // one, afterwards the folder the pattern leads into.
    bool rootSeen = false;
    int failed = 0;
    Collect sink;
    {
        py::gil_scoped_release unlocked;
        try {
            // A folder that is not there is never "everything missing".
            engine::checkFolder(series.folder);
            rootSeen = true;
            // Checked after the given folder, so that a missing parent is reported by its own
            // name.
            if (inner)
                engine::checkFolder(core::stdBytes(namesFolder));
            if (rangeFromFiles) {
                // Without start, end or frames: from the first to the last name that is there;
                // with one end only, the other is the first or the last name's.
                const auto span = engine::presentSpan(series);
                if (span) {
                    // An end that was given stays and the files supply the other: start 50 with
                    // files from 1 to 120 tests 50 to 120.
                    const std::int32_t first = request.startGiven ? request.start : span->first;
                    const std::int32_t last = request.endGiven ? request.end : span->second;
                    // Start 200 with files up to 120 leaves nothing to test; series.frames is then
                    // not set, and the error follows below.
                    beyond = first > last;
                    if (!beyond)
                        series.frames = core::FrameSet::range(first, last);
                }
                noFile = !span;
            }
        } catch (const engine::Failure &e) {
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
    // Taken once the range is settled, so the Result shows the frames that are really tested.
    result.frames = series.frames;
    {
        // A huge range takes long: Ctrl+C ends it within a fraction of a second.
        const bool interrupted = runStoppably([&](const std::atomic<bool> &stop) {
            // Set inside the call because the flag belongs to runStoppably.
            sink.stop = &stop;
            try {
                // Made within the try, since getting ready to look for files can already fail on
                // the disk. It must outlive run, which works through it.
                const std::unique_ptr<engine::Presence> presence =
                    engine::presenceFor(series, request.strategy);
                engine::SeriesScan run(series.frames, series.figure, *presence);
                run.run(series, sink);
                // Reached only when the run comes to its end: after a stop or a failure, tested
                // keeps 0.
                result.tested = run.tested();
            } catch (const engine::Failure &e) {
                failed = e.systemError() != 0 ? e.systemError() : EIO;
            } catch (const Stopped &) {
            }
        });
        // The interrupt is already pending in Python, and this exception carries it on as it is.
        if (interrupted)
            throw py::error_already_set();
    }
    if (failed != 0)
        raiseSystemError(failed, f.given);
    // The numbers are moved out, so sink is not to be read after this.
    result.missing = core::FrameSet::fromNumbers(std::move(sink.numbers));
    // Judges the frames that were tested and found. It must follow the line that sets missing:
    // before it, absent frames would be judged as well.
    result.bad = badFrames(core::qBytes(series.folder), core::qBytes(series.prefix),
                           core::qBytes(series.suffix), series.figure,
                           series.frames.difference(result.missing), checking, f.isBytes);
    return result;
}

// The parts of a pattern as scan() reads it: (front, figure, rear), the front with the folder
// the pattern leads into.
py::tuple patternParts(const py::object &pattern, const py::object &hashWidth)
{
    const PathArgument p = pathArgument(pattern, "pattern");
    // The frame 0 and the folder "." complete the request; the result holds nothing of either,
    // just the parts of the names.
    QStringList arguments{QStringLiteral("morvent-scan"),
                          QStringLiteral("--pattern=") + cli::argumentText(p.bytes),
                          QStringLiteral("--start=0"), QStringLiteral("--end=0")};
    if (!hashWidth.is_none())
        arguments << QStringLiteral("--hash-width=") +
                         QString::number(wholeNumber(hashWidth, "hash_width"));
    arguments << QStringLiteral("--") << QStringLiteral(".");
    const engine::Series series = scanRequestOf(arguments).series;
    // The texts are given as bytes even for a str pattern, with the padding as a number between
    // them.
    return py::make_tuple(bytesObject(core::qBytes(series.prefix)), series.figure,
                          bytesObject(core::qBytes(series.suffix)));
}

} // namespace

// A pattern with a view token: a Result of each view, over the same frames (of no range
// given, the first to the last frame of every view), as morvent-scan scans them.
py::object scanViews(const py::object &pattern, const py::object &folder, const py::object &frames,
                     const py::object &start, const py::object &end, const py::object &minSize,
                     const std::string &strategy, const py::object &check, double smallRatio,
                     const py::object &newerThan, const py::object &hashWidth,
                     const py::object &views)
{
    const PathArgument p = pathArgument(pattern, "pattern");
    const PathArgument f = pathArgument(folder, "folder");
    if (f.bytes.isEmpty())
        raiseSystemError(ENOENT, f.given);
    // start, end, min_size and strategy are not passed here: this request serves to read the
    // pattern and the views, and scan() handles the others for each view.
    QStringList arguments{QStringLiteral("morvent-scan"),
                          QStringLiteral("--pattern=") + cli::argumentText(p.bytes)};
    if (!hashWidth.is_none())
        arguments << QStringLiteral("--hash-width=") +
                         QString::number(wholeNumber(hashWidth, "hash_width"));
    if (!views.is_none())
        arguments << QStringLiteral("--views=") + listText(views);
    arguments << QStringLiteral("--") << cli::argumentText(f.bytes);
    const cli::ScanRequest request = scanRequestOf(arguments);
    QStringList names;
    for (const std::string &view : request.views)
        names << QString::fromStdString(view);
    // Grows to cover the files of all the views looked at, and stays empty if none has a file.
    std::optional<std::pair<std::int32_t, std::int32_t>> span;
    QString why;
    int failed = 0;
    // The files have to be asked only when frames is absent and at least one end is open.
    const bool needSpan = frames.is_none() && (start.is_none() || end.is_none());
    {
        py::gil_scoped_release unlocked;
        try {
            engine::checkFolder(request.series.folder);
            // Views that were given are taken as they are; the folder is searched for views only
            // without them.
            if (names.isEmpty())
                for (const std::string &view : cli::viewsFound(request))
                    names << QString::fromStdString(view);
            for (const QString &view : names) {
                // Without a need for the span the loop ends at its first view, and no files are
                // looked up.
                if (!needSpan)
                    break;
                // Each view has its own names, so its span comes from the request made for that
                // view.
                const auto s =
                    engine::presentSpan(cli::requestForView(request, view.toStdString()).series);
                // The first span found is taken whole and later ones widen it: left from 1 to 100
                // and right from 5 to 120 give 1 to 120. Right is then reported as missing 1 to 4,
                // which its own files would not show.
                if (s && !span)
                    span = s;
                else if (s)
                    span = std::pair{qMin(span->first, s->first), qMax(span->second, s->second)};
            }
        } catch (const engine::Failure &e) {
            // As in scan(), a failure without a system code becomes EIO, so that 0 keeps meaning
            // success.
            failed = e.systemError() != 0 ? e.systemError() : EIO;
        } catch (const cli::QueryError &e) {
            why = QString::fromStdString(e.message);
        }
    }
    if (failed != 0)
        raiseSystemError(failed, f.given);
    if (!why.isEmpty())
        raiseValueError(inPythonWords(why));
    // Reached when no view was given and none was found, which would otherwise return an empty
    // dict.
    if (names.isEmpty())
        raiseValueError("no file of " + py::str(pathOut(p.bytes, false)).cast<std::string>() +
                        " is there in any view: give the views with views");
    // The ends start as the caller's own objects, and only an open one is filled from the span.
    py::object from = start, to = end;
    if (needSpan && span) {
        if (start.is_none())
            from = py::int_(span->first);
        if (end.is_none())
            to = py::int_(span->second);
    }
    // Python's dict keeps the order of insertion, so the results follow the order of the views
    // given or found.
    py::dict out;
    for (const QString &view : names) {
        // With the token replaced by the view, the pattern is that of one ordinary series, which
        // scan() can read.
        const QByteArray one =
            QByteArray::fromStdString(cli::textForView(p.bytes.toStdString(), view.toStdString()));
        // Keeps the type of the pattern, bytes or str, so that scan() treats it as it would the
        // caller's own.
        const py::object viewPattern =
            p.isBytes ? py::object(py::bytes(one.constData(), size_t(one.size())))
                      : pathOut(one, false);
        // Every view gets the same frames or the same ends, so the results can be compared frame
        // by frame. tiles is None because scanAny comes here only without tiles.
        out[py::str(view.toStdString())] =
            py::cast(scan(viewPattern, folder, frames, from, to, minSize, strategy, check,
                          smallRatio, newerThan, hashWidth, py::none()));
    }
    return out;
}

// The function behind Python's scan(). It chooses by the pattern and the arguments: a view token
// without tiles gives a dict of Results from scanViews, anything else a single Result from scan().
py::object scanAny(const py::object &pattern, const py::object &folder, const py::object &frames,
                   const py::object &start, const py::object &end, const py::object &minSize,
                   const std::string &strategy, const py::object &check, double smallRatio,
                   const py::object &newerThan, const py::object &hashWidth,
                   const py::object &tiles, const py::object &views)
{
    const QString text = cli::argumentText(pathArgument(pattern, "pattern").bytes);
    const bool viewToken =
        text.contains(QStringLiteral("%V")) || text.contains(QStringLiteral("%v"));
    if (viewToken && tiles.is_none())
        return scanViews(pattern, folder, frames, start, end, minSize, strategy, check, smallRatio,
                         newerThan, hashWidth, views);
    // scan() has no parameter for views, so they are refused here instead of being silently
    // dropped.
    if (!views.is_none())
        raiseValueError("views needs a pattern with a view token: %V or %v");
    return py::cast(scan(pattern, folder, frames, start, end, minSize, strategy, check, smallRatio,
                         newerThan, hashWidth, tiles));
}

// Registers Result and the two functions. Result hands out FrameSets, a type that addFrameSet
// registers before this is called.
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
        .def_readonly("tiles", &ScanResult::tiles,
                      "Of a texture's pattern: the tiles expected, as a FrameSet of UDIMs.")
        .def_readonly("missing_tiles", &ScanResult::missingTiles,
                      "Of a texture's pattern: each tile missing as (frame, tile, name), frame "
                      "None where the names have none, by frame then tile.")
        .def(
            "name",
            [](const ScanResult &r, std::int32_t frame, const py::object &tile) {
                return pathOut(r.nameOf(frame, tile), r.asBytes);
            },
            py::arg("frame"), py::arg("tile") = py::none(),
            "The name of a frame, without the folder; of a texture's pattern, of a tile (a "
            "UDIM), and of its frame where the names have one: name(frame, tile).")
        .def(
            "path",
            [](const ScanResult &r, std::int32_t frame, const py::object &tile) {
                return pathOut(core::joinPath(r.folder, r.nameOf(frame, tile)), r.asBytes);
            },
            py::arg("frame"), py::arg("tile") = py::none(),
            "The path of a frame: the folder joined with its name.")
        .def(py::pickle(
            [](const ScanResult &r) {
                // A texture's names as their parts: (kind, text, figure) each.
                py::list tileParts;
                // Stays empty for an ordinary series; the state then holds None in its place,
                // which tells the reader that there are no tile names.
                if (r.tileNames)
                    for (const engine::TileName::Part &part : r.tileNames->parts())
                        tileParts.append(py::make_tuple(
                            int(part.kind), bytesObject(QByteArray::fromStdString(part.text)),
                            part.figure));
                // Twelve values in a fixed order, read back by position below: a change here needs
                // the same change there and in the size test. Texts go as bytes, so names that are
                // no valid UTF-8 survive.
                return py::make_tuple(bytesObject(r.folder), r.asBytes, bytesObject(r.prefix),
                                      bytesObject(r.suffix), r.figure, r.frames, r.missing,
                                      r.tested, r.bad,
                                      r.tileNames ? py::object(tileParts) : py::object(py::none()),
                                      r.tiles, r.missingTiles);
            },
            [](const py::tuple &state) {
                // A state of another length is refused before any position is read.
                if (state.size() != 12)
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
                // None marks a Result without a tile pattern, and tileNames then stays null, which
                // name() and nameOf() test for.
                if (!state[9].is_none()) {
                    // Built up again part by part, in the stored order, which is the order of the
                    // parts in a name.
                    auto names = std::make_shared<engine::TileName>();
                    for (const py::handle part : py::list(state[9])) {
                        const py::tuple t = py::reinterpret_borrow<py::tuple>(part);
                        // The kind is stored as its number, so renumbering engine::TileName::Kind
                        // would change the meaning of Results already pickled.
                        const auto kind = engine::TileName::Kind(t[0].cast<int>());
                        // A text part uses its text and ignores the stored figure; a token uses
                        // the figure and ignores the text.
                        if (kind == engine::TileName::Kind::Text)
                            names->addText(bytesOf(t[1]).toStdString());
                        else
                            names->addToken(kind, t[2].cast<int>());
                    }
                    r.tileNames = names;
                }
                r.tiles = state[10].cast<core::FrameSet>();
                r.missingTiles = py::list(state[11]);
                return r;
            }))
        .def("__repr__", [](const ScanResult &r) {
            // Shows at most 60 characters of the missing frames, so that a scan with many gaps
            // still prints on a short line; the count before it is complete.
            return "<morvent.Result tested=" + std::to_string(r.tested) +
                   " missing=" + std::to_string(r.missing.size()) + " '" +
                   r.missing.text().substr(0, 60) + "'>";
        });

    // hash_width has no default here, so callers must pass it, if need be as None.
    m.def("_pattern_parts", &patternParts, py::arg("pattern"), py::arg("hash_width"));
    // pybind11 matches these names to scanAny's parameters by position, so the two lists must keep
    // the same order.
    m.def("scan", &scanAny, py::arg("pattern"), py::arg("folder") = ".",
          py::arg("frames") = py::none(), py::arg("start") = py::none(),
          py::arg("end") = py::none(), py::arg("min_size") = 0, py::arg("strategy") = "auto",
          py::arg("check") = py::bool_(false), py::arg("small_ratio") = engine::kDefaultSmallRatio,
          py::arg("newer_than") = py::none(), py::arg("hash_width") = py::none(),
          py::arg("tiles") = py::none(), py::arg("views") = py::none(), R"doc(
Tests every frame of a numbered series in one folder, as morvent-scan --pattern does.

pattern: the names, with a padding token for the digits: beauty.####.exr, beauty.@@@@.exr,
    beauty.%04d.exr, beauty.$F4.exr (beauty.%d.exr, beauty.$F.exr: not padded). str, bytes
    (taken as bytes) or os.PathLike; it may lead into a sub-folder (seq/f_####.exr).
hash_width: the digits each # stands for: 1 (##### is five digits) or 4, as fileseq reads
    it (beauty.#.exr is four digits); default: $MORVENT_HASH_WIDTH, else 1.
    A texture's tile token stands for its tile: <UDIM>, %(UDIM)d, $UDIM (tex.1001.exr),
    <UVTILE> (tex.u1_v1.exr), <U> and <V> (Mudbox: tex_u1_v1.exr), <u> and <v> (ZBrush:
    tex_u0_v0.exr); with a padding token too, each frame has its tiles.
tiles: the tiles a texture must have: UDIMs (ints, a FrameSet or "1001-1004,1011") or tiles
    as the names write them ("u1_v1"); of a pattern without a frame, frames gives them too.
    Default: the tiles of the texture's other maps (tex_normal.1001.exr beside
    tex_diffuse.<UDIM>.exr), else those found. Result.missing_tiles lists each tile missing;
    missing holds the tiles missing, or with frames, the frames that miss a tile.
views: of a pattern with a stereo view token, %V (the view: shot_%V.####.exr is
    shot_left.0001.exr) or %v (its first letter), as Nuke and RV write them: the views
    ("left,right" or a list of str); default: the views found. scan() gives then a dict of a
    Result for each view, every view tested over the same frames (of no range given, the first
    to the last frame of every view).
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
