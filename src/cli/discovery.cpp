// SPDX-License-Identifier: MIT
#include "cli/discovery.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/tree_walk.h"
#include "cli/writers.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/frame_list.h"
#include "core/paths.h"
#include "core/series_finder.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

// The numbers a series is checked over: its own first to last, or what the command line fixes.
core::FrameSet rangeOf(const core::FoundSeries &s, const ScanRequest &request)
{
    if (!request.framesText.isEmpty())
        return request.frames;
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
    const QByteArray path =
        folder.endsWith('/') ? QByteArray(folder + name) : QByteArray(folder + '/' + name);
    return path.startsWith("./") ? path.mid(2) : path;
}

// The columns a text takes on a terminal, for bytes that may be no text.
int columnsOf(const QByteArray &bytes)
{
    return displayWidth(argumentText(bytes));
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
};

QByteArray spanOf(const core::FrameSet &range)
{
    if (range.isEmpty())
        return "-";
    return QByteArray::number(range.first()) + '-' + QByteArray::number(range.last());
}

} // namespace

int runDiscovery(const ScanRequest &request, const Console &console)
{
    std::vector<QByteArray> roots;
    const QStringList folders =
        request.folders.isEmpty() ? QStringList{QStringLiteral(".")} : request.folders;
    for (const QString &f : folders) {
        try {
            QByteArray bytes = argumentBytes(f);
            while (bytes.size() > 1 && bytes.endsWith('/'))
                bytes.chop(1);
            roots.push_back(bytes);
        } catch (const core::Failure &) {
            throw UsageError{
                MorventScan::tr("FOLDER: the system's character set cannot hold \"%1\"").arg(f)};
        }
    }
    std::vector<WalkRoot> walkRoots;
    for (const QByteArray &root : roots)
        walkRoots.push_back(WalkRoot{root, request.recursive});
    WalkOptions options;
    options.minSize = request.series.minSize;
    options.singles = request.singles;
    options.threads = request.threads;
    bool drew = false;
    if (console.progress) {
        options.progress = [&](qint64 folders, qint64 series) {
            console.progress(MorventScan::tr("folders read %1, series found %2")
                                 .arg(core::groupedNumber(folders), core::groupedNumber(series)));
            drew = true;
        };
    }
    const std::vector<FolderAnswer> answers = walk(walkRoots, options);
    if (drew)
        console.progress(QString());
    const bool withFolder = request.recursive || roots.size() > 1 || request.fullPath;
    const bool terminal = ::isatty(console.out) == 1;

    Output out(console.out);
    bool gaps = false;
    bool failed = false;
    bool anyRead = false;
    qint64 totalMissing = 0, totalPresent = 0, totalSeries = 0;
    std::vector<std::vector<Row>> rowsOf(answers.size());
    // One table for the whole tree: the columns line up across folders.
    int patternWidth = 0, spanWidth = 0;
    const bool header = request.format == Format::Table && terminal;
    if (header) {
        patternWidth = displayWidth(MorventScan::tr("SERIES"));
        spanWidth = displayWidth(MorventScan::tr("RANGE"));
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        const FolderAnswer &a = answers[i];
        for (const core::FoundSeries &s : a.series) {
            Row r{quotedName(joined(a.path, s.pattern(), withFolder)), rangeOf(s, request), {}, &s};
            r.missing = s.missingIn(r.range);
            patternWidth = qMax(patternWidth, columnsOf(r.pattern));
            spanWidth = qMax(spanWidth, int(spanOf(r.range).size()));
            rowsOf[i].push_back(std::move(r));
        }
    }
    if (header) {
        out.write(padded(MorventScan::tr("SERIES").toUtf8(), patternWidth + 2) +
                  padded(MorventScan::tr("RANGE").toUtf8(), spanWidth + 2) +
                  MorventScan::tr("FOUND, MISSING AND THE FRAMES MISSING").toUtf8() + '\n');
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        const FolderAnswer &a = answers[i];
        if (a.error != 0) {
            failed = true;
            console.error(
                QStringLiteral("morvent-scan: %1: %2")
                    .arg(argumentText(a.path), QString::fromLocal8Bit(std::strerror(a.error))));
            continue;
        }
        anyRead = true;
        const std::vector<Row> &rows = rowsOf[i];
        for (const Row &r : rows) {
            gaps = gaps || !r.missing.isEmpty();
            totalMissing += r.missing.size();
            totalPresent += r.series->present();
            ++totalSeries;
        }
        switch (request.format) {
        case Format::Table:
            for (const Row &r : rows) {
                QByteArray line = padded(r.pattern, patternWidth + 2);
                line += padded(spanOf(r.range), spanWidth + 2);
                line += MorventScan::tr("%1 found").arg(r.series->present(), 7).toUtf8() + "  ";
                line += MorventScan::tr("%1 missing").arg(r.missing.size(), 6).toUtf8();
                if (!r.missing.isEmpty())
                    line += "  " + shortened(r.missing, 60);
                if (r.series->mixedPadding)
                    line += "  " + MorventScan::tr("(mixed padding)").toUtf8();
                out.write(line + '\n');
            }
            break;
        case Format::Json:
            for (const Row &r : rows) {
                const core::FoundSeries &s = *r.series;
                JsonObject o;
                o.number("schema", kJsonSchema)
                    .string("type", QStringLiteral("series"))
                    .string("folder", argumentText(a.path))
                    .string("pattern", argumentText(s.pattern()))
                    .string("front", argumentText(s.prefix))
                    .number("figure", s.figure)
                    .string("rear", argumentText(s.suffix));
                if (!r.range.isEmpty())
                    o.number("start", r.range.first()).number("end", r.range.last());
                o.number("first", s.first())
                    .number("last", s.last())
                    .raw("runs", jsonRuns(r.missing))
                    .string("frames", QString::fromLatin1(r.missing.text()))
                    .number("tested", r.range.size())
                    .number("present", r.range.size() - r.missing.size())
                    .number("missing", r.missing.size())
                    .boolean("mixed_padding", s.mixedPadding);
                out.write(o.take() + '\n');
            }
            break;
        case Format::Frames:
            for (const Row &r : rows)
                out.write(r.pattern + '\t' + r.missing.text() + '\n');
            break;
        case Format::Names: {
            const char separator = request.nul ? '\0' : '\n';
            for (const Row &r : rows) {
                core::NameBuilder names;
                names.setParts({}, r.series->prefix, r.series->suffix, r.series->figure);
                for (core::FrameSet::Cursor c(r.missing); !c.atEnd(); c.advance()) {
                    names.build(c.number());
                    out.write(joined(a.path, names.name().toByteArray(), withFolder));
                    out.write(separator);
                }
            }
            break;
        }
        case Format::Count:
        case Format::Ranges:
            break;
        }
        if (request.singles) {
            for (const QByteArray &single : a.singles) {
                if (request.format == Format::Table)
                    out.write(quotedName(joined(a.path, single, withFolder)) + "  " +
                              MorventScan::tr("(no series)").toUtf8() + '\n');
                else if (request.format == Format::Json)
                    out.write(JsonObject()
                                  .number("schema", kJsonSchema)
                                  .string("type", QStringLiteral("single"))
                                  .string("folder", argumentText(a.path))
                                  .string("name", argumentText(single))
                                  .take() +
                              '\n');
            }
        }
    }
    if (header) {
        out.write(MorventScan::tr("%1 series, %2 found, %3 missing")
                      .arg(core::groupedNumber(totalSeries), core::groupedNumber(totalPresent),
                           core::groupedNumber(totalMissing))
                      .toUtf8() +
                  '\n');
    }
    // A folder that was not read has no count.
    if (request.format == Format::Count && anyRead)
        out.write(QByteArray::number(totalMissing) + '\n');
    out.flush();
    if (failed)
        return QueryFailure;
    return gaps ? SomethingMissing : NothingMissing;
}

} // namespace cli
