// SPDX-License-Identifier: MIT
#include "request.h"

#include "cli/arguments.h"
#include "cli/texts.h"
#include "cli/watch.h"
#include "engine/file_presence.h"
#include "engine/frame_set.h"
#include "engine/paths.h"
#include "engine/tile_name.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace pymorvent {
namespace {

// Turns the values given from Python into a cli::ScanRequest and raises ValueError for what breaks
// a rule. requestOf passes one request through the read functions, each filling its part, and the
// order matters: readNames finds the tokens that readViews, readRange and readWatch ask about, and
// checkRangeGiven comes last because it needs the names, the watch flag and which ends were given.
// Patterns with a tile token branch off into readTiles. isTexture answers separately whether a
// pattern has such a token.
constexpr std::int64_t kNumberLow = std::numeric_limits<std::int32_t>::min();
// Both limits are held in 64 bits, so that a value is compared whole before it is narrowed.
constexpr std::int64_t kNumberHigh = std::numeric_limits<std::int32_t>::max();

// The pattern's own rules (its padding and tile tokens) speak of the option that gives it: here
// it is the argument pattern.
[[noreturn]] void raisePatternError(const cli::UsageError &e)
{
    const std::string option = "--pattern";
    std::string message = e.message;
    // Replaced at the start of the message only: "--pattern: ..." becomes "pattern: ...", and the
    // option's name further on would stay.
    if (message.compare(0, option.size(), option) == 0)
        message.replace(0, option.size(), "pattern");
    raiseValueError(message);
}

std::int32_t frameNumber(std::int64_t value, const char *what)
{
    // Checked before the cast, which would turn 4294967301 into frame 5.
    if (value < kNumberLow || value > kNumberHigh)
        raiseValueError(cli::tr("%1 must be from %2 to %3, not %4")
                            .arg(what)
                            .arg(kNumberLow)
                            .arg(kNumberHigh)
                            .arg(value)
                            .str());
    return std::int32_t(value);
}

// Splits at each comma and keeps empty items: "a,,b" gives "a", "" and "b", and an empty list
// gives one empty item. Callers therefore get at least one item, and judge the empty ones
// themselves.
std::vector<std::string> listItems(const std::string &list)
{
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        items.push_back(list.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos)
            return items;
        from = comma + 1;
    }
}

std::string trimmed(std::string_view text)
{
    // The space and the characters from tab to carriage return, independent of the locale.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// A set of tiles: UDIM numbers and ranges, or tiles as the names write them (u1_v1).
engine::FrameSet tileSet(const std::string &list, const char *what, const engine::TileName &names)
{
    std::vector<std::int32_t> tiles;
    for (const std::string &item : listItems(list)) {
        const std::string tile = trimmed(item);
        // A single tile is tried first, as a name such as u1_v1 is no frame set. fromZero says
        // whether these names count from 0, and so which tile the text means.
        if (std::optional<std::int32_t> one = engine::tileOfText(tile, names.fromZero())) {
            tiles.push_back(*one);
            continue;
        }
        const std::optional<engine::FrameSet> range = engine::FrameSet::parse(item);
        // The order of the tests matters: first and last are asked only of a range that was read
        // and is not empty. Its lowest and highest numbers are the ones tested.
        const bool udims = range && !range->isEmpty() && engine::isUdim(range->first()) &&
                           engine::isUdim(range->last());
        if (!udims)
            raiseValueError(cli::tr("%1: \"%2\" is not a tile: a UDIM number from 1001, a range "
                                    "of them (1001-1010), or a tile as %3")
                                .arg(what, tile, names.tileText(engine::kFirstUdim))
                                .str());
        // The range is written out number by number, 1001-1010 as ten tiles, to join the single
        // tiles in one list.
        for (engine::FrameSet::Cursor c(*range); !c.atEnd(); c.advance())
            tiles.push_back(c.number());
    }
    return engine::FrameSet::fromNumbers(std::move(tiles));
}

// The digits of each '#': hash_width, else $MORVENT_HASH_WIDTH, else 1.
int hashWidthOf(const ScanArguments &a)
{
    // from remembers which source gave the width, so that the message names the argument or the
    // variable.
    std::string width, from = "hash_width";
    if (a.hashWidth)
        width = std::to_string(*a.hashWidth);
    else if (const char *set = std::getenv("MORVENT_HASH_WIDTH")) {
        // The variable is read only without an argument. Set but empty, it leaves width empty and
        // so gives the default of 1.
        width = set;
        from = "MORVENT_HASH_WIDTH";
    }
    if (width.empty())
        return 1;
    // Compared as text, so "04" or "4 " from the environment is refused too.
    if (width != "1" && width != "4")
        raiseValueError(cli::tr("%1 must be 1 or 4, not \"%2\"").arg(from, width).str());
    return width == "1" ? 1 : 4;
}

// A texture's pattern: its tile token, and the tiles expected.
void readTiles(const ScanArguments &a, engine::TileName &tiles, cli::ScanRequest &o)
{
    // Becomes true at the first part that is not text. A slash before that part leads into a
    // folder and is allowed; one after it would spread the tiles over several folders.
    bool token = false;
    for (const engine::TileName::Part &p : tiles.parts()) {
        const bool text = p.kind == engine::TileName::Kind::Text;
        if (text && engine::hasWildcards(p.text))
            raiseValueError("pattern: a tile's names cannot hold * or ?");
        if (token && text && p.text.find('/') != std::string::npos)
            raiseValueError("pattern: the tiles of one texture lie in one folder: no \"/\" after "
                            "the tile token");
        token = token || !text;
    }
    if (a.watch)
        raiseValueError("watch() follows frames: it cannot wait for tiles");
    // Without a frame in the names, frames is read as the list of tiles, so there would be two
    // lists for one thing.
    if (a.tiles && a.frames && !tiles.hasFrame())
        raiseValueError("frames and tiles cannot be given together: the names have no frame, "
                        "frames are their tiles");
    if (a.tiles) {
        o.expectedTiles = tileSet(*a.tiles, "tiles", tiles);
        // Tells a list that was given from one that was not, whatever expectedTiles holds.
        o.tilesGiven = true;
    } else if (a.frames && !tiles.hasFrame()) {
        o.expectedTiles = tileSet(*a.frames, "frames", tiles);
        o.tilesGiven = true;
    }
    // The whole pattern stands in prefix and suffix is empty, so the later tests of these two
    // still see all of the names.
    o.series.prefix = tiles.pattern();
    o.series.suffix.clear();
    // Moved last, because the lines above still read tiles.
    o.tiles = std::move(tiles);
}

// FRONT, FIGURE and REAR of the pattern.
void readNames(const ScanArguments &a, cli::ScanRequest &o)
{
    // Must be known before the pattern is read, as it says how many digits a '#' stands for.
    o.hashWidth = hashWidthOf(a);
    const std::string &pattern = a.pattern.bytes;
    o.viewToken = a.pattern.bytes.find("%V") != std::string::npos ||
                  a.pattern.bytes.find("%v") != std::string::npos;
    try {
        // A pattern with a tile token is finished by readTiles and returns: the figure and the
        // rear of a numbered series are not set from it.
        if (std::optional<engine::TileName> tiles = cli::tileNameOf(pattern, o.hashWidth)) {
            if (o.viewToken)
                raiseValueError(
                    "pattern: a view token and a tile token cannot stand in one pattern");
            readTiles(a, *tiles, o);
            return;
        }
        if (a.tiles)
            raiseValueError("tiles needs a pattern with a tile token: <UDIM>, %(UDIM)d, $UDIM, "
                            "<UVTILE>, <U> and <V>, <u> and <v>");
        const cli::PatternParts parts = cli::patternParts(pattern, o.hashWidth);
        o.loneHash = parts.loneHash;
        o.series.prefix = parts.front;
        o.series.figure = parts.figure;
        o.series.suffix = parts.rear;
    } catch (const cli::UsageError &e) {
        raisePatternError(e);
    }
}

// The views of a pattern with %V or %v.
void readViews(const ScanArguments &a, cli::ScanRequest &o)
{
    if (!a.views)
        return;
    if (!o.viewToken)
        raiseValueError("views needs a pattern with a view token: %V or %v");
    for (const std::string &item : listItems(*a.views)) {
        const std::string view = trimmed(item);
        // The view's name goes into the file names, so a slash would lead to another folder.
        if (view.empty() || view.find('/') != std::string::npos)
            raiseValueError("views: \"" + cli::shownText(*a.views) + "\" is not a view's name");
        // Repeated views are dropped and the order of first mention is kept: "left,right,left"
        // gives left, right.
        if (std::find(o.views.begin(), o.views.end(), view) == o.views.end())
            o.views.push_back(view);
    }
}

// The frames to test: frames, or start to end.
void readRange(const ScanArguments &a, cli::ScanRequest &o)
{
    // For names without a frame, readTiles has already taken frames as tiles, so all that is left
    // is to refuse start and end.
    if (o.tiles && !o.tiles->hasFrame()) {
        for (const auto &[given, name] :
             {std::pair{a.start.has_value(), "start"}, std::pair{a.end.has_value(), "end"}}) {
            if (given)
                raiseValueError(std::string(name) +
                                ": the names have no frame, only a tile: give the tiles with "
                                "tiles");
        }
        return;
    }
    if (a.frames || a.frameSet) {
        for (const auto &[given, name] :
             {std::pair{a.start.has_value(), "start"}, std::pair{a.end.has_value(), "end"}}) {
            if (given)
                raiseValueError(std::string("frames and ") + name + " cannot be given together");
        }
        // A ready set comes before a text: if both are there, the text is not read.
        if (a.frameSet) {
            o.series.frames = *a.frameSet;
            return;
        }
        std::string_view bad;
        const std::optional<engine::FrameSet> set = engine::FrameSet::parse(*a.frames, &bad);
        if (!set)
            raiseValueError("frames: \"" + cli::shownText(*a.frames) + "\" is not a frame set: \"" +
                            cli::shownText(bad) +
                            "\" is not a frame, a range a-b or a range with a step a-bxN");
        o.series.frames = *set;
        // The text is kept beside the set it was parsed into.
        o.framesText = *a.frames;
        return;
    }
    // The flags are kept as well as the numbers, since o.start and o.end hold a value even when
    // none was given.
    o.startGiven = a.start.has_value();
    if (o.startGiven)
        o.start = frameNumber(*a.start, "start");
    o.endGiven = a.end.has_value();
    if (o.endGiven)
        o.end = frameNumber(*a.end, "end");
    // One end given: the other is that of the series' files, found when the folder is read.
    if (o.startGiven == o.endGiven && o.start > o.end && a.watch)
        raiseValueError("start " + std::to_string(o.start) + " is above end " +
                        std::to_string(o.end) + ": there is nothing to test");
    // The ends are compared when both were given or neither: a lone start may lie above the
    // default end without being wrong.
    if (o.startGiven == o.endGiven && o.start > o.end)
        raiseValueError(cli::tr("START %1 is above END %2: there is nothing to test")
                            .arg(o.start)
                            .arg(o.end)
                            .str());
    // With one end given outside a watch this range is provisional: checkRangeGiven then sets
    // rangeFromFiles.
    o.series.frames = engine::FrameSet::range(o.start, o.end);
}

void readOutput(const ScanArguments &a, cli::ScanRequest &o)
{
    o.format = cli::Format::Json;
    if (a.strategy == "stat")
        o.strategy = engine::Strategy::QueryEach;
    else if (a.strategy == "snapshot")
        o.strategy = engine::Strategy::ReadOnce;
    else if (a.strategy == "auto")
        o.strategy = engine::Strategy::Auto;
    else
        raiseValueError("strategy must be stat, snapshot or auto, not \"" +
                        cli::shownText(a.strategy) + "\"");
    if (a.minSize < 0)
        raiseValueError("min_size: \"" + std::to_string(a.minSize) + "\" is not a number of bytes");
    o.series.minSize = a.minSize;
}

// Seconds as the watch reads a length of time, by the same rule; nothing for one it does not
// take.
std::optional<std::int64_t> milliseconds(double seconds)
{
    char text[64];
    // Written without a unit, 90.0 as "90" and 0.5 as "0.5". Twelve significant digits, with sign
    // and exponent, stay far below 64 characters.
    std::snprintf(text, sizeof text, "%.12g", seconds);
    return cli::parseDuration(text);
}

// Formats as milliseconds does, so that a message shows the very text that was refused.
std::string secondsText(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", seconds);
    return text;
}

// watch() and what goes with it.
void readWatch(const ScanArguments &a, cli::ScanRequest &o)
{
    o.watch = a.watch;
    // Without a watch the times are not looked at, so a scan is not refused for them.
    if (!o.watch)
        return;
    if (o.viewToken)
        raiseValueError("watch() follows one series: give the pattern of one view");
    if (engine::hasWildcards(o.series.prefix) || engine::hasWildcards(o.series.suffix))
        raiseValueError("watch() cannot follow names with * or ?");
    if (o.series.suffix.find('/') != std::string::npos)
        raiseValueError("watch() follows the names of one folder: REAR cannot hold \"/\"");
    // Without a timeout, timeoutMs keeps its default.
    if (a.timeout) {
        const std::optional<std::int64_t> ms = milliseconds(*a.timeout);
        if (!ms)
            raiseValueError("timeout: \"" + secondsText(*a.timeout) +
                            "\" is not a length of time (90s, 20m, 2h)");
        o.timeoutMs = *ms;
    }
    const std::optional<std::int64_t> settle = milliseconds(a.settle);
    if (!settle)
        raiseValueError("settle: \"" + secondsText(a.settle) + "\" is not a number of seconds");
    o.settleMs = *settle;
    const std::optional<std::int64_t> every = milliseconds(a.interval);
    // An interval of 0 is refused, while settle above may be 0. The value is read only after the
    // test that there is one.
    if (!every || *every <= 0)
        raiseValueError("interval: \"" + secondsText(a.interval) +
                        "\" is not a number of seconds above 0");
    o.intervalMs = *every;
    o.poll = a.poll;
}

// A pattern without a range: the range is that of the files present, found when the folder is
// read. A wait for frames that are not named could end at any frame, or never.
void checkRangeGiven(const ScanArguments &a, cli::ScanRequest &o)
{
    const bool frames = a.frames || a.frameSet;
    if (o.watch && !frames && !o.startGiven && !o.endGiven)
        raiseValueError("watch() needs the frames to wait for: start or end, frames");
    // True outside a watch when frames are absent and at least one end is open, so start alone
    // counts too.
    o.rangeFromFiles = !o.watch && !frames && !(o.startGiven && o.endGiven);
    // The range would have to come from the files present, and names with wildcards do not say
    // which files those are.
    if (o.rangeFromFiles &&
        (engine::hasWildcards(o.series.prefix) || engine::hasWildcards(o.series.suffix)))
        raiseValueError("names with * or ? need the frames to test: start or end, or frames");
    if (o.rangeFromFiles && o.series.suffix.find('/') != std::string::npos)
        raiseValueError("names in many folders (REAR holds \"/\") need the frames to test: start "
                        "or end, or frames");
}

} // namespace

bool isTexture(const PathArgument &pattern)
{
    try {
        return cli::tileNameOf(pattern.bytes).has_value();
    } catch (const cli::UsageError &e) {
        raisePatternError(e);
    }
}

cli::ScanRequest requestOf(const ScanArguments &given)
{
    cli::ScanRequest o;
    readNames(given, o);
    readViews(given, o);
    readRange(given, o);
    // The folder is kept as given here, while series.folder below gets the joined form.
    o.folder = given.folder;
    readOutput(given, o);
    readWatch(given, o);
    checkRangeGiven(given, o);
    o.series.folder = engine::joinPath(given.folder, {});
    return o;
}

} // namespace pymorvent
