// SPDX-License-Identifier: MIT
#include "cli/scan_request.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/scan_options.h"
#include "cli/texts.h"
#include "cli/watch.h"

#include "cli/json.h"
#include "cli/settings_values.h"
#include "engine/conversions.h"
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/folder.h"
#include "engine/frame_set.h"
#include "engine/paths.h"

#include "morvent_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// START and END may take the full signed range, negative numbers included; number() compares in 64
// bits, so that one step beyond either bound can still be told apart.
constexpr std::int32_t kNumberLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kNumberHigh = std::numeric_limits<std::int32_t>::max();
constexpr int kFigureHigh = 10; // the widest 32-bit number

// The text without the white space at its ends, as the messages show it.
std::string_view trimmedText(std::string_view text)
{
    // These are the six ASCII white space characters; a no-break space, for example, stays part of
    // the text.
    const char *space = " \t\n\v\f\r";
    const std::size_t b = text.find_first_not_of(space);
    // A text of nothing but white space gives an empty view. The view returned otherwise points
    // into the caller's text, so it must not outlive it.
    if (b == std::string_view::npos)
        return {};
    // For "  7 " the first other character and the last are both at 2, so the length is 2 - 2 + 1
    // = 1 and "7" is left.
    return text.substr(b, text.find_last_not_of(space) - b + 1);
}

// A whole number, white space around it allowed, as the options take their counts.
std::optional<long long> wholeNumber(std::string_view text)
{
    // strtoll needs a text that ends in NUL, which a view does not promise, hence the copy.
    const std::string t(trimmedText(text));
    // The test for an empty text is needed: strtoll would give 0 for it with its end at the start,
    // which the length test below would take for a fully read number.
    if (t.empty() || !(t[0] == '-' || t[0] == '+' || (t[0] >= '0' && t[0] <= '9')))
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    // The whole text must have been used: for "12x" the end stands at 2 while the size is 3, so
    // there is no number. A lone "-" fails the same way.
    if (errno != 0 || end != t.c_str() + t.size())
        return std::nullopt;
    return n;
}

// A number that fits in long long but not in int gives nothing instead of being cut: 2147483648 is
// refused, not turned into a negative number.
std::optional<int> intNumber(std::string_view text)
{
    const std::optional<long long> n = wholeNumber(text);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// Converts the text or throws a UsageError. The name in what goes into the message, so that the
// user learns whether an option or a key of the settings file was at fault. Both bounds are
// allowed values.
std::int32_t number(const std::string &text, const std::string &what, std::int32_t low,
                    std::int32_t high)
{
    std::int64_t value = 0;
    try {
        value = engine::toInt32(text);
    } catch (const engine::Failure &f) {
        // Overflow is not reported as "not a whole number": it becomes a value just outside the
        // bounds, chosen by the sign, so that the range message is given. A FIGURE of 99999999999
        // becomes 11, which is above 10.
        if (f.number() != engine::Overflow)
            throw UsageError{
                tr("%1: \"%2\" is not a whole number").arg(what, shownText(text)).str()};
        // Beyond 32 bits: out of range either way.
        value = trimmedText(text).starts_with('-') ? std::int64_t(low) - 1 : std::int64_t(high) + 1;
    }
    if (value < low || value > high)
        throw UsageError{tr("%1 must be from %2 to %3, not %4")
                             .arg(what)
                             .arg(low)
                             .arg(high)
                             .arg(shownText(trimmedText(text)))
                             .str()};
    return std::int32_t(value);
}

// The bytes the file system is asked with.
void fillSeries(ScanRequest &o)
{
    // The request's own folder stays as given; the slash is added to the series' copy alone, and
    // just where separatorAfter asks for one. The folder must be settled before this runs, which
    // is why requestOf calls it last.
    o.series.folder = o.folder;
    if (engine::separatorAfter(o.folder))
        o.series.folder += '/';
}

using scan_options::Options;

// The paragraphs of the help above the options.
std::string descriptionText()
{
    // The prose goes through tr and is joined with blank lines, while the shell command is
    // appended as a plain literal, so a translation cannot alter it.
    return std::string(tr(
               "Lists the missing files of a numbered series in a folder: for every number from "
               "START to END the name FRONT + the number with FIGURE digits + REAR is asked for. "
               "Exit status: 0 nothing missing, 1 something missing, 2 usage error, 3 the folder "
               "could not be queried, 4 the answer could not be written.")) +
           "\n\n" +
           tr("Waiting for a render: this makes a proxy of each frame as soon as it is written, "
              "and ends with exit 0 when all 240 are there, or with exit 1 and the frames still "
              "missing (on stderr) when two hours have passed.")
               .str() +
           // The example on a line of its own, never wrapped, so that it can be copied.
           "\n    cd /render/shot12 && morvent-scan --watch --timeout 2h --pattern "
           "'beauty.####.exr' --start 1 --end 240 | xargs -n1 make-proxy";
}

// Laid out by display width, so that full-width texts line up.
std::string helpOf(const Options &options, const CommandLineOption &help,
                   const CommandLineOption &version)
{
    // This object exists so that the help lists the option. parseArguments asks the parser for
    // help-all by name and answers it with the same text as --help.
    const CommandLineOption helpAll("help-all", tr("Displays help including Qt specific options."));
    // The three general options lead the list, then come the command's own in the order that
    // Options::listed gives.
    std::vector<CommandLineOption> listed{help, helpAll, version};
    for (const CommandLineOption &o : options.listed())
        listed.push_back(o);
    return helpText("morvent-scan", descriptionText(), listed, options.argument,
                    options.argumentHelp, options.argumentSyntax);
}

// The names of options in messages.
std::string firstName(const CommandLineOption &option)
{
    return option.names().front();
}

// For an option with two names this is the long one: {"r", "recursive"} gives "recursive", which
// reads properly after the "--" of a message. With a single name it equals firstName.
std::string lastName(const CommandLineOption &option)
{
    return option.names().back();
}

// The values of the command line, and of the settings file for what it does not give: the
// bytes of the arguments.
class Values
{
  public:
    // Parser and options are held by reference and must outlive this object; in requestOf both
    // belong to the caller, parseArguments.
    Values(const CommandLineParser &parser, const Options &options)
        : m_parser(parser), m_options(options)
    {}
    bool isSet(const CommandLineOption &option) const { return m_parser.isSet(option); }
    std::string operator[](const CommandLineOption &option) const { return m_parser.value(option); }
    const Options &options() const { return m_options; }

    // A file named on the command line is read whoever owns it; one that cannot be used is an
    // error that says why, never the defaults.
    void useSettings(const std::string &file)
    {
        // The file is opened to test it, not to read it. O_NONBLOCK keeps a FIFO without a writer
        // from hanging the command, and O_NOCTTY keeps a terminal from becoming the controlling
        // one.
        const engine::UniqueFd fd(
            ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        std::string reason;
        struct stat st;
        // errno is read before any other system call can replace it. A folder opens without error
        // for reading, so the S_ISREG test is what turns it away.
        if (!fd.isValid())
            reason = std::strerror(errno);
        else if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            reason = tr("not a regular file").str();
        // The name is stored after this test alone, so hasSettings is true just for a file that
        // could be opened and is a regular one.
        if (!reason.empty())
            throw UsageError{
                tr("--settings: cannot read \"%1\": %2").arg(shownText(file), reason).str()};
        m_settingsFile = file;
    }
    bool hasSettings() const { return !m_settingsFile.empty(); }

    // An empty result means either that no settings file is in use or that the value is empty;
    // callers treat both as not given. A value that settingValue cannot deliver is a usage error
    // and not a silent default.
    std::string fromSettings(const char *key) const
    {
        // Without this return, each lookup would need its own test for a settings file; with it,
        // callers may ask for a key at any time.
        if (m_settingsFile.empty())
            return std::string();
        std::optional<std::string> value = settingValue(m_settingsFile, "INPUT", key);
        if (!value)
            throw UsageError{tr("%1 in %2: the value is not valid in the system's "
                                "character set")
                                 .arg(key, shownText(m_settingsFile))
                                 .str()};
        return *value;
    }

    // The value of the option, else of the settings file's key; what names where it came from.
    bool value(const CommandLineOption &option, const char *key, std::string &out,
               std::string &what) const
    {
        // The option's name is set first and replaced further down if the settings file supplies
        // the value, so a later message names the true source.
        what = "--" + firstName(option);
        // An option given with an empty text counts as given: --rear= yields an empty REAR and
        // hides the one in the settings file.
        if (m_parser.isSet(option)) {
            out = (*this)[option];
            return true;
        }
        // An empty entry in the file, by contrast, gives false and leaves out untouched, so the
        // caller keeps the value it already had.
        const std::string stored = fromSettings(key);
        if (stored.empty())
            return false;
        what = tr("%1 in %2").arg(key, shownText(m_settingsFile)).str();
        out = stored;
        return true;
    }

  private:
    const CommandLineParser &m_parser;
    const Options &m_options;
    std::string m_settingsFile;
};

// A tree walked from an earlier walk, or one shard of a plan: what only -r takes.
void readShard(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    // Each of the four needs both discovery mode and -r. Testing isSet instead of the text also
    // catches an option given with an empty value.
    for (const CommandLineOption *tree : {&op.since, &op.plan, &op.shard, &op.shardFrom}) {
        if (v.isSet(*tree) && !(o.discover && v.isSet(op.recursive)))
            throw UsageError{
                tr("--%1 walks a tree: it needs -r and no pattern").arg(lastName(*tree)).str()};
    }
    o.since = v[op.since];
    o.plan = v[op.plan];
    // This follows the reading of the plan, so --plan with an empty text counts as no plan, and
    // --shard-from is held to the same rule as --shard.
    if ((v.isSet(op.shard) || v.isSet(op.shardFrom)) && o.plan.empty())
        throw UsageError{tr("--shard needs --plan").str()};
    if (o.plan.empty())
        return;
    // The number is kept as text along with the name of its source, so that one check at the end
    // serves the option and the variables, and its message names the right one.
    std::string text = v[op.shard];
    std::string from = "--shard";
    if (!v.isSet(op.shard)) {
        // An explicit --shard-from replaces the default names instead of being added to them.
        const std::vector<std::string> names =
            v.isSet(op.shardFrom)
                ? std::vector<std::string>{v[op.shardFrom]}
                : std::vector<std::string>{"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX"};
        for (const std::string &name : names) {
            // The first variable that exists ends the search, in the order of the list; getenv
            // gives null for one that is not set.
            if (const char *value = std::getenv(name.c_str())) {
                text = value;
                from = shownText(name);
                break;
            }
        }
        // Reached without --shard alone. The message lists the names that were tried, so the user
        // sees which variable the job was expected to set.
        if (text.empty()) {
            std::string listed;
            for (const std::string &name : names)
                listed += (listed.empty() ? "" : ", ") + shownText(name);
            throw UsageError{tr("--plan needs the shard: give --shard, or run as "
                                "a task of a job array (%1)")
                                 .arg(listed)
                                 .str()};
        }
    }
    // Shards count from 0, so 0 is valid and -1 is not. The 0 put in for an unreadable number
    // never passes as shard 0, because the test below looks at the optional as well.
    const std::optional<int> shard = intNumber(text);
    o.shard = shard.value_or(0);
    if (!shard || o.shard < 0)
        throw UsageError{
            tr("%1: \"%2\" is not the number of a shard").arg(from, shownText(text)).str()};
}

// Without a pattern the series are found: what only that mode takes.
void readDiscovery(const Values &v, const std::vector<std::string> &positional, ScanRequest &o)
{
    const Options &op = v.options();
    // Several folders make sense when series are looked for; a named series lies in one.
    if (!o.discover && positional.size() > 1)
        throw UsageError{tr("one FOLDER only, not %1").arg(std::int64_t(positional.size())).str()};
    if (!o.discover) {
        // --threads is not in this list: with a pattern it is accepted, and its range is still
        // tested below.
        for (const CommandLineOption *only : {&op.recursive, &op.singles, &op.fromList}) {
            if (v.isSet(*only))
                throw UsageError{tr("--%1 finds series: it cannot be given with a pattern")
                                     .arg(lastName(*only))
                                     .str()};
        }
    }
    o.recursive = v.isSet(op.recursive);
    o.singles = v.isSet(op.singles);
    o.fromList = v[op.fromList];
    // o.recursive was set just above, so this covers -r and --recursive alike.
    if (v.isSet(op.fromList) && (o.recursive || !positional.empty()))
        throw UsageError{tr("--from-list groups the names of a list: it takes no "
                            "FOLDER and no -r")
                             .str()};
    readShard(v, o);
    // Text that is no number and a number outside 1 to 64 end in the same message; 0 stands in for
    // the former.
    const std::optional<int> threads = intNumber(v[op.threads]);
    o.threads = threads.value_or(0);
    if (!threads || o.threads < 1 || o.threads > 64)
        throw UsageError{
            tr("--threads must be from 1 to 64, not \"%1\"").arg(shownText(v[op.threads])).str()};
}

// The items of a list given as "a,b,c".
std::vector<std::string> itemsOf(std::string_view list)
{
    // The result holds at least one item: an empty list gives one empty item, and "a,,b" gives
    // three with the middle one empty. Callers must reject empty items themselves.
    std::vector<std::string> items;
    for (;;) {
        const std::size_t comma = list.find(',');
        // Without a further comma the count is npos, and substr then takes the rest of the text,
        // which is the last item.
        items.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos)
            return items;
        list.remove_prefix(comma + 1);
    }
}

// A plain search for the two characters. A tile token such as %(UVTILE)d does not match, because a
// bracket follows its percent sign.
bool holdsViewToken(std::string_view pattern)
{
    return pattern.find("%V") != std::string_view::npos ||
           pattern.find("%v") != std::string_view::npos;
}

// The views of a pattern with %V or %v.
void readViews(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    // Noted even when --views is absent, since readWatch refuses a pattern with a view token
    // whether or not its views are listed.
    o.viewToken = holdsViewToken(v[op.pattern]);
    if (!v.isSet(op.views))
        return;
    if (!o.viewToken)
        throw UsageError{tr("--views needs a pattern with a view token: %V or %v").str()};
    // Each item is trimmed, so "left, right" gives left and right. An empty item is refused, and
    // so is one with a slash, which would add a folder level to the names.
    for (const std::string &item : itemsOf(v[op.views])) {
        const std::string view(trimmedText(item));
        if (view.empty() || view.find('/') != std::string::npos)
            throw UsageError{
                tr("--views: \"%1\" is not a view's name").arg(shownText(v[op.views])).str()};
        if (std::find(o.views.begin(), o.views.end(), view) == o.views.end())
            o.views.push_back(view);
    }
}

// A set of tiles: UDIM numbers and ranges, or tiles as the names write them (u1_v1).
engine::FrameSet tileSet(const std::string &list, const char *what, const engine::TileName &names)
{
    // Single tiles and ranges are gathered as plain numbers and made into one set at the end, so
    // both forms can be mixed in a list.
    std::vector<std::int32_t> tiles;
    for (const std::string &item : itemsOf(list)) {
        const std::string_view trimmed = trimmedText(item);
        // The single tile is tried first, with the pattern's own way of counting: fromZero tells
        // whether u and v start at 0 or not. What is not a tile is then tried as a range.
        if (std::optional<std::int32_t> one = engine::tileOfText(trimmed, names.fromZero())) {
            tiles.push_back(*one);
            continue;
        }
        const std::optional<engine::FrameSet> range = engine::FrameSet::parse(nameText(item));
        bool udims = range && !range->isEmpty();
        // The ends of the range are tested, not each number in between: 900-1010 fails because of
        // 900, while 1001-1010 passes.
        if (udims) {
            udims = engine::isUdim(range->first()) && engine::isUdim(range->last()) &&
                    engine::isUdim(std::min(range->first(), range->last()));
        }
        if (!udims)
            throw UsageError{tr("%1: \"%2\" is not a tile: a UDIM number from 1001, "
                                "a range of them (1001-1010), or a tile as %3")
                                 .arg(what, shownText(trimmed), names.tileText(engine::kFirstUdim))
                                 .str()};
        // A range is spelled out number by number, so 1001-1004 adds four entries. Nothing here
        // sorts them or removes repeats.
        for (engine::FrameSet::Cursor c(*range); !c.atEnd(); c.advance())
            tiles.push_back(c.number());
    }
    return engine::FrameSet::fromNumbers(std::move(tiles));
}

// A texture's pattern: its tile token, and the tiles expected.
void readTiles(const Values &v, engine::TileName &tiles, ScanRequest &o)
{
    const Options &op = v.options();
    // Wildcards are looked for in the literal parts alone, as the tokens are held as parts of
    // another kind.
    for (const engine::TileName::Part &p : tiles.parts()) {
        if (p.kind == engine::TileName::Kind::Text && p.text.find('*') != std::string::npos)
            throw UsageError{tr("--pattern: a tile's names cannot hold * or ?").str()};
        if (p.kind == engine::TileName::Kind::Text && p.text.find('?') != std::string::npos)
            throw UsageError{tr("--pattern: a tile's names cannot hold * or ?").str()};
    }
    // Turns true at the first part that is not literal text and stays so. It is updated after the
    // test in the loop, so a slash before the token is allowed, as in tex/a.<UDIM>.exr, and one
    // after it is not.
    bool token = false;
    for (const engine::TileName::Part &p : tiles.parts()) {
        if (token && p.kind == engine::TileName::Kind::Text &&
            p.text.find('/') != std::string::npos)
            throw UsageError{tr("--pattern: the tiles of one texture lie in one "
                                "folder: no \"/\" after the tile token")
                                 .str()};
        token = token || p.kind != engine::TileName::Kind::Text;
    }
    // readNames returns right after this function and never reaches readViews, so --views has to
    // be refused here.
    if (v.isSet(op.views))
        throw UsageError{tr("--views needs a pattern with a view token: %V or %v").str()};
    if (v.isSet(op.watch))
        throw UsageError{tr("--watch follows frames: it cannot wait for tiles").str()};
    // Without a frame token both options would describe the same tiles. With one, --tiles gives
    // the tiles and --frames the frames, and both may stand.
    if (v.isSet(op.tiles) && v.isSet(op.frames) && !tiles.hasFrame())
        throw UsageError{tr("--frames and --tiles cannot be given together: the "
                            "names have no frame, --frames are their tiles")
                             .str()};
    // tilesGiven records that the user named the tiles; when neither branch runs, expectedTiles
    // stays as it was and the request does not claim a list.
    if (v.isSet(op.tiles)) {
        o.expectedTiles = tileSet(v[op.tiles], "--tiles", tiles);
        o.tilesGiven = true;
    } else if (v.isSet(op.frames) && !tiles.hasFrame()) {
        o.expectedTiles = tileSet(v[op.frames], "--frames", tiles);
        o.tilesGiven = true;
    }
    // The whole pattern goes into the prefix and the suffix is emptied, so a later search of the
    // suffix for a slash finds nothing for a tile pattern.
    o.series.prefix = tiles.pattern();
    o.series.suffix.clear();
    // The move comes last because pattern() and hasFrame() are still needed above; the caller must
    // not use its tiles afterwards.
    o.tiles = std::move(tiles);
}

// FRONT, FIGURE and REAR: from --pattern, or each from its option or the settings file.
void readNames(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    std::string text, what;
    if (v.isSet(op.pattern)) {
        // The settings file is no conflict: its FRONT, FIGURE and REAR are simply not read when
        // there is a pattern.
        for (const CommandLineOption *conflict : {&op.front, &op.figure, &op.rear}) {
            if (v.isSet(*conflict))
                throw UsageError{tr("--pattern and --%1 cannot be given together")
                                     .arg(firstName(*conflict))
                                     .str()};
        }
        std::string width = v[op.hashWidth];
        std::string from = "--hash-width";
        const char *variable = std::getenv("MORVENT_HASH_WIDTH");
        // The option wins over the variable, and from follows the choice so that the message names
        // what has to be corrected.
        if (!v.isSet(op.hashWidth) && variable) {
            width = variable;
            from = "MORVENT_HASH_WIDTH";
        }
        // An empty variable counts as not set, while --hash-width= with nothing after it goes in
        // and is refused as a number.
        if (!width.empty() || v.isSet(op.hashWidth)) {
            const std::optional<int> n = intNumber(width);
            o.hashWidth = n.value_or(0);
            if (!n || (o.hashWidth != 1 && o.hashWidth != 4))
                throw UsageError{
                    tr("%1 must be 1 or 4, not \"%2\"").arg(from, shownText(width)).str()};
        }
        // Tile tokens are tried before anything else, and after the hash width is settled, since a
        // pattern such as tex.<UDIM>.####.exr needs both.
        if (std::optional<engine::TileName> tiles = tileNameOf(v[op.pattern], o.hashWidth)) {
            if (holdsViewToken(v[op.pattern]))
                throw UsageError{tr("--pattern: a view token and a tile token "
                                    "cannot stand in one pattern")
                                     .str()};
            readTiles(v, *tiles, o);
            return;
        }
        if (v.isSet(op.tiles))
            throw UsageError{tr("--tiles needs a pattern with a tile token: "
                                "<UDIM>, %(UDIM)d, $UDIM, <UVTILE>, <U> and <V>, "
                                "<u> and <v>")
                                 .str()};
        // With a width of 1, scan_####.jpg splits into scan_, 4 digits and .jpg; with a width of
        // 4, a single # already stands for 4 digits.
        const PatternParts parts = patternParts(v[op.pattern], o.hashWidth);
        readViews(v, o);
        o.loneHash = parts.loneHash;
        o.series.prefix = parts.front;
        o.series.figure = parts.figure;
        o.series.suffix = parts.rear;
        return;
    }
    // Each of the three parts is looked up by itself, so --front can be combined with FIGURE and
    // REAR from the settings file. A part found in neither place keeps the value the series began
    // with.
    if (v.value(op.front, "FRONT", text, what))
        o.series.prefix = text;
    if (v.value(op.figure, "FIGURE", text, what))
        o.series.figure = number(text, what, 1, kFigureHigh);
    if (v.value(op.rear, "REAR", text, what))
        o.series.suffix = text;
}

// The frames to test: --frames, or START to END.
void readRange(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    // readNames must have run, as it sets o.tiles. With a tile and no frame there is no range to
    // read, and the series' frames stay as they are.
    if (o.tiles && !o.tiles->hasFrame()) {
        for (const CommandLineOption *conflict : {&op.start, &op.end}) {
            if (v.isSet(*conflict))
                throw UsageError{tr("--%1: the names have no frame, only a tile: "
                                    "give the tiles with --tiles")
                                     .arg(firstName(*conflict))
                                     .str()};
        }
        return;
    }
    if (v.isSet(op.frames)) {
        for (const CommandLineOption *conflict : {&op.start, &op.end}) {
            if (v.isSet(*conflict))
                throw UsageError{tr("--frames and --%1 cannot be given together")
                                     .arg(firstName(*conflict))
                                     .str()};
        }
        // The text is kept in a variable and not passed as a temporary, because bad is a view and
        // the message still uses it after the parse.
        const std::string list = nameText(v[op.frames]);
        std::string_view bad;
        const std::optional<engine::FrameSet> set = engine::FrameSet::parse(list, &bad);
        if (!set)
            throw UsageError{tr("--frames: \"%1\" is not a frame set: \"%2\" is not a frame, "
                                "a range a-b or a range with a step a-bxN")
                                 .arg(shownText(v[op.frames]), shownText(nameBytes(bad)))
                                 .str()};
        o.series.frames = *set;
        // The list is kept as typed beside the parsed set, so the wording of the user is not lost.
        o.framesText = v[op.frames];
        return;
    }
    // text is used for both ends in turn, but each end has its own source name, as one may come
    // from an option and the other from the settings file.
    std::string text, startWhat, endWhat;
    o.startGiven = v.value(op.start, "START", text, startWhat);
    if (o.startGiven)
        o.start = number(text, startWhat, kNumberLow, kNumberHigh);
    o.endGiven = v.value(op.end, "END", text, endWhat);
    if (o.endGiven)
        o.end = number(text, endWhat, kNumberLow, kNumberHigh);
    if ((o.discover || (v.isSet(op.pattern) && !o.watch && !v.hasSettings())) &&
        o.startGiven != o.endGiven) {
        // One end given: the other is that of the series' files, found when the folder is read.
    } else if (o.start > o.end)
        throw UsageError{
            // A START equal to END is fine: 5 to 5 tests one frame.
            tr("START %1 is above END %2: there is nothing to test").arg(o.start).arg(o.end).str()};
    // When one end alone was given this range is provisional, for checkRangeGiven may then set
    // rangeFromFiles.
    o.series.frames = engine::FrameSet::range(o.start, o.end);
}

// A pattern without a range: the range is that of the files present, found when the folder is
// read. A wait for frames that are not named could end at any frame, or never.
void checkRangeGiven(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    // A settings file counts as giving the range even when it holds no START or END; the request's
    // initial numbers are then used and not those of the files.
    const bool given = v.isSet(op.frames) || o.startGiven || o.endGiven || v.hasSettings();
    if (o.watch && !given)
        throw UsageError{tr("--watch needs the frames to wait for: --start or "
                            "--end, --frames or --settings")
                             .str()};
    // One end given and the other not: the other is the first or the last file's, never 0 or
    // 9999, which would report frames the render was never to make.
    o.rangeFromFiles = v.isSet(op.pattern) && !o.watch && !v.isSet(op.frames) && !v.hasSettings() &&
                       !(o.startGiven && o.endGiven);
    // rangeFromFiles holds for a pattern with --start 5 alone, but not with --start 5 --end 9.
    // Finding an end in the files needs fixed names, so wildcards are refused just in that case.
    if (o.rangeFromFiles && o.series.hasWildcards())
        throw UsageError{tr("names with * or ? need the frames to test: --start "
                            "or --end, or --frames")
                             .str()};
    // The folder is read to find the range, and a slash in REAR would spread the frames over other
    // folders than that one.
    if (o.rangeFromFiles && o.series.suffix.find('/') != std::string::npos)
        throw UsageError{tr("names in many folders (REAR holds \"/\") need the "
                            "frames to test: --start or --end, or --frames")
                             .str()};
}

// A number of bytes, or of a ratio: what the options take as decimal text.
std::optional<double> decimalNumber(std::string_view text)
{
    const std::string t(trimmedText(text));
    // The allowed characters shut out what strtod would also take: "inf", "nan" and hexadecimal
    // such as 0x1p3. An exponent is allowed, so 25e-2 is 0.25.
    if (t.empty() || t.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return std::nullopt;
    char *end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // "1.2.3" passes the test of its characters but stops after 1.2, so it is refused here.
    // Overflow is not tested: 1e999 comes back as infinity and is left to the caller's range test.
    if (end != t.c_str() + t.size())
        return std::nullopt;
    return d;
}

// How the answer is written and the names asked.
void readOutput(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    o.fullPath = v.isSet(op.fullPath);
    o.nul = v.isSet(op.nul);
    o.outputFile = v[op.output];
    // The option's declared default is names, which suits a pattern; the test of isSet is what
    // lets discovery fall back to table while an explicit --format names is still respected.
    const std::string formatName = o.discover && !v.isSet(op.format) ? "table" : v[op.format];
    // A format added here must be added to the error message below as well. The names are compared
    // exactly, so "JSON" is unknown.
    const std::pair<const char *, Format> formats[] = {
        {"names", Format::Names}, {"ranges", Format::Ranges}, {"frames", Format::Frames},
        {"json", Format::Json},   {"count", Format::Count},   {"table", Format::Table}};
    bool known = false;
    for (const auto &[name, f] : formats) {
        if (formatName == name) {
            o.format = f;
            known = true;
        }
    }
    if (!known)
        throw UsageError{
            tr("--format must be names, ranges, frames, json, count or table, not \"%1\"")
                .arg(shownText(formatName))
                .str()};
    if (o.discover && o.format == Format::Ranges)
        throw UsageError{tr("--format ranges needs a pattern").str()};
    // o.since and o.plan were filled by readShard, so readDiscovery has to come before this. As
    // discovery defaults to table, both options need --format json spelled out.
    if ((!o.since.empty() || !o.plan.empty()) && o.format != Format::Json)
        throw UsageError{tr("--since and --plan write JSON lines: give --format json").str()};
    if (!o.discover && o.format == Format::Table)
        throw UsageError{tr("--format table lists found series: it cannot be "
                            "given with a pattern")
                             .str()};
    // The names on the command line differ from those in the engine: stat asks for each name, and
    // snapshot reads the folder once.
    const std::string strategyName = v[op.strategy];
    if (strategyName == "stat")
        o.strategy = engine::Strategy::QueryEach;
    else if (strategyName == "snapshot")
        o.strategy = engine::Strategy::ReadOnce;
    else if (strategyName == "auto")
        o.strategy = engine::Strategy::Auto;
    else
        throw UsageError{tr("--strategy must be stat, snapshot or auto, not \"%1\"")
                             .arg(shownText(strategyName))
                             .str()};
    // 0 is allowed, and no file is smaller than that. "10k" is refused because a unit is not read,
    // and -1 because a size cannot be negative.
    const std::optional<long long> minSize = wholeNumber(v[op.minSize]);
    o.series.minSize = minSize.value_or(0);
    if (!minSize || o.series.minSize < 0)
        throw UsageError{
            tr("--min-size: \"%1\" is not a number of bytes").arg(shownText(v[op.minSize])).str()};
}

// The caller passes the message for its own option, still without the text. It is copied before
// arg fills it in, since the parameter is const. The result is in milliseconds.
std::int64_t duration(const std::string &text, const engine::Text &notOne)
{
    const std::optional<std::int64_t> ms = parseDuration(text);
    if (!ms)
        throw UsageError{engine::Text(notOne).arg(shownText(text)).str()};
    return *ms;
}

// --watch and what goes with it.
void readWatch(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    // Set before any test, as checkRangeGiven reads it later to decide whether frames must be
    // named.
    o.watch = v.isSet(op.watch);
    // An option that would have no effect without --watch is refused instead of being ignored, so
    // that a forgotten --watch is noticed.
    for (const CommandLineOption *with :
         {&op.existing, &op.timeout, &op.settle, &op.interval, &op.poll}) {
        if (!o.watch && v.isSet(*with))
            throw UsageError{tr("--%1 goes with --watch").arg(firstName(*with)).str()};
    }
    if (!o.watch)
        return;
    if (o.discover)
        throw UsageError{
            tr("--watch needs a pattern: it waits for the frames of one series").str()};
    if (o.tiles)
        throw UsageError{tr("--watch follows frames: it cannot wait for tiles").str()};
    if (o.viewToken)
        throw UsageError{tr("--watch follows one series: give the pattern of one "
                            "view")
                             .str()};
    // This and the next test look at the names, so readNames must have filled the series first.
    if (o.series.hasWildcards())
        throw UsageError{tr("--watch cannot follow names with * or ?").str()};
    if (o.series.suffix.find('/') != std::string::npos)
        throw UsageError{
            tr("--watch follows the names of one folder: REAR cannot hold \"/\"").str()};
    // Without the option timeoutMs keeps its initial value; the same holds for settleMs below.
    if (v.isSet(op.timeout))
        o.timeoutMs = duration(v[op.timeout], tr("--timeout: \"%1\" is not a length "
                                                 "of time (90s, 20m, 2h)"));
    if (v.isSet(op.settle))
        o.settleMs = duration(v[op.settle], tr("--settle: \"%1\" is not a number of seconds"));
    // Parsed here and not through duration(), because 0 has to be refused too: it would leave no
    // pause between two looks at the folder.
    const std::optional<std::int64_t> every = parseDuration(v[op.interval]);
    if (!every || *every <= 0)
        throw UsageError{tr("--interval: \"%1\" is not a number of seconds above 0")
                             .arg(shownText(v[op.interval]))
                             .str()};
    o.intervalMs = *every;
    o.poll = v.isSet(op.poll);
    o.existing = v.isSet(op.existing);
}

// --check and what goes with it.
void readCheck(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    // Just the switch is set here; whether the check is full is added by parseArguments once the
    // request is complete.
    o.check.enabled = v.isSet(op.check);
    for (const CommandLineOption *with : {&op.smallRatio, &op.newerThan}) {
        if (!o.check.enabled && v.isSet(*with))
            throw UsageError{tr("--%1 goes with --check").arg(firstName(*with)).str()};
    }
    if (!o.check.enabled)
        return;
    if (o.tiles)
        throw UsageError{tr("--check judges frames: it cannot be given with a "
                            "tile token")
                             .str()};
    // o.since was set by readShard long before. This must stay an error: an unchanged folder would
    // be taken from the earlier walk although one of its frames had been rewritten.
    if (!o.since.empty())
        throw UsageError{tr("--since cannot be given with --check: a frame "
                            "written again in place leaves its folder unchanged")
                             .str()};
    if (o.series.hasWildcards())
        throw UsageError{tr("--check judges the frames of named files: the names "
                            "cannot hold * or ?")
                             .str()};
    const std::string ratio = v[op.smallRatio];
    const std::optional<double> small = decimalNumber(ratio);
    // -1 stands in for text that is no number and lies outside the range as well. Of the bounds, 0
    // is accepted and turns the rule off, while 1 is refused.
    o.check.smallRatio = small.value_or(-1.0);
    if (!small || !(o.check.smallRatio >= 0.0 && o.check.smallRatio < 1.0))
        throw UsageError{tr("--small-ratio must be 0 (no size rule) or above, and "
                            "below 1, not \"%1\"")
                             .arg(shownText(ratio))
                             .str()};
    if (v.isSet(op.newerThan)) {
        std::string why;
        // newerThanOf fills why when it can make nothing of the text, and the message passes that
        // on; an empty result is the sign of failure.
        o.check.newerThanNs = newerThanOf(v[op.newerThan], &why);
        if (!o.check.newerThanNs)
            throw UsageError{tr("--newer-than: \"%1\" is neither a time "
                                "(2026-12-20T14:00, @SECONDS) nor a file (%2)")
                                 .arg(shownText(v[op.newerThan]), why)
                                 .str()};
    }
}

// The request the parsed arguments make. Throws UsageError.
ScanRequest requestOf(const CommandLineParser &parser, const Options &op)
{
    // The readers below share v and o and depend on their order: names come before the range,
    // --watch before checkRangeGiven, and the discovery options before the output format.
    Values v(parser, op);
    ScanRequest o;
    const std::vector<std::string> positional = parser.positionalArguments();
    // --start, --end and --frames are not in this test, so giving them alone still means
    // discovery.
    o.discover = !v.isSet(op.pattern) && !v.isSet(op.front) && !v.isSet(op.rear) &&
                 !v.isSet(op.figure) && !v.isSet(op.settings);
    // This can run before the settings file is opened, since --settings itself has already turned
    // discovery off and nothing read here has a key in that file.
    readDiscovery(v, positional, o);
    // The settings file gives what the command line does not.
    if (v.isSet(op.settings))
        v.useSettings(v[op.settings]);
    readNames(v, o);
    readRange(v, o);
    o.folders = positional;
    // The folder is the first argument, else the settings file's FOLDER, else the working folder.
    // All the arguments are kept in folders for discovery, which takes several.
    if (!positional.empty())
        o.folder = positional.front();
    else if (const std::string stored = v.fromSettings("FOLDER"); !stored.empty())
        o.folder = stored;
    else
        o.folder = engine::workingFolder();
    // An empty argument, as from an unset shell variable in quotes, ends here instead of silently
    // becoming the working folder.
    if (o.folder.empty())
        throw UsageError{tr("FOLDER is empty").str()};
    readOutput(v, o);
    o.verbose = v.isSet(op.verbose);
    readWatch(v, o);
    readCheck(v, o);
    // It has to follow readWatch and readNames, because it reads o.watch, the wildcards and the
    // suffix that they settle.
    checkRangeGiven(v, o);
    fillSeries(o);
    return o;
}

// Builds the error result in one place. hint is true for mistakes in the arguments and false for a
// failure of the engine, where a pointer to the usage would not help.
ParsedArguments failed(std::string message, bool hint)
{
    ParsedArguments parsed;
    parsed.action = ParsedArguments::Action::Error;
    parsed.text = std::move(message);
    parsed.hint = hint;
    return parsed;
}

} // namespace

// A UsageError or an engine::Failure thrown while the request is made does not leave this
// function: it is turned into a result whose action is Error, so the caller looks at one value for
// help, version, error or request.
ParsedArguments parseArguments(const std::vector<std::string> &given)
{
    // It lives until the end of the function because Values refers to it while the request is
    // made.
    const Options options;
    CommandLineParser parser;
    const CommandLineOption help = parser.addHelpOption();
    const CommandLineOption version = parser.addVersionOption();
    parser.addOptions(options.listed());
    // --check=quick and --check=full are --check, of the depth they name: the parser takes an
    // option with a value or one without, not both.
    std::vector<std::string> arguments = given;
    bool full = false;
    // The loop starts at 1 to pass over the program's name and stops at "--", after which a text
    // such as --check=x is a folder's name and must stay as it is.
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string &a = arguments[i];
        // rfind with position 0 tests the start of the text alone, so it does not search the rest
        // of the argument.
        if (a.rfind("--check=", 0) != 0)
            continue;
        // 8 is the length of "--check=". The depth is a copy, which matters since a refers to the
        // very argument that is overwritten below.
        const std::string depth = a.substr(8);
        if (depth != "quick" && depth != "full")
            return failed(tr("--check is quick or full, not \"%1\"").arg(shownText(depth)), true);
        // The last depth named wins: --check=full --check=quick is quick. A plain --check after
        // --check=full leaves it full.
        full = depth == "full";
        arguments[i] = "--check";
    }
    if (!parser.parse(arguments))
        return failed(parser.errorText(), true);
    ParsedArguments parsed;
    // Help and version are answered before the request is built, so they work beside a value that
    // would be refused, such as --threads 0. An option unknown to the parser has already ended the
    // run.
    if (parser.isSet(help) || parser.isSet("help-all")) {
        parsed.action = ParsedArguments::Action::Show;
        parsed.text = helpOf(options, help, version);
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.action = ParsedArguments::Action::Show;
        parsed.text = std::string("morvent-scan ") + MORVENT_VERSION_STRING + '\n';
        return parsed;
    }
    try {
        parsed.request = requestOf(parser, options);
        // Set after requestOf, whose result replaces the whole request and would wipe out a depth
        // stored earlier.
        parsed.request.check.full = full;
    } catch (const UsageError &e) {
        return failed(e.message, true);
    } catch (const engine::Failure &f) {
        // A settings file the code page cannot read, and the like.
        return failed(f.description(), false);
    }
    return parsed;
}

// Just the prefix and the suffix are set here; the other fields keep the values that
// engine::Series starts with.
engine::Series ScanRequest::defaultSeries()
{
    engine::Series s;
    s.prefix = "Test_";
    s.suffix = ".txt";
    return s;
}

} // namespace cli
