// SPDX-License-Identifier: MIT
#include "cli/tile_scan.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/writers.h"
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/paths.h"
#include "engine/series_scan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// The system's reason for the errno, as UTF-8.
std::string reasonOf(int err)
{
    return std::strerror(err);
}

// A word that names a version of the map, not another map: v002, 12.
bool isVersion(std::string_view word)
{
    size_t i = 0;
    if (i < word.size() && (word[i] == 'v' || word[i] == 'V'))
        ++i;
    // An empty word or a lone "v" has no digits, so it counts as a map's word; "v002" and "12" get
    // past this point and pass the digit test.
    if (i == word.size())
        return false;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
    }
    return true;
}

// The names of the folder that count as present: regular files or links to them, not
// hidden, at least minSize bytes. Fails with the system's reason.
std::vector<std::string> presentNames(const std::string &folder, std::int64_t minSize, int *error)
{
    std::vector<std::string> names;
    // O_DIRECTORY makes the open fail on anything that is not a folder, so the caller gets a
    // reason instead of an empty list.
    const int fd = ::open(engine::folderPath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return names;
    }
    // From here the stream owns fd: closedir closes both. Only when fdopendir fails is fd still
    // ours to close, after errno has been saved.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        *error = errno;
        ::close(fd);
        return names;
    }
    // readdir returns null both at the end and on failure; only errno tells them apart, so it has
    // to be 0 before each call.
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        if (engine::isHiddenName(e->d_name))
            continue;
        struct stat st;
        // Flags of 0 make fstatat follow links, so a link counts by its target's type and size,
        // and a dangling link is left out. A file below minSize is treated as absent.
        if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size >= minSize)
            names.emplace_back(e->d_name);
        // A failed fstatat leaves errno set; without this reset, one dangling link as the last
        // entry would be reported as a failure to read the folder.
        errno = 0;
    }
    *error = errno;
    ::closedir(dir);
    return names;
}

// The folder of the names as the messages show it: the request's, and the folder the names
// lead into.
std::string folderText(const ScanRequest &request, const std::string &inner)
{
    std::string text = shownText(request.folder);
    if (!inner.empty())
        text += (text.ends_with('/') ? "" : "/") + shownText(inner);
    return std::string(engine::withoutTrailingSlashes(text));
}

// The numbers of the set in rising order, each once, whatever order the cursor yields them in. The
// order of TileAnswer::missing rests on this.
std::vector<std::int32_t> ascending(const engine::FrameSet &set)
{
    std::vector<std::int32_t> out;
    for (engine::FrameSet::Cursor c(set); !c.atEnd(); c.advance())
        out.push_back(c.number());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

// A tile missing from several frames is handed over once for each of them; the set built from the
// list is what callers use, not a count.
engine::FrameSet TileAnswer::missingTiles() const
{
    std::vector<std::int32_t> tiles;
    for (const Missing &m : missing)
        tiles.push_back(m.tile);
    return engine::FrameSet::fromNumbers(std::move(tiles));
}

engine::FrameSet TileAnswer::missingFrames() const
{
    std::vector<std::int32_t> frames;
    for (const Missing &m : missing)
        frames.push_back(m.frame);
    return engine::FrameSet::fromNumbers(std::move(frames));
}

// Lists the folder, sorts its names into the texture's own and those of its other maps, settles
// the expected tiles and the tested frames, then tests every pair of the two. The request must
// have its tiles set, and must outlive the answer, whose names member points into it.
TileAnswer answerTiles(const ScanRequest &request)
{
    const engine::TileName &names = *request.tiles;
    TileAnswer a;
    a.names = &names;
    // The folder that the names lead into (maps/ of maps/tex.<UDIM>.exr).
    std::string inner;
    // Only the leading text part is searched for a folder. The slash is kept: "maps/tex." gives
    // "maps/", which can be put straight before an entry's name for matching.
    if (!names.parts().empty() && names.parts().front().kind == engine::TileName::Kind::Text) {
        const std::string &text = names.parts().front().text;
        const size_t slash = text.rfind('/');
        if (slash != std::string::npos)
            inner = text.substr(0, slash + 1);
    }
    const std::string base = request.series.folder;
    const std::string folder = base + inner;
    // The outer folder is checked first, so that when it is the one missing, the message names it
    // and not the folder inside it.
    for (const std::string &f : {base, folder}) {
        try {
            engine::checkFolder(f);
        } catch (const engine::Failure &e) {
            // A failure that carries no errno has only its own description to show.
            const std::string reason =
                e.systemError() != 0 ? reasonOf(e.systemError()) : e.description();
            throw QueryError{
                (f == folder ? folderText(request, inner) : shownText(request.folder)) + ": " +
                reason};
        }
    }
    int error = 0;
    // An error halfway through the listing also ends in the throw below: a partial list would make
    // tiles that exist look missing.
    const std::vector<std::string> entries = presentNames(folder, request.series.minSize, &error);
    if (error != 0)
        throw QueryError{folderText(request, inner) + ": " + reasonOf(error)};

    const std::optional<engine::TileName> others = names.siblings();
    std::set<std::string> words;
    std::vector<std::int32_t> own, theirs;
    std::map<std::int32_t, std::vector<std::int32_t>> byFrame;
    for (const std::string &entry : entries) {
        const std::string name = inner + entry;
        std::int32_t tile = 0, frame = 0;
        // The texture's own names are tried first, so a file that matches them is never counted
        // for another map. For names without a frame the tiles gather under frame 0.
        if (names.match(name, tile, frame)) {
            own.push_back(tile);
            byFrame[frame].push_back(tile);
            continue;
        }
        // Tiles given by the user settle what is expected, so the other maps are not looked at.
        if (request.tilesGiven || !others || !others->match(name, tile, frame))
            continue;
        const std::string word = others->wordOf(name);
        // A version is not another map: v001 beside v002 must not make the older version's tiles
        // expected of the newer. The same holds when the texture's own word is a version.
        if (word.empty() || word == others->word() || isVersion(word) || isVersion(others->word()))
            continue;
        words.insert(word);
        theirs.push_back(tile);
    }
    // The lists are moved out, but the keys stay: the first and last frames are read from byFrame
    // further down.
    for (auto &[frame, tiles] : byFrame)
        a.present[frame] = engine::FrameSet::fromNumbers(std::move(tiles));
    a.siblings.assign(words.begin(), words.end());
    if (others)
        a.word = others->word();

    const std::string pattern = shownText(names.pattern());
    if (request.tilesGiven) {
        a.expected = TilesExpected::Given;
        a.tiles = request.expectedTiles;
    } else {
        a.expected = theirs.empty() ? TilesExpected::Found : TilesExpected::Siblings;
        // The tiles of all frames are pooled. With own tiles 1001 and 1002 and another map's 1001
        // to 1003, 1003 is expected and missing. Even without other maps, a tile found in one
        // frame is expected in every tested frame.
        std::vector<std::int32_t> all = own;
        all.insert(all.end(), theirs.begin(), theirs.end());
        a.tiles = engine::FrameSet::fromNumbers(std::move(all));
        if (a.tiles.isEmpty())
            throw QueryError{tr("%1: no tile of %2 is there: give the tiles to "
                                "expect with --tiles")
                                 .arg(folderText(request, inner), pattern)
                                 .str()};
    }

    if (!names.hasFrame()) {
        a.frames = engine::FrameSet::fromNumbers({0});
    } else if (!request.rangeFromFiles) {
        a.frames = request.series.frames;
    } else {
        // Tiles can be expected with no file of this texture there, from --tiles or from other
        // maps, but then nothing bounds the frames.
        if (byFrame.empty())
            throw QueryError{tr("%1: no file of %2 is there: give the frames to "
                                "test with --start or --end, or --frames")
                                 .arg(folderText(request, inner), pattern)
                                 .str()};
        // The map is ordered by frame, so its ends are the lowest and highest numbers found; a
        // given start or end replaces its own side only.
        const std::int32_t first = request.startGiven ? request.start : byFrame.begin()->first;
        const std::int32_t last = request.endGiven ? request.end : byFrame.rbegin()->first;
        // Files numbered 10 to 20 with a start of 30 give 30 to 20, which is refused here rather
        // than tested as an empty range.
        if (first > last)
            throw QueryError{tr("%1: the files of %2 are numbered %3 to %4: none is "
                                "left to test from START %5 to END %6")
                                 .arg(folderText(request, inner), pattern)
                                 .arg(byFrame.begin()->first)
                                 .arg(byFrame.rbegin()->first)
                                 .arg(first)
                                 .arg(last)
                                 .str()};
        a.frames = engine::FrameSet::range(first, last);
    }

    const std::vector<std::int32_t> tiles = ascending(a.tiles);
    const engine::FrameSet none;
    // Frames outside, tiles inside: this gives the order by frame, then tile, that runTileScan
    // needs to drop repeated frames. Three frames of four tiles make 12 tested.
    for (const std::int32_t frame : ascending(a.frames)) {
        const auto there = a.present.find(frame);
        // A frame without a single file has no entry in present; it is measured against the empty
        // set and misses every tile.
        const engine::FrameSet &have = there == a.present.end() ? none : there->second;
        for (const std::int32_t tile : tiles) {
            ++a.tested;
            if (!have.contains(tile))
                a.missing.push_back({frame, tile, names.name(tile, frame)});
        }
    }
    return a;
}

namespace {

std::string tileObject(const engine::TileName &names, std::int32_t tile)
{
    return JsonObject()
        .number("tile", tile)
        .number("u", engine::udimU(tile))
        .number("v", engine::udimV(tile))
        .name("name", names.tileText(tile))
        .take();
}

// Whether the folder is the working folder, as the system names it.
bool isWorkingFolder(const std::string &folder)
{
    return folder == engine::workingFolder();
}

// With frames in the names, "runs", "frames", "start" and "end" speak of frames, while "tested",
// "present" and "missing" count pairs of frame and tile: one frame lacking two tiles is one frame
// in the runs but 2 in "missing".
std::string jsonOf(const ScanRequest &request, const TileAnswer &a)
{
    const engine::TileName &names = *a.names;
    const bool withFrames = names.hasFrame();
    // The tiles, or the frames that miss one.
    const engine::FrameSet missing = withFrames ? a.missingFrames() : a.missingTiles();
    const engine::FrameSet &tested = withFrames ? a.frames : a.tiles;
    JsonObject o;
    o.number("schema", kJsonSchema).string("type", "series");
    if (request.folders.empty() && isWorkingFolder(request.folder))
        o.string("folder", ".");
    else
        o.name("folder", request.folder);
    o.name("pattern", names.pattern());
    if (!tested.isEmpty())
        o.number("start", tested.first()).number("end", tested.last());
    o.raw("runs", jsonRuns(missing))
        .string("frames", missing.text())
        .number("tested", a.tested)
        .number("present", a.tested - std::int64_t(a.missing.size()))
        .number("missing", std::int64_t(a.missing.size()));
    std::string tiles = "[";
    for (engine::FrameSet::Cursor c(a.tiles); !c.atEnd(); c.advance())
        tiles += (tiles.size() > 1 ? "," : "") + tileObject(names, c.number());
    std::string gone = "[";
    for (const TileAnswer::Missing &m : a.missing) {
        std::string one = tileObject(names, m.tile);
        // Takes off the object's closing brace so that the frame and path can be added; it is put
        // back after the path.
        one.pop_back();
        if (withFrames)
            one += ",\"frame\":" + std::to_string(m.frame);
        one += ",\"path\":" + jsonName(m.name) + '}';
        gone += (gone.size() > 1 ? "," : "") + one;
    }
    const char *expected = a.expected == TilesExpected::Given      ? "given"
                           : a.expected == TilesExpected::Siblings ? "siblings"
                                                                   : "found";
    tiles += ']';
    gone += ']';
    o.raw("tiles", tiles)
        .raw("missing_tiles", gone)
        .string("expected", expected)
        .raw("siblings", jsonNames(a.siblings));
    return o.take();
}

// Names of the other maps whose tiles are expected, for a person at a terminal.
void noteSiblings(const TileAnswer &a, const Console &console)
{
    // The note is optional for a console, and it is needed only when the expectation was drawn
    // from other maps and not stated by the user.
    if (!console.note || a.expected != TilesExpected::Siblings)
        return;
    std::string words;
    const std::string between = tr(", ", "between the items of a list").str();
    for (const std::string &w : a.siblings)
        words += (words.empty() ? "" : between) + shownText(w);
    console.note(tr("morvent-scan: the tiles expected are those of the maps %1 "
                    "beside %2 (--tiles gives them)")
                     .arg(words, shownText(a.word))
                     .str());
}

} // namespace

// The answer is complete before any output is written, so a QueryError leaves no half-written
// result.
int runTileScan(const ScanRequest &request, const Console &console)
{
    const TileAnswer a = answerTiles(request);
    noteSiblings(a, console);
    Output out(console.out);
    const bool withFrames = a.names->hasFrame();
    const std::int64_t missing = std::int64_t(a.missing.size());
    if (request.format == Format::Json) {
        out.write(jsonOf(request, a));
        out.write('\n');
    } else if (request.format == Format::Ranges && withFrames) {
        // The runs of frames of each tile.
        std::map<std::int32_t, std::vector<const TileAnswer::Missing *>> byTile;
        for (const TileAnswer::Missing &m : a.missing)
            byTile[m.tile].push_back(&m);
        // Each tile gets a writer of its own, so that runs of frames do not join across tiles. Its
        // frames arrive in rising order because missing is sorted by frame first. The totals
        // passed to finish are those of the whole scan, not of the tile.
        for (const auto &[tile, ms] : byTile) {
            const std::unique_ptr<Writer> writer = makeWriter(request, out);
            for (const TileAnswer::Missing *m : ms)
                writer->missing(m->frame, m->name);
            writer->finish(a.tested, missing);
        }
    } else {
        const std::unique_ptr<Writer> writer = makeWriter(request, out);
        writer->begin();
        std::int32_t lastFrame = 0;
        // Needed beside lastFrame, whose starting 0 is also a real frame number: without it a
        // missing frame 0 would be skipped as a repeat.
        bool any = false;
        for (const TileAnswer::Missing &m : a.missing) {
            // The frames that miss a tile, each once.
            if (request.format == Format::Frames && withFrames && any && m.frame == lastFrame)
                continue;
            writer->missing(withFrames ? m.frame : m.tile, m.name);
            lastFrame = m.frame;
            any = true;
        }
        writer->finish(a.tested, missing);
    }
    out.flush();
    return missing > 0 ? SomethingMissing : NothingMissing;
}

} // namespace cli
