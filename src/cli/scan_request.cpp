// SPDX-License-Identifier: MIT
#include "cli/scan_request.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/scan_options.h"
#include "cli/texts.h"
#include "cli/watch.h"

#include "core/code_page.h"
#include "core/conversions.h"
#include "core/frame_set.h"
#include "core/paths.h"
#include "core/qt_bytes.h"
#include "core/scan_texts.h"
#include "core/settings_file.h"
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/folder.h"

#include "morvent_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr std::int32_t kNumberLow = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kNumberHigh = std::numeric_limits<std::int32_t>::max();
constexpr int kFigureHigh = 10; // the widest 32-bit number

std::int32_t number(const QString &text, const QString &what, std::int32_t low, std::int32_t high)
{
    std::int64_t value = 0;
    try {
        value = core::toInt32(text);
    } catch (const engine::Failure &f) {
        if (f.number() != engine::Overflow)
            throw UsageError{
                messageOf(MorventScan::tr("%1: \"%2\" is not a whole number").arg(what, text))};
        // Beyond 32 bits: out of range either way.
        value = text.trimmed().startsWith(u'-') ? std::int64_t(low) - 1 : std::int64_t(high) + 1;
    }
    if (value < low || value > high)
        throw UsageError{messageOf(MorventScan::tr("%1 must be from %2 to %3, not %4")
                                       .arg(what)
                                       .arg(low)
                                       .arg(high)
                                       .arg(text.trimmed()))};
    return std::int32_t(value);
}

QByteArray encoded(const QString &text, const char *what)
{
    try {
        return argumentBytes(text);
    } catch (const engine::Failure &) {
        throw UsageError{
            messageOf(MorventScan::tr("%1: the system's character set cannot hold \"%2\"")
                          .arg(QLatin1String(what), text))};
    }
}

// The bytes the file system is asked with.
void fillSeries(ScanRequest &o)
{
    o.series.folder = o.folder;
    if (engine::separatorAfter(o.folder))
        o.series.folder += '/';
}

using scan_options::Options;

// The paragraphs of the help above the options.
std::string descriptionText()
{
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
    const CommandLineOption helpAll("help-all", tr("Displays help including Qt specific options."));
    std::vector<CommandLineOption> listed{help, helpAll, version};
    for (const CommandLineOption &o : options.listed())
        listed.push_back(o);
    return helpText("morvent-scan", descriptionText(), listed, options.argument,
                    options.argumentHelp, options.argumentSyntax);
}

// The names of options in messages, as Qt texts.
QString firstName(const CommandLineOption &option)
{
    return QString::fromStdString(option.names().front());
}

QString lastName(const CommandLineOption &option)
{
    return QString::fromStdString(option.names().back());
}

// The values of the command line, and of the settings file for what it does not give.
class Values
{
  public:
    Values(const CommandLineParser &parser, const Options &options)
        : m_parser(parser), m_options(options)
    {}
    bool isSet(const CommandLineOption &option) const { return m_parser.isSet(option); }
    QString operator[](const CommandLineOption &option) const
    {
        return argumentText(m_parser.value(option));
    }
    // The value's bytes, as given.
    std::string bytes(const CommandLineOption &option) const { return m_parser.value(option); }
    const Options &options() const { return m_options; }

    // A file named on the command line is read whoever owns it; one that cannot be used is an
    // error that says why, never the defaults.
    void useSettings(const QString &file)
    {
        const QByteArray bytes = encoded(file, "--settings");
        const engine::UniqueFd fd(
            ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        QString reason;
        struct stat st;
        if (!fd.isValid())
            reason = QString::fromLocal8Bit(std::strerror(errno));
        else if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            reason = MorventScan::tr("not a regular file");
        if (!reason.isEmpty())
            throw UsageError{
                messageOf(MorventScan::tr("--settings: cannot read \"%1\": %2").arg(file, reason))};
        m_settingsFile = file;
    }
    bool hasSettings() const { return !m_settingsFile.isEmpty(); }

    QString fromSettings(const char16_t *key) const
    {
        if (m_settingsFile.isEmpty())
            return QString();
        try {
            return core::readSettingValue(m_settingsFile, QStringLiteral("INPUT"),
                                          QString::fromUtf16(key), core::ProfileOwner::Any);
        } catch (const core::SettingFailure &f) {
            throw UsageError{
                messageOf(MorventScan::tr("%1 in %2: the value is not valid in the system's "
                                          "character set")
                              .arg(f.key(), f.file()))};
        }
    }

    // The value of the option, else of the settings file's key; what names where it came from.
    bool value(const CommandLineOption &option, const char16_t *key, QString &out,
               QString &what) const
    {
        what = QStringLiteral("--") + firstName(option);
        if (m_parser.isSet(option)) {
            out = (*this)[option];
            return true;
        }
        const QString stored = fromSettings(key);
        if (stored.isEmpty())
            return false;
        what = MorventScan::tr("%1 in %2").arg(QString::fromUtf16(key), m_settingsFile);
        out = stored;
        return true;
    }

  private:
    const CommandLineParser &m_parser;
    const Options &m_options;
    QString m_settingsFile;
};

// A tree walked from an earlier walk, or one shard of a plan: what only -r takes.
void readShard(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    for (const CommandLineOption *tree : {&op.since, &op.plan, &op.shard, &op.shardFrom}) {
        if (v.isSet(*tree) && !(o.discover && v.isSet(op.recursive)))
            throw UsageError{
                messageOf(MorventScan::tr("--%1 walks a tree: it needs -r and no pattern")
                              .arg(lastName(*tree)))};
    }
    o.since = v.bytes(op.since);
    o.plan = v.bytes(op.plan);
    if ((v.isSet(op.shard) || v.isSet(op.shardFrom)) && o.plan.empty())
        throw UsageError{messageOf(MorventScan::tr("--shard needs --plan"))};
    if (o.plan.empty())
        return;
    QString text = v[op.shard];
    QString from = QStringLiteral("--shard");
    if (!v.isSet(op.shard)) {
        const QStringList names = v.isSet(op.shardFrom)
                                      ? QStringList{v[op.shardFrom]}
                                      : QStringList{QStringLiteral("SLURM_ARRAY_TASK_ID"),
                                                    QStringLiteral("JOB_COMPLETION_INDEX")};
        for (const QString &name : names) {
            if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
                text = qEnvironmentVariable(name.toLocal8Bit().constData());
                from = name;
                break;
            }
        }
        if (text.isEmpty())
            throw UsageError{
                messageOf(MorventScan::tr("--plan needs the shard: give --shard, or run as "
                                          "a task of a job array (%1)")
                              .arg(names.join(QStringLiteral(", "))))};
    }
    bool ok = false;
    o.shard = text.toInt(&ok);
    if (!ok || o.shard < 0)
        throw UsageError{
            messageOf(MorventScan::tr("%1: \"%2\" is not the number of a shard").arg(from, text))};
}

// Without a pattern the series are found: what only that mode takes.
void readDiscovery(const Values &v, const QStringList &positional, ScanRequest &o)
{
    const Options &op = v.options();
    if (!o.discover && positional.size() > 1)
        throw UsageError{
            messageOf(MorventScan::tr("one FOLDER only, not %1").arg(positional.size()))};
    if (!o.discover) {
        for (const CommandLineOption *only : {&op.recursive, &op.singles, &op.fromList}) {
            if (v.isSet(*only))
                throw UsageError{messageOf(
                    MorventScan::tr("--%1 finds series: it cannot be given with a pattern")
                        .arg(lastName(*only)))};
        }
    }
    o.recursive = v.isSet(op.recursive);
    o.singles = v.isSet(op.singles);
    o.fromList = v.bytes(op.fromList);
    if (v.isSet(op.fromList) && (o.recursive || !positional.isEmpty()))
        throw UsageError{
            messageOf(MorventScan::tr("--from-list groups the names of a list: it takes no "
                                      "FOLDER and no -r"))};
    readShard(v, o);
    bool ok = false;
    o.threads = v[op.threads].toInt(&ok);
    if (!ok || o.threads < 1 || o.threads > 64)
        throw UsageError{messageOf(
            MorventScan::tr("--threads must be from 1 to 64, not \"%1\"").arg(v[op.threads]))};
}

// The views of a pattern with %V or %v.
void readViews(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    const QString pattern = v[op.pattern];
    o.viewToken = pattern.contains(QStringLiteral("%V")) || pattern.contains(QStringLiteral("%v"));
    if (!v.isSet(op.views))
        return;
    if (!o.viewToken)
        throw UsageError{
            messageOf(MorventScan::tr("--views needs a pattern with a view token: %V or %v"))};
    for (const QString &item : v[op.views].split(u',')) {
        const QString view = item.trimmed();
        if (view.isEmpty() || view.contains(u'/'))
            throw UsageError{messageOf(
                MorventScan::tr("--views: \"%1\" is not a view's name").arg(v[op.views]))};
        const std::string bytes = argumentBytes(view).toStdString();
        if (std::find(o.views.begin(), o.views.end(), bytes) == o.views.end())
            o.views.push_back(bytes);
    }
}

// A set of tiles: UDIM numbers and ranges, or tiles as the names write them (u1_v1).
core::FrameSet tileSet(const QString &list, const QString &what, const engine::TileName &names)
{
    std::vector<std::int32_t> tiles;
    const QStringList items = list.split(u',');
    for (const QString &item : items) {
        const QByteArray bytes = item.trimmed().toLatin1();
        if (std::optional<std::int32_t> one =
                engine::tileOfText(bytes.toStdString(), names.fromZero())) {
            tiles.push_back(*one);
            continue;
        }
        const std::optional<core::FrameSet> range = core::parseFrameSet(item);
        bool udims = range && !range->isEmpty();
        if (udims) {
            udims = engine::isUdim(range->first()) && engine::isUdim(range->last()) &&
                    engine::isUdim(qMin(range->first(), range->last()));
        }
        if (!udims)
            throw UsageError{
                messageOf(MorventScan::tr("%1: \"%2\" is not a tile: a UDIM number from 1001, "
                                          "a range of them (1001-1010), or a tile as %3")
                              .arg(what, item.trimmed(),
                                   QString::fromStdString(names.tileText(engine::kFirstUdim))))};
        for (core::FrameSet::Cursor c(*range); !c.atEnd(); c.advance())
            tiles.push_back(c.number());
    }
    return core::FrameSet::fromNumbers(std::move(tiles));
}

// A texture's pattern: its tile token, and the tiles expected.
void readTiles(const Values &v, engine::TileName &tiles, ScanRequest &o)
{
    const Options &op = v.options();
    for (const engine::TileName::Part &p : tiles.parts()) {
        if (p.kind == engine::TileName::Kind::Text && p.text.find('*') != std::string::npos)
            throw UsageError{
                messageOf(MorventScan::tr("--pattern: a tile's names cannot hold * or ?"))};
        if (p.kind == engine::TileName::Kind::Text && p.text.find('?') != std::string::npos)
            throw UsageError{
                messageOf(MorventScan::tr("--pattern: a tile's names cannot hold * or ?"))};
    }
    bool token = false;
    for (const engine::TileName::Part &p : tiles.parts()) {
        if (token && p.kind == engine::TileName::Kind::Text &&
            p.text.find('/') != std::string::npos)
            throw UsageError{
                messageOf(MorventScan::tr("--pattern: the tiles of one texture lie in one "
                                          "folder: no \"/\" after the tile token"))};
        token = token || p.kind != engine::TileName::Kind::Text;
    }
    if (v.isSet(op.views))
        throw UsageError{
            messageOf(MorventScan::tr("--views needs a pattern with a view token: %V or %v"))};
    if (v.isSet(op.watch))
        throw UsageError{
            messageOf(MorventScan::tr("--watch follows frames: it cannot wait for tiles"))};
    if (v.isSet(op.tiles) && v.isSet(op.frames) && !tiles.hasFrame())
        throw UsageError{
            messageOf(MorventScan::tr("--frames and --tiles cannot be given together: the "
                                      "names have no frame, --frames are their tiles"))};
    if (v.isSet(op.tiles)) {
        o.expectedTiles = tileSet(v[op.tiles], QStringLiteral("--tiles"), tiles);
        o.tilesGiven = true;
    } else if (v.isSet(op.frames) && !tiles.hasFrame()) {
        o.expectedTiles = tileSet(v[op.frames], QStringLiteral("--frames"), tiles);
        o.tilesGiven = true;
    }
    o.series.prefix = QByteArray::fromStdString(tiles.pattern());
    o.series.suffix.clear();
    o.tiles = std::move(tiles);
}

// FRONT, FIGURE and REAR: from --pattern, or each from its option or the settings file.
void readNames(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    QString text, what;
    if (v.isSet(op.pattern)) {
        for (const CommandLineOption *conflict : {&op.front, &op.figure, &op.rear}) {
            if (v.isSet(*conflict))
                throw UsageError{
                    messageOf(MorventScan::tr("--pattern and --%1 cannot be given together")
                                  .arg(firstName(*conflict)))};
        }
        QString width = v[op.hashWidth];
        QString from = QStringLiteral("--hash-width");
        if (!v.isSet(op.hashWidth) && qEnvironmentVariableIsSet("MORVENT_HASH_WIDTH")) {
            width = qEnvironmentVariable("MORVENT_HASH_WIDTH");
            from = QStringLiteral("MORVENT_HASH_WIDTH");
        }
        if (!width.isEmpty() || v.isSet(op.hashWidth)) {
            bool ok = false;
            o.hashWidth = width.toInt(&ok);
            if (!ok || (o.hashWidth != 1 && o.hashWidth != 4))
                throw UsageError{
                    messageOf(MorventScan::tr("%1 must be 1 or 4, not \"%2\"").arg(from, width))};
        }
        if (std::optional<engine::TileName> tiles = tileNameOf(v[op.pattern], o.hashWidth)) {
            if (v[op.pattern].contains(QStringLiteral("%V")) ||
                v[op.pattern].contains(QStringLiteral("%v")))
                throw UsageError{
                    messageOf(MorventScan::tr("--pattern: a view token and a tile token "
                                              "cannot stand in one pattern"))};
            readTiles(v, *tiles, o);
            return;
        }
        if (v.isSet(op.tiles))
            throw UsageError{
                messageOf(MorventScan::tr("--tiles needs a pattern with a tile token: "
                                          "<UDIM>, %(UDIM)d, $UDIM, <UVTILE>, <U> and <V>, "
                                          "<u> and <v>"))};
        const PatternParts parts = patternParts(v[op.pattern], o.hashWidth);
        readViews(v, o);
        o.loneHash = parts.loneHash;
        o.series.prefix = encoded(parts.front, "--front");
        o.series.figure = parts.figure;
        o.series.suffix = encoded(parts.rear, "--rear");
        return;
    }
    if (v.value(op.front, u"FRONT", text, what))
        o.series.prefix = encoded(text, "--front");
    if (v.value(op.figure, u"FIGURE", text, what))
        o.series.figure = number(text, what, 1, kFigureHigh);
    if (v.value(op.rear, u"REAR", text, what))
        o.series.suffix = encoded(text, "--rear");
}

// The frames to test: --frames, or START to END.
void readRange(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    if (o.tiles && !o.tiles->hasFrame()) {
        for (const CommandLineOption *conflict : {&op.start, &op.end}) {
            if (v.isSet(*conflict))
                throw UsageError{
                    messageOf(MorventScan::tr("--%1: the names have no frame, only a tile: "
                                              "give the tiles with --tiles")
                                  .arg(firstName(*conflict)))};
        }
        return;
    }
    if (v.isSet(op.frames)) {
        for (const CommandLineOption *conflict : {&op.start, &op.end}) {
            if (v.isSet(*conflict))
                throw UsageError{
                    messageOf(MorventScan::tr("--frames and --%1 cannot be given together")
                                  .arg(firstName(*conflict)))};
        }
        const QString list = v[op.frames];
        QString bad;
        const std::optional<core::FrameSet> set = core::parseFrameSet(list, &bad);
        if (!set)
            throw UsageError{messageOf(
                MorventScan::tr("--frames: \"%1\" is not a frame set: \"%2\" is not a frame, "
                                "a range a-b or a range with a step a-bxN")
                    .arg(list, bad))};
        o.series.frames = *set;
        o.framesText = v.bytes(op.frames);
        return;
    }
    QString text, startWhat, endWhat;
    o.startGiven = v.value(op.start, u"START", text, startWhat);
    if (o.startGiven)
        o.start = number(text, startWhat, kNumberLow, kNumberHigh);
    o.endGiven = v.value(op.end, u"END", text, endWhat);
    if (o.endGiven)
        o.end = number(text, endWhat, kNumberLow, kNumberHigh);
    if ((o.discover || (v.isSet(op.pattern) && !o.watch && !v.hasSettings())) &&
        o.startGiven != o.endGiven) {
        // One end given: the other is that of the series' files, found when the folder is read.
    } else if (o.start > o.end)
        throw UsageError{
            messageOf(MorventScan::tr("START %1 is above END %2: there is nothing to test")
                          .arg(o.start)
                          .arg(o.end))};
    o.series.frames = core::FrameSet::range(o.start, o.end);
}

// A pattern without a range: the range is that of the files present, found when the folder is
// read. A wait for frames that are not named could end at any frame, or never.
void checkRangeGiven(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    const bool given = v.isSet(op.frames) || o.startGiven || o.endGiven || v.hasSettings();
    if (o.watch && !given)
        throw UsageError{
            messageOf(MorventScan::tr("--watch needs the frames to wait for: --start or "
                                      "--end, --frames or --settings"))};
    // One end given and the other not: the other is the first or the last file's, never 0 or
    // 9999, which would report frames the render was never to make.
    o.rangeFromFiles = v.isSet(op.pattern) && !o.watch && !v.isSet(op.frames) && !v.hasSettings() &&
                       !(o.startGiven && o.endGiven);
    if (o.rangeFromFiles && o.series.hasWildcards())
        throw UsageError{
            messageOf(MorventScan::tr("names with * or ? need the frames to test: --start "
                                      "or --end, or --frames"))};
    if (o.rangeFromFiles && o.series.suffix.find('/') != std::string::npos)
        throw UsageError{
            messageOf(MorventScan::tr("names in many folders (REAR holds \"/\") need the "
                                      "frames to test: --start or --end, or --frames"))};
}

// How the answer is written and the names asked.
void readOutput(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    o.fullPath = v.isSet(op.fullPath);
    o.nul = v.isSet(op.nul);
    o.outputFile = v.bytes(op.output);
    const QString formatName =
        o.discover && !v.isSet(op.format) ? QStringLiteral("table") : v[op.format];
    const std::pair<const char *, Format> formats[] = {
        {"names", Format::Names}, {"ranges", Format::Ranges}, {"frames", Format::Frames},
        {"json", Format::Json},   {"count", Format::Count},   {"table", Format::Table}};
    bool known = false;
    for (const auto &[name, f] : formats) {
        if (formatName == QLatin1String(name)) {
            o.format = f;
            known = true;
        }
    }
    if (!known)
        throw UsageError{messageOf(
            MorventScan::tr(
                "--format must be names, ranges, frames, json, count or table, not \"%1\"")
                .arg(formatName))};
    if (o.discover && o.format == Format::Ranges)
        throw UsageError{messageOf(MorventScan::tr("--format ranges needs a pattern"))};
    if ((!o.since.empty() || !o.plan.empty()) && o.format != Format::Json)
        throw UsageError{
            messageOf(MorventScan::tr("--since and --plan write JSON lines: give --format json"))};
    if (!o.discover && o.format == Format::Table)
        throw UsageError{
            messageOf(MorventScan::tr("--format table lists found series: it cannot be "
                                      "given with a pattern"))};
    const QString strategyName = v[op.strategy];
    if (strategyName == u"stat")
        o.strategy = engine::Strategy::QueryEach;
    else if (strategyName == u"snapshot")
        o.strategy = engine::Strategy::ReadOnce;
    else if (strategyName == u"auto")
        o.strategy = engine::Strategy::Auto;
    else
        throw UsageError{
            messageOf(MorventScan::tr("--strategy must be stat, snapshot or auto, not \"%1\"")
                          .arg(strategyName))};
    bool ok = false;
    o.series.minSize = v[op.minSize].toLongLong(&ok);
    if (!ok || o.series.minSize < 0)
        throw UsageError{messageOf(
            MorventScan::tr("--min-size: \"%1\" is not a number of bytes").arg(v[op.minSize]))};
}

std::int64_t duration(const QString &text, const QString &notOne)
{
    const std::optional<std::int64_t> ms = parseDuration(text.toStdString());
    if (!ms)
        throw UsageError{messageOf(notOne.arg(text))};
    return *ms;
}

// --watch and what goes with it.
void readWatch(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    o.watch = v.isSet(op.watch);
    for (const CommandLineOption *with :
         {&op.existing, &op.timeout, &op.settle, &op.interval, &op.poll}) {
        if (!o.watch && v.isSet(*with))
            throw UsageError{
                messageOf(MorventScan::tr("--%1 goes with --watch").arg(firstName(*with)))};
    }
    if (!o.watch)
        return;
    if (o.discover)
        throw UsageError{messageOf(
            MorventScan::tr("--watch needs a pattern: it waits for the frames of one series"))};
    if (o.tiles)
        throw UsageError{
            messageOf(MorventScan::tr("--watch follows frames: it cannot wait for tiles"))};
    if (o.viewToken)
        throw UsageError{
            messageOf(MorventScan::tr("--watch follows one series: give the pattern of one "
                                      "view"))};
    if (o.series.hasWildcards())
        throw UsageError{messageOf(MorventScan::tr("--watch cannot follow names with * or ?"))};
    if (o.series.suffix.find('/') != std::string::npos)
        throw UsageError{messageOf(
            MorventScan::tr("--watch follows the names of one folder: REAR cannot hold \"/\""))};
    if (v.isSet(op.timeout))
        o.timeoutMs = duration(v[op.timeout], MorventScan::tr("--timeout: \"%1\" is not a length "
                                                              "of time (90s, 20m, 2h)"));
    if (v.isSet(op.settle))
        o.settleMs =
            duration(v[op.settle], MorventScan::tr("--settle: \"%1\" is not a number of seconds"));
    const std::optional<std::int64_t> every = parseDuration(v[op.interval].toStdString());
    if (!every || *every <= 0)
        throw UsageError{
            messageOf(MorventScan::tr("--interval: \"%1\" is not a number of seconds above 0")
                          .arg(v[op.interval]))};
    o.intervalMs = *every;
    o.poll = v.isSet(op.poll);
    o.existing = v.isSet(op.existing);
}

// --check and what goes with it.
void readCheck(const Values &v, ScanRequest &o)
{
    const Options &op = v.options();
    o.check.enabled = v.isSet(op.check);
    for (const CommandLineOption *with : {&op.smallRatio, &op.newerThan}) {
        if (!o.check.enabled && v.isSet(*with))
            throw UsageError{
                messageOf(MorventScan::tr("--%1 goes with --check").arg(firstName(*with)))};
    }
    if (!o.check.enabled)
        return;
    if (o.tiles)
        throw UsageError{
            messageOf(MorventScan::tr("--check judges frames: it cannot be given with a "
                                      "tile token"))};
    if (!o.since.empty())
        throw UsageError{
            messageOf(MorventScan::tr("--since cannot be given with --check: a frame "
                                      "written again in place leaves its folder unchanged"))};
    if (o.series.hasWildcards())
        throw UsageError{
            messageOf(MorventScan::tr("--check judges the frames of named files: the names "
                                      "cannot hold * or ?"))};
    bool ok = false;
    const QString ratio = v[op.smallRatio];
    o.check.smallRatio = ratio.trimmed().toDouble(&ok);
    if (!ok || !(o.check.smallRatio >= 0.0 && o.check.smallRatio < 1.0))
        throw UsageError{
            messageOf(MorventScan::tr("--small-ratio must be 0 (no size rule) or above, and "
                                      "below 1, not \"%1\"")
                          .arg(ratio))};
    if (v.isSet(op.newerThan)) {
        std::string why;
        QByteArray value;
        try {
            value = argumentBytes(v[op.newerThan]);
        } catch (const engine::Failure &) {
            // No file has that name.
        }
        o.check.newerThanNs = newerThanOf(core::stdView(value), &why);
        if (!o.check.newerThanNs)
            throw UsageError{
                messageOf(MorventScan::tr("--newer-than: \"%1\" is neither a time "
                                          "(2026-12-20T14:00, @SECONDS) nor a file (%2)")
                              .arg(v[op.newerThan], QString::fromStdString(why)))};
    }
}

// The request the parsed arguments make. Throws UsageError.
ScanRequest requestOf(const CommandLineParser &parser, const Options &op)
{
    Values v(parser, op);
    ScanRequest o;
    QStringList positional;
    for (const std::string &a : parser.positionalArguments())
        positional << argumentText(a);
    o.discover = !v.isSet(op.pattern) && !v.isSet(op.front) && !v.isSet(op.rear) &&
                 !v.isSet(op.figure) && !v.isSet(op.settings);
    readDiscovery(v, positional, o);
    // The settings file gives what the command line does not.
    if (v.isSet(op.settings))
        v.useSettings(v[op.settings]);
    readNames(v, o);
    readRange(v, o);
    o.folders = parser.positionalArguments();
    QString storedFolder;
    if (!o.folders.empty())
        o.folder = o.folders.front();
    else if (storedFolder = v.fromSettings(u"FOLDER"); storedFolder.isEmpty())
        o.folder = engine::workingFolder();
    if (o.folder.empty() && storedFolder.isEmpty())
        throw UsageError{messageOf(MorventScan::tr("FOLDER is empty"))};
    readOutput(v, o);
    o.verbose = v.isSet(op.verbose);
    readWatch(v, o);
    readCheck(v, o);
    checkRangeGiven(v, o);
    if (!storedFolder.isEmpty())
        o.folder = encoded(storedFolder, "FOLDER").toStdString();
    fillSeries(o);
    return o;
}

ParsedArguments failed(std::string message, bool hint)
{
    ParsedArguments parsed;
    parsed.action = ParsedArguments::Action::Error;
    parsed.text = std::move(message);
    parsed.hint = hint;
    return parsed;
}

} // namespace

ParsedArguments parseArguments(const std::vector<std::string> &given)
{
    const Options options;
    CommandLineParser parser;
    const CommandLineOption help = parser.addHelpOption();
    const CommandLineOption version = parser.addVersionOption();
    parser.addOptions(options.listed());
    // --check=quick and --check=full are --check, of the depth they name: the parser takes an
    // option with a value or one without, not both.
    std::vector<std::string> arguments = given;
    bool full = false;
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string &a = arguments[i];
        if (a.rfind("--check=", 0) != 0)
            continue;
        const std::string depth = a.substr(8);
        if (depth != "quick" && depth != "full")
            return failed(tr("--check is quick or full, not \"%1\"").arg(shownText(depth)), true);
        full = depth == "full";
        arguments[i] = "--check";
    }
    if (!parser.parse(arguments))
        return failed(parser.errorText(), true);
    ParsedArguments parsed;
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
        parsed.request.check.full = full;
    } catch (const UsageError &e) {
        return failed(e.message, true);
    } catch (const engine::Failure &f) {
        // A settings file the code page cannot read, and the like.
        return failed(messageOf(core::descriptionOf(f)), false);
    }
    return parsed;
}

QString MorventScan::tr(const char *source, const char *disambiguation, int n)
{
    return QString::fromStdString(cli::tr(source, disambiguation, n).str());
}

engine::Series ScanRequest::defaultSeries()
{
    engine::Series s;
    s.prefix = QByteArrayLiteral("Test_");
    s.suffix = QByteArrayLiteral(".txt");
    return s;
}

} // namespace cli
