// SPDX-License-Identifier: MIT
#include "cli/discovery.h"

#include "cli/frame_judge.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/json.h"
#include "cli/list_groups.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/tree_records.h"
#include "cli/tree_walk.h"
#include "cli/writers.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/frame_list.h"
#include "core/paths.h"
#include "core/series_finder.h"
#include "core/tile_name.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

// The walk's bytes, and its records', as this file's Qt strings and back.
QByteArray qtBytes(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

std::string stdBytes(const QByteArray &bytes)
{
    return std::string(bytes.data(), size_t(bytes.size()));
}

// The numbers a series is checked over: its own first to last, or what the command line fixes.
core::FrameSet rangeOf(const core::FoundSeries &s, const ScanRequest &request)
{
    // A texture's tiles are sparse: those there are the set.
    if (s.tiles != core::FoundSeries::Tiles::None)
        return s.frames();
    if (!request.framesText.isEmpty())
        return request.series.frames;
    const std::int32_t first = request.startGiven ? request.start : s.first();
    const std::int32_t last = request.endGiven ? request.end : s.last();
    return core::FrameSet::range(first, last);
}

// A frame list cut at a comma to fit a terminal's line, with how many frames it leaves out.
QByteArray shortened(const core::FrameSet &missing, qsizetype width)
{
    QByteArray shown;
    qint64 left = missing.size();
    core::FrameList list(shown);
    // Run by run, and a stepped run number by number, until the line is full.
    for (const core::FrameSet::Run &r : missing.runs()) {
        const qint64 count = (qint64(r.last) - r.first) / r.step + 1;
        if (r.step == 1) {
            const QByteArray before = shown;
            list.addRun(r.first, r.last);
            list.finish();
            if (shown.size() > width) {
                shown = before;
                break;
            }
            left -= count;
            continue;
        }
        bool full = false;
        for (std::int64_t n = r.first; n <= r.last && !full; n += r.step) {
            const QByteArray before = shown;
            list.add(std::int32_t(n));
            list.finish();
            full = shown.size() > width;
            if (full)
                shown = before;
            else
                --left;
        }
        if (full)
            break;
    }
    if (left == 0)
        return shown;
    return (shown.isEmpty() ? QByteArray() : shown + ",") + "… (+" +
           core::groupedNumber(left).toUtf8() + ")";
}

// A name as a shell would take it back, as ls writes it on a terminal: unchanged unless it
// holds a control character (a newline, a tab), which would break the line of its record;
// then $'…' with the character escaped.
QByteArray quotedName(const QByteArray &name)
{
    const bool plain = std::none_of(name.begin(), name.end(),
                                    [](char c) { return (uchar(c) < 0x20) || uchar(c) == 0x7f; });
    if (plain)
        return name;
    QByteArray out = "$'";
    for (char c : name) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (uchar(c) < 0x20 || uchar(c) == 0x7f) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", unsigned(uchar(c)));
                out += octal;
            } else {
                out += c;
            }
        }
    }
    return out + '\'';
}

// The folder's path and the name, as a user would type them: what lies below the current
// folder without "./".
QByteArray joined(const QByteArray &folder, const QByteArray &name, bool withFolder)
{
    if (!withFolder || folder == ".")
        return name;
    const QByteArray path = core::joinPath(folder, name);
    return path.startsWith("./") ? path.mid(2) : path;
}

// The columns a text takes on a terminal, for bytes that may be no text.
int columnsOf(const QByteArray &bytes)
{
    return displayWidth(argumentText(bytes).toStdString());
}

// The text followed by blanks up to width columns.
QByteArray padded(const QByteArray &text, int width)
{
    const int used = columnsOf(text);
    return used >= width ? text : text + QByteArray(width - used, ' ');
}

// One series of a folder as discovery reports it.
struct Row
{
    QByteArray pattern;   // with the folder, as printed
    core::FrameSet range; // tested
    core::FrameSet missing;
    const core::FoundSeries *series;
    // With --check: the bad frames among those present, and the frames to render again.
    std::vector<BadFrame> bad;
    core::FrameSet again;
};

// With --check: the present frames of a series of the folder, of those checked over (a range
// or a --frames list may leave some out), to be judged.
SeriesToJudge framesOf(const QByteArray &folder, const core::FoundSeries &s,
                       const core::FrameSet &range)
{
    core::NameBuilder names;
    names.setParts({}, s.prefix, s.suffix, s.figure);
    SeriesToJudge job{folder, {}};
    job.frames.reserve(s.numbers.size());
    for (const std::int32_t n : s.numbers) {
        if (!range.contains(n))
            continue;
        if (s.tiles != core::FoundSeries::Tiles::None) {
            job.frames.push_back({n, s.name(n), 0});
            continue;
        }
        names.build(n);
        job.frames.push_back({n, names.name().toByteArray(), 0});
    }
    return job;
}

// Of a texture's tiles: its name with the map's word left out (tex__u of tex_diffuse_u), when
// a word of the texture's own stands before the map's, and the map's is no version (v2, 12).
std::optional<QByteArray> withoutTheMap(const core::FoundSeries &s)
{
    if (s.tiles == core::FoundSeries::Tiles::None)
        return std::nullopt;
    const auto word = [](char c) { return std::isalnum(uchar(c)) != 0; };
    const QByteArray &p = s.prefix;
    qsizetype end = p.size();
    while (end > 0 && !word(p[end - 1]))
        --end;
    qsizetype begin = end;
    while (begin > 0 && word(p[begin - 1]))
        --begin;
    const QByteArray map = p.mid(begin, end - begin);
    bool version = !map.isEmpty();
    for (qsizetype i = map.startsWith('v') || map.startsWith('V') ? 1 : 0; i < map.size(); ++i)
        version = version && std::isdigit(uchar(map[i]));
    if (map.isEmpty() || version || std::none_of(p.begin(), p.begin() + begin, word))
        return std::nullopt;
    return p.left(begin) + '\0' + p.mid(end) + '\0' + s.suffix + '\0' + char(int(s.tiles) + '0');
}

} // namespace

std::vector<core::FrameSet> tilesOfTheMaps(const std::vector<core::FoundSeries> &series)
{
    std::vector<core::FrameSet> expected(series.size());
    std::vector<std::optional<QByteArray>> keys;
    keys.reserve(series.size());
    for (const core::FoundSeries &s : series)
        keys.push_back(withoutTheMap(s));
    for (size_t i = 0; i < series.size(); ++i) {
        if (!keys[i])
            continue;
        core::FrameSet all = series[i].frames();
        bool others = false;
        for (size_t j = 0; j < series.size(); ++j) {
            if (j != i && keys[j] == keys[i]) {
                all = all.unite(series[j].frames());
                others = true;
            }
        }
        if (others)
            expected[i] = all;
    }
    return expected;
}

namespace {

// A texture's tiles, each with its u and v: 1001 (0,0), 1002 (1,0), cut to width.
QByteArray tilesText(const core::FoundSeries &s, qsizetype width)
{
    QByteArray shown;
    qint64 left = s.present();
    for (const std::int32_t t : s.numbers) {
        const QByteArray one = QByteArray::number(t) + " (" + QByteArray::number(core::udimU(t)) +
                               ',' + QByteArray::number(core::udimV(t)) + ')';
        if (!shown.isEmpty() && shown.size() + 2 + one.size() > width)
            break;
        shown += (shown.isEmpty() ? "" : ", ") + one;
        --left;
    }
    return left == 0 ? shown : shown + ", … (+" + core::groupedNumber(left).toUtf8() + ")";
}

QByteArray spanOf(const core::FrameSet &range)
{
    if (range.isEmpty())
        return "-";
    return QByteArray::number(range.first()) + '-' + QByteArray::number(range.last());
}

} // namespace

namespace {

// The folders to walk: those given (each with its sub-folders under -r), or a plan's shard.
std::vector<WalkRoot> rootsOf(const ScanRequest &request, PlanShard *shard)
{
    std::vector<WalkRoot> roots;
    if (!request.plan.isEmpty()) {
        if (!request.folders.isEmpty())
            throw UsageError{
                messageOf(MorventScan::tr("--plan names the folders: give no FOLDER"))};
        *shard = readPlanShard(stdBytes(argumentBytes(request.plan)), request.shard);
        for (const std::string &root : shard->roots)
            roots.push_back(WalkRoot{root, true});
        for (const std::string &folder : shard->folders)
            roots.push_back(WalkRoot{folder, false});
        return roots;
    }
    const QStringList folders =
        request.folders.isEmpty() ? QStringList{QStringLiteral(".")} : request.folders;
    for (const QString &f : folders) {
        try {
            roots.push_back(WalkRoot{stdBytes(core::withoutTrailingSlashes(argumentBytes(f))),
                                     request.recursive});
        } catch (const core::Failure &) {
            throw UsageError{messageOf(
                MorventScan::tr("FOLDER: the system's character set cannot hold \"%1\"").arg(f))};
        }
    }
    return roots;
}

// The answer of a walk, written in the format asked for.
class Report
{
  public:
    Report(const ScanRequest &request, const Console &console, bool withFolder)
        : m_request(request), m_console(console), m_out(console.out), m_withFolder(withFolder),
          m_header(request.format == Format::Table && ::isatty(console.out) == 1),
          m_options(QString::fromStdString(walkOptionsText(request)))
    {}

    int write(const std::vector<FolderAnswer> &answers)
    {
        std::vector<std::vector<Row>> rowsOf(answers.size());
        for (size_t i = 0; i < answers.size(); ++i)
            rowsOf[i] = rows(answers[i]);
        if (m_request.check.enabled)
            judge(answers, rowsOf);
        writeHeader();
        qint64 numberedSingles = 0;
        for (size_t i = 0; i < answers.size(); ++i) {
            writeFolder(answers[i], rowsOf[i]);
            numberedSingles += answers[i].numberedSingles;
        }
        writeTotals();
        // Numbered names and no series is never a silent "nothing".
        if (m_series == 0 && numberedSingles > 0 && !m_request.singles)
            m_console.error(
                messageOf(QStringLiteral("morvent-scan: ") +
                          MorventScan::tr("no series found; names with a number but in no "
                                          "series: %1 (--singles lists them)")
                              .arg(core::groupedNumber(numberedSingles))));
        return status();
    }
    void writeLine(const QByteArray &line) { m_out.write(stdBytes(line + '\n')); }
    void flush() { m_out.flush(); }
    int status() const
    {
        return m_failed ? QueryFailure : m_gaps ? SomethingMissing : NothingMissing;
    }

  private:
    std::vector<Row> rows(const FolderAnswer &a)
    {
        std::vector<Row> rows;
        const std::vector<core::FrameSet> expected = tilesOfTheMaps(a.series);
        for (size_t i = 0; i < a.series.size(); ++i) {
            const core::FoundSeries &s = a.series[i];
            Row r{quotedName(joined(qtBytes(a.path), s.pattern(), m_withFolder)),
                  expected[i].isEmpty() ? rangeOf(s, m_request) : expected[i],
                  {},
                  &s,
                  {},
                  {}};
            r.missing = s.missingIn(r.range);
            r.again = r.missing;
            // One table for the whole tree: the columns line up across folders.
            m_patternWidth = qMax(m_patternWidth, columnsOf(r.pattern));
            m_spanWidth = qMax(m_spanWidth, int(spanOf(r.range).size()));
            rows.push_back(std::move(r));
        }
        return rows;
    }

    // The present frames of every series judged together: the files of a tree's folders are
    // kept in flight at once.
    void judge(const std::vector<FolderAnswer> &answers, std::vector<std::vector<Row>> &rowsOf)
    {
        std::vector<SeriesToJudge> jobs;
        std::vector<Row *> of;
        for (size_t i = 0; i < answers.size(); ++i) {
            for (Row &r : rowsOf[i]) {
                jobs.push_back(framesOf(qtBytes(answers[i].path), *r.series, r.range));
                of.push_back(&r);
            }
        }
        std::vector<std::vector<BadFrame>> bad = judgeSeries(jobs, m_request.check);
        for (size_t k = 0; k < of.size(); ++k) {
            Row &r = *of[k];
            r.bad = std::move(bad[k]);
            // Of names padded to other widths the name built is not the one found: no
            // judgement.
            if (r.series->mixedPadding)
                std::erase_if(r.bad, [](const BadFrame &b) {
                    return b.fault == engine::FrameFault::Unreadable && b.systemError == ENOENT;
                });
            r.again = framesToRender(r.missing, r.bad);
        }
    }

    void writeHeader()
    {
        if (!m_header)
            return;
        m_patternWidth =
            qMax(m_patternWidth, displayWidth(MorventScan::tr("SERIES").toStdString()));
        m_spanWidth = qMax(m_spanWidth, displayWidth(MorventScan::tr("RANGE").toStdString()));
        // The headings of the columns that follow stand over the figures of tableLine, which
        // are 7 and 6 columns wide.
        const QString rest =
            m_request.check.enabled
                ? MorventScan::tr("FOUND, MISSING, THE FRAMES MISSING AND THE BAD ONES")
                : MorventScan::tr("FOUND, MISSING AND THE FRAMES MISSING");
        m_out.write(stdBytes(padded(MorventScan::tr("SERIES").toUtf8(), m_patternWidth + 2) +
                             padded(MorventScan::tr("RANGE").toUtf8(), m_spanWidth + 2) +
                             rest.toUtf8() + '\n'));
    }

    void writeTotals()
    {
        if (m_header && m_request.check.enabled)
            m_out.write(
                stdBytes(MorventScan::tr("%1 series, %2 found, %3 missing, %4 bad")
                             .arg(core::groupedNumber(m_series), core::groupedNumber(m_present),
                                  core::groupedNumber(m_missing), core::groupedNumber(m_bad))
                             .toUtf8() +
                         '\n'));
        else if (m_header)
            m_out.write(
                stdBytes(MorventScan::tr("%1 series, %2 found, %3 missing")
                             .arg(core::groupedNumber(m_series), core::groupedNumber(m_present),
                                  core::groupedNumber(m_missing))
                             .toUtf8() +
                         '\n'));
        // A folder that was not read has no count.
        if (m_request.format == Format::Count && m_anyRead)
            m_out.write(std::to_string(m_missing + m_bad) + '\n');
    }

    void writeFolder(const FolderAnswer &a, const std::vector<Row> &rows)
    {
        const bool records = m_request.recursive && m_request.format == Format::Json;
        if (records)
            writeLine(qtBytes(folderRecord(a, m_options.toStdString())));
        if (a.error != 0) {
            m_failed = true;
            m_console.error(messageOf(QStringLiteral("morvent-scan: %1: %2")
                                          .arg(argumentText(qtBytes(a.path)),
                                               QString::fromLocal8Bit(std::strerror(a.error)))));
            return;
        }
        m_anyRead = true;
        if (a.reused) {
            // Unchanged since the earlier walk: its lines as they were.
            for (const std::string &line : a.lines) {
                writeLine(qtBytes(line));
                m_gaps = m_gaps || lineHasGap(line);
            }
            return;
        }
        for (const Row &r : rows) {
            m_gaps = m_gaps || !r.again.isEmpty();
            m_missing += r.missing.size();
            m_bad += qint64(r.bad.size());
            m_present += r.series->present();
            ++m_series;
        }
        switch (m_request.format) {
        case Format::Table:
            for (const Row &r : rows)
                writeLine(tableLine(r));
            break;
        case Format::Json:
            for (const Row &r : rows)
                writeLine(jsonLine(a, r));
            break;
        case Format::Frames:
            for (const Row &r : rows)
                writeLine(r.pattern + '\t' + QByteArray::fromStdString(r.again.text()));
            break;
        case Format::Names:
            writeNames(a, rows);
            break;
        case Format::Count:
        case Format::Ranges:
            break;
        }
        writeSingles(a);
    }

    QByteArray tableLine(const Row &r) const
    {
        QByteArray line = padded(r.pattern, m_patternWidth + 2);
        line += padded(spanOf(r.range), m_spanWidth + 2);
        line += MorventScan::tr("%1 found").arg(r.series->present(), 7).toUtf8() + "  ";
        line += MorventScan::tr("%1 missing").arg(r.missing.size(), 6).toUtf8();
        if (!r.missing.isEmpty())
            line += "  " + shortened(r.missing, 60);
        if (!r.bad.empty())
            line += "  " + MorventScan::tr("%1 bad").arg(r.bad.size()).toUtf8() + "  " +
                    badFramesText(r.bad, 60).toUtf8();
        if (r.series->mixedPadding)
            line += "  " + MorventScan::tr("(mixed padding)").toUtf8();
        if (r.series->tiles != core::FoundSeries::Tiles::None)
            line += "  " + MorventScan::tr("tiles (u,v): %1")
                               .arg(QString::fromUtf8(tilesText(*r.series, 60)))
                               .toUtf8();
        return line;
    }

    QByteArray jsonLine(const FolderAnswer &a, const Row &r) const
    {
        const core::FoundSeries &s = *r.series;
        SeriesJsonHead h;
        h.folder = a.path;
        h.pattern = stdBytes(s.pattern());
        h.front = stdBytes(s.prefix);
        h.figure = s.figure;
        h.rear = stdBytes(s.suffix);
        h.ranged = !r.range.isEmpty();
        if (h.ranged) {
            h.start = r.range.first();
            h.end = r.range.last();
        }
        h.spanned = true;
        h.first = s.first();
        h.last = s.last();
        SeriesJsonTail t;
        t.frames = r.missing.text();
        t.tested = r.range.size();
        t.missing = r.missing.size();
        if (m_request.check.enabled)
            t.bad = stdBytes(jsonBad(r.bad));
        t.paddingKnown = true;
        t.mixedPadding = s.mixedPadding;
        if (s.tiles != core::FoundSeries::Tiles::None) {
            const int base = s.tiles == core::FoundSeries::Tiles::FromZero ? 0 : 1;
            t.tiles = "[";
            for (const std::int32_t tile : s.numbers) {
                const int u = core::udimU(tile), v = core::udimV(tile);
                t.tiles += (t.tiles.size() > 1 ? "," : "") +
                           JsonObject()
                               .number("tile", tile)
                               .number("u", u)
                               .number("v", v)
                               .string("name", "u" + std::to_string(u + base) + "_v" +
                                                   std::to_string(v + base))
                               .take();
            }
            t.tiles += ']';
        }
        return qtBytes(seriesJsonHead(h) + jsonRuns(r.missing) + seriesJsonTail(t));
    }

    void writeNames(const FolderAnswer &a, const std::vector<Row> &rows)
    {
        const char separator = m_request.nul ? '\0' : '\n';
        for (const Row &r : rows) {
            core::NameBuilder names;
            names.setParts({}, r.series->prefix, r.series->suffix, r.series->figure);
            for (core::FrameSet::Cursor c(r.again); !c.atEnd(); c.advance()) {
                if (r.series->tiles != core::FoundSeries::Tiles::None) {
                    m_out.write(stdBytes(
                        joined(qtBytes(a.path), r.series->name(c.number()), m_withFolder)));
                    m_out.write(separator);
                    continue;
                }
                names.build(c.number());
                m_out.write(
                    stdBytes(joined(qtBytes(a.path), names.name().toByteArray(), m_withFolder)));
                m_out.write(separator);
            }
        }
    }

    void writeSingles(const FolderAnswer &a)
    {
        if (!m_request.singles)
            return;
        for (const std::string &single : a.singles) {
            if (m_request.format == Format::Table)
                writeLine(quotedName(joined(qtBytes(a.path), qtBytes(single), m_withFolder)) +
                          "  " + MorventScan::tr("(no series)").toUtf8());
            else if (m_request.format == Format::Json)
                writeLine(qtBytes(JsonObject()
                                      .number("schema", kJsonSchema)
                                      .string("type", "single")
                                      .name("folder", a.path)
                                      .name("name", single)
                                      .take()));
        }
    }

    const ScanRequest &m_request;
    const Console &m_console;
    Output m_out;
    const bool m_withFolder;
    const bool m_header;
    const QString m_options;
    int m_patternWidth = 0, m_spanWidth = 0;
    bool m_gaps = false, m_failed = false, m_anyRead = false;
    qint64 m_missing = 0, m_present = 0, m_series = 0, m_bad = 0;
};

} // namespace

namespace {

// --from-list: the names of a file or the standard input, grouped as a folder's are.
int groupTheList(const ScanRequest &request, const Console &console)
{
    QFile file;
    const bool standardInput = request.fromList == u"-";
    const bool opened = standardInput
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(request.fromList), file.open(QIODevice::ReadOnly));
    QByteArray list;
    if (opened)
        list = file.readAll();
    if (!opened || file.error() != QFileDevice::NoError)
        throw QueryError{messageOf(QStringLiteral("%1: %2").arg(
            standardInput ? MorventScan::tr("standard input") : request.fromList,
            file.errorString()))};
    const std::vector<FolderAnswer> answers =
        groupList(list, request.nul ? '\0' : '\n', request.singles);
    const bool withFolder = answers.size() > 1 || request.fullPath ||
                            (answers.size() == 1 && answers.front().path != ".");
    Report report(request, console, withFolder);
    const int status = report.write(answers);
    report.flush();
    return status;
}

} // namespace

int runDiscovery(const ScanRequest &request, const Console &console)
{
    QElapsedTimer clock;
    clock.start();
    if (!request.fromList.isEmpty())
        return groupTheList(request, console);
    PlanShard shard;
    const std::vector<WalkRoot> roots = rootsOf(request, &shard);
    EarlierWalk earlier;
    const QString walkOptions = QString::fromStdString(walkOptionsText(request));
    if (!request.since.isEmpty()) {
        earlier = readEarlierWalk(stdBytes(argumentBytes(request.since)));
        // An answer of other options would stand for folders that these would answer otherwise.
        for (const std::string &option : earlier.options) {
            const QString other = QString::fromStdString(option);
            if (other == walkOptions)
                continue;
            const QString none = MorventScan::tr("none");
            throw UsageError{messageOf(
                MorventScan::tr("--since: \"%1\" is the walk of other options (%2) than this "
                                "one's (%3): give the same options, or walk without --since")
                    .arg(request.since, other.isEmpty() ? none : other,
                         walkOptions.isEmpty() ? none : walkOptions))};
        }
    }
    // The folder records hold as of now, before any reading: what --since reads of them later.
    if (request.recursive && request.format == Format::Json)
        answerHoldsAsOf(wallClockNs());
    WalkOptions options;
    options.minSize = request.series.minSize;
    options.singles = request.singles;
    options.threads = request.threads;
    options.listSubfolders = request.recursive && request.format == Format::Json;
    options.earlier = request.since.isEmpty() ? nullptr : &earlier;
    bool drew = false;
    if (console.progress) {
        options.progress = [&](qint64 folders, qint64 series) {
            console.progress(
                messageOf(MorventScan::tr("folders read %1, series found %2")
                              .arg(core::groupedNumber(folders), core::groupedNumber(series))));
            drew = true;
        };
    }
    const std::vector<FolderAnswer> answers = walk(roots, options);
    if (drew)
        console.progress(std::string());
    if (request.verbose && !request.since.isEmpty()) {
        const qint64 reused = std::count_if(answers.begin(), answers.end(),
                                            [](const FolderAnswer &a) { return a.reused; });
        console.error(messageOf(
            QStringLiteral("morvent-scan: ") +
            MorventScan::tr("%1 of %2 folders taken from the earlier walk, the others read")
                .arg(reused)
                .arg(qint64(answers.size()))));
    }
    Report report(request, console, request.recursive || roots.size() > 1 || request.fullPath);
    const int status = report.write(answers);
    if (!request.plan.isEmpty())
        report.writeLine(qtBytes(shardDone(shard, answers, double(clock.nsecsElapsed()) / 1e9)));
    report.flush();
    return status;
}

} // namespace cli
