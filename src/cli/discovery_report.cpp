// SPDX-License-Identifier: MIT
#include "cli/discovery_report.h"

#include "cli/arguments.h"
#include "cli/discovery_texts.h"
#include "cli/help_text.h"
#include "cli/json.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/tree_records.h"
#include "cli/tree_walk.h"
#include "engine/tile_name.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cli {
namespace {

// The columns a message (UTF-8) takes on a terminal.
int messageColumns(std::string_view utf8)
{
    return displayWidth(utf8);
}

// The columns the bytes take, as columnsOf counts them: one a byte when all are ASCII, which
// every code page writes as itself (most names), without converting them first.
int columnsOfName(std::string_view bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80 ? int(bytes.size()) : columnsOf(bytes);
}

// The bytes followed by blanks up to width columns, as padded does.
std::string paddedName(std::string_view bytes, int width)
{
    const int used = columnsOfName(bytes);
    std::string out;
    out.reserve(bytes.size() + size_t(std::max(0, width - used)));
    out.append(bytes);
    if (used < width)
        out.append(size_t(width - used), ' ');
    return out;
}

// A number right-aligned in width columns, as the table's figures stand.
std::string rightAligned(std::int64_t n, size_t width)
{
    std::string text = std::to_string(n);
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The numbers a series is checked over: its own first to last, or what the command line fixes.
engine::FrameSet rangeOf(const engine::FoundSeries &s, const ScanRequest &request)
{
    // A texture's tiles are sparse: those there are the set.
    if (s.tiles != engine::FoundSeries::Tiles::None)
        return s.frames();
    if (!request.framesText.empty())
        return request.series.frames;
    const std::int32_t first = request.startGiven ? request.start : s.first();
    const std::int32_t last = request.endGiven ? request.end : s.last();
    return engine::FrameSet::range(first, last);
}

// The name of number n of the series, without its folder.
std::string nameOf(const engine::FoundSeries &s, std::int32_t n)
{
    return s.name(n);
}

// With --check: the present frames of a series of the folder, of those checked over (a range
// or a --frames list may leave some out), to be judged.
SeriesToJudge framesOf(const std::string &folder, const engine::FoundSeries &s,
                       const engine::FrameSet &range)
{
    SeriesToJudge job{folder, {}};
    job.frames.reserve(s.numbers.size());
    for (const std::int32_t n : s.numbers) {
        if (range.contains(n))
            job.frames.push_back({n, std::string(nameOf(s, n)), 0});
    }
    return job;
}

} // namespace

DiscoveryReport::DiscoveryReport(const ScanRequest &request, const Console &console,
                                 bool withFolder)
    : m_request(request), m_console(console), m_out(console.out), m_withFolder(withFolder),
      m_header(request.format == Format::Table && ::isatty(console.out) == 1),
      m_options(walkOptionsText(request))
{}

int DiscoveryReport::write(const std::vector<FolderAnswer> &answers)
{
    std::vector<std::vector<Row>> rowsOf(answers.size());
    for (size_t i = 0; i < answers.size(); ++i)
        rowsOf[i] = rows(answers[i]);
    if (m_request.check.enabled)
        judge(answers, rowsOf);
    writeHeader();
    std::int64_t numberedSingles = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        writeFolder(answers[i], rowsOf[i]);
        numberedSingles += answers[i].numberedSingles;
    }
    writeTotals();
    // Numbered names and no series is never a silent "nothing".
    if (m_series == 0 && numberedSingles > 0 && !m_request.singles)
        m_console.error("morvent-scan: " + tr("no series found; names with a number but "
                                              "in no series: %1 (--singles lists them)")
                                               .arg(grouped(numberedSingles))
                                               .str());
    return status();
}

void DiscoveryReport::writeLine(std::string_view line)
{
    m_out.write(line);
    m_out.write('\n');
}

int DiscoveryReport::status() const
{
    return m_failed ? QueryFailure : m_gaps ? SomethingMissing : NothingMissing;
}

std::vector<DiscoveryReport::Row> DiscoveryReport::rows(const FolderAnswer &a)
{
    std::vector<Row> rows;
    const std::string &folder = a.path;
    const std::vector<engine::FrameSet> expected = engine::tilesOfTheMaps(a.series);
    for (size_t i = 0; i < a.series.size(); ++i) {
        const engine::FoundSeries &s = a.series[i];
        Row r{quotedName(joined(folder, s.pattern(), m_withFolder)),
              expected[i].isEmpty() ? rangeOf(s, m_request) : expected[i],
              {},
              &s,
              {},
              {}};
        r.missing = s.missingIn(r.range);
        r.again = r.missing;
        // One table for the whole tree: the columns line up across folders.
        m_patternWidth = std::max(m_patternWidth, columnsOfName(r.pattern));
        m_spanWidth = std::max(m_spanWidth, int(spanOf(r.range).size()));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The present frames of every series judged together: the files of a tree's folders are kept
// in flight at once.
void DiscoveryReport::judge(const std::vector<FolderAnswer> &answers,
                            std::vector<std::vector<Row>> &rowsOf)
{
    std::vector<SeriesToJudge> jobs;
    std::vector<Row *> of;
    for (size_t i = 0; i < answers.size(); ++i) {
        for (Row &r : rowsOf[i]) {
            jobs.push_back(framesOf(answers[i].path, *r.series, r.range));
            of.push_back(&r);
        }
    }
    std::vector<std::vector<BadFrame>> bad = judgeSeries(jobs, m_request.check);
    for (size_t k = 0; k < of.size(); ++k) {
        Row &r = *of[k];
        r.bad = std::move(bad[k]);
        // Of names padded to other widths the name built is not the one found: no judgement.
        if (r.series->mixedPadding)
            std::erase_if(r.bad, [](const BadFrame &b) {
                return b.fault == engine::FrameFault::Unreadable && b.systemError == ENOENT;
            });
        r.again = framesToRender(r.missing, r.bad);
    }
}

void DiscoveryReport::writeHeader()
{
    if (!m_header)
        return;
    const std::string series = tr("SERIES").str(), range = tr("RANGE").str();
    m_patternWidth = std::max(m_patternWidth, messageColumns(series));
    m_spanWidth = std::max(m_spanWidth, messageColumns(range));
    // The headings of the columns that follow stand over the figures of tableLine, which are 7
    // and 6 columns wide.
    const std::string rest = m_request.check.enabled
                                 ? tr("FOUND, MISSING, THE FRAMES MISSING AND THE BAD ONES").str()
                                 : tr("FOUND, MISSING AND THE FRAMES MISSING").str();
    writeLine(padded(series, m_patternWidth + 2) + padded(range, m_spanWidth + 2) + rest);
}

void DiscoveryReport::writeTotals()
{
    if (m_header && m_request.check.enabled)
        writeLine(tr("%1 series, %2 found, %3 missing, %4 bad")
                      .arg(grouped(m_series), grouped(m_present), grouped(m_missing))
                      .arg(grouped(m_bad))
                      .str());
    else if (m_header)
        writeLine(tr("%1 series, %2 found, %3 missing")
                      .arg(grouped(m_series), grouped(m_present), grouped(m_missing))
                      .str());
    // A folder that was not read has no count.
    if (m_request.format == Format::Count && m_anyRead)
        writeLine(std::to_string(m_missing + m_bad));
}

void DiscoveryReport::writeFolder(const FolderAnswer &a, const std::vector<Row> &rows)
{
    const bool records = m_request.recursive && m_request.format == Format::Json;
    if (records)
        writeLine(folderRecord(a, m_options));
    if (a.error != 0) {
        m_failed = true;
        m_console.error("morvent-scan: " + shownText(a.path) + ": " + std::strerror(a.error));
        return;
    }
    m_anyRead = true;
    if (a.reused) {
        // Unchanged since the earlier walk: its lines as they were.
        for (const std::string &line : a.lines) {
            writeLine(line);
            m_gaps = m_gaps || lineHasGap(line);
        }
        return;
    }
    for (const Row &r : rows) {
        m_gaps = m_gaps || !r.again.isEmpty();
        m_missing += r.missing.size();
        m_bad += std::int64_t(r.bad.size());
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
            writeLine(r.pattern + '\t' + r.again.text());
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

std::string DiscoveryReport::tableLine(const Row &r) const
{
    std::string line = paddedName(r.pattern, m_patternWidth + 2);
    line += paddedName(spanOf(r.range), m_spanWidth + 2);
    line += tr("%1 found").arg(rightAligned(r.series->present(), 7)).str() + "  ";
    line += tr("%1 missing").arg(rightAligned(r.missing.size(), 6)).str();
    if (!r.missing.isEmpty())
        line += "  " + shortened(r.missing, 60);
    if (!r.bad.empty())
        line += "  " + tr("%1 bad").arg(r.bad.size()).str() + "  " + badFramesText(r.bad, 60);
    if (r.series->mixedPadding)
        line += "  " + tr("(mixed padding)").str();
    if (r.series->tiles != engine::FoundSeries::Tiles::None)
        line += "  " + tr("tiles (u,v): %1").arg(tilesText(*r.series, 60)).str();
    return line;
}

std::string DiscoveryReport::jsonLine(const FolderAnswer &a, const Row &r) const
{
    const engine::FoundSeries &s = *r.series;
    SeriesJsonHead h;
    h.folder = a.path;
    h.pattern = s.pattern();
    h.front = s.prefix;
    h.figure = s.figure;
    h.rear = s.suffix;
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
        t.bad = jsonBad(r.bad);
    t.paddingKnown = true;
    t.mixedPadding = s.mixedPadding;
    if (s.tiles != engine::FoundSeries::Tiles::None) {
        const int base = s.tiles == engine::FoundSeries::Tiles::FromZero ? 0 : 1;
        std::string tiles = "[";
        for (const std::int32_t tile : s.numbers) {
            const int u = engine::udimU(tile), v = engine::udimV(tile);
            const std::string name =
                'u' + std::to_string(u + base) + "_v" + std::to_string(v + base);
            tiles += (tiles.size() > 1 ? "," : "") + JsonObject()
                                                         .number("tile", tile)
                                                         .number("u", u)
                                                         .number("v", v)
                                                         .string("name", name)
                                                         .take();
        }
        t.tiles = tiles + ']';
    }
    return seriesJsonHead(h) + jsonRuns(r.missing) + seriesJsonTail(t);
}

void DiscoveryReport::writeNames(const FolderAnswer &a, const std::vector<Row> &rows)
{
    const char separator = m_request.nul ? '\0' : '\n';
    const std::string &folder = a.path;
    for (const Row &r : rows) {
        for (engine::FrameSet::Cursor c(r.again); !c.atEnd(); c.advance()) {
            m_out.write(joined(folder, nameOf(*r.series, c.number()), m_withFolder));
            m_out.write(separator);
        }
    }
}

void DiscoveryReport::writeSingles(const FolderAnswer &a)
{
    if (!m_request.singles)
        return;
    const std::string &folder = a.path;
    for (const std::string &single : a.singles) {
        if (m_request.format == Format::Table)
            writeLine(quotedName(joined(folder, single, m_withFolder)) + "  " +
                      tr("(no series)").str());
        else if (m_request.format == Format::Json)
            writeLine(JsonObject()
                          .number("schema", kJsonSchema)
                          .string("type", "single")
                          .name("folder", a.path)
                          .name("name", single)
                          .take());
    }
}

} // namespace cli
