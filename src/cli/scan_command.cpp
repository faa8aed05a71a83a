// SPDX-License-Identifier: MIT
#include "cli/scan_command.h"

#include "cli/discovery.h"
#include "cli/output.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "cli/tile_scan.h"
#include "cli/tree_records.h"
#include "cli/view_scan.h"
#include "cli/watch.h"
#include "cli/writers.h"
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/in_flight.h"
#include "engine/paths.h"
#include "engine/series_scan.h"

#include <cstring>
#include <optional>

namespace cli {
namespace {

std::string systemReason(int err)
{
    return std::strerror(err);
}

// The folder's text in a message, and what went wrong there.
std::string queryFailure(const std::string &folder, const engine::Failure &f)
{
    return folder + ": " + (f.systemError() != 0 ? systemReason(f.systemError()) : f.description());
}

// With --verbose: how the names are asked, on standard error.
void sayHowAsked(const engine::Presence &presence, const Console &console)
{
    if (dynamic_cast<const engine::ReadFolderOnce *>(&presence)) {
        console.error(tr("morvent-scan: the folder was read once").str());
        return;
    }
    const auto *queries = dynamic_cast<const engine::QueriesInFlight *>(&presence);
    if (!queries)
        return;
    const engine::QueriesInFlight::Report r = queries->report();
    const std::string engine = r.engine;
    if (r.inFlight == 0)
        console.error(tr("morvent-scan: one query a name, each asked alone: they "
                         "were fast (%1 would keep slow ones in flight)")
                          .arg(engine)
                          .str());
    else
        console.error(tr("morvent-scan: one query a name: %1 asked alone, %2 kept in "
                         "flight through %3 (at most %4 at once)")
                          .arg(r.oneAtATime)
                          .arg(r.inFlight)
                          .arg(engine)
                          .arg(r.deepest)
                          .str());
}

// The folder that FRONT leads into ("renders/" of "renders/f_"), for a name that names one.
struct NamesFolder
{
    std::string bytes; // as the file system is asked
    std::string text;  // for messages
};

std::optional<NamesFolder> namesFolderOf(const ScanRequest &request)
{
    const engine::Series &series = request.series;
    const std::ptrdiff_t inner = series.prefixFolderSize();
    if (inner == 0)
        return std::nullopt;
    NamesFolder f;
    f.bytes = series.folder + series.prefix.substr(0, size_t(inner));
    const std::string_view front = series.prefix;
    std::string text = request.folder;
    if (engine::separatorAfter(text))
        text += '/';
    text += front.substr(0, front.rfind('/') + 1);
    f.text = shownText(engine::withoutTrailingSlashes(text));
    return f;
}

// Without --start, --end or --frames: the frames from the first to the last name of the series
// that is present, said on a terminal. No name at all is no answer.
void takeRangeOfFiles(ScanRequest &request, const Console &console)
{
    engine::Series &series = request.series;
    const std::optional<NamesFolder> inner = namesFolderOf(request);
    const std::string folderText = inner ? inner->text : shownText(request.folder);
    std::optional<std::pair<std::int32_t, std::int32_t>> span;
    try {
        span = engine::presentSpan(series);
    } catch (const engine::Failure &f) {
        throw QueryError{(queryFailure(folderText, f))};
    }
    const std::string pattern =
        shownText(engine::patternText(series.prefix, series.figure, series.suffix));
    if (!span) {
        std::string message = tr("%1: no file of %2 is there: give the frames to test "
                                 "with --start or --end, or --frames")
                                  .arg(folderText, pattern)
                                  .str();
        // A lone # that the writer meant as fileseq's four digits.
        engine::Series four = series;
        four.figure = 4;
        bool fourThere = false;
        try {
            fourThere = request.loneHash && engine::presentSpan(four);
        } catch (const engine::Failure &) {
        }
        if (fourThere)
            message += "\nmorvent-scan: " +
                       tr("%1 has names of four digits there: a lone # is one digit "
                          "here; --hash-width 4 reads it as four, as fileseq does")
                           .arg(shownText(engine::patternText(series.prefix, 4, series.suffix)))
                           .str();
        throw QueryError{message};
    }
    // START and END as given; the files give what was not.
    const std::int32_t start = request.startGiven ? request.start : span->first;
    const std::int32_t end = request.endGiven ? request.end : span->second;
    if (start > end)
        throw QueryError{tr("%1: the files of %2 are numbered %3 to %4: none is "
                            "left to test from START %5 to END %6")
                             .arg(folderText, pattern)
                             .arg(span->first)
                             .arg(span->second)
                             .arg(start)
                             .arg(end)
                             .str()};
    series.frames = engine::FrameSet::range(start, end);
    if (!console.note)
        return;
    if (request.endGiven)
        console.note(tr("morvent-scan: testing %1 to %2, from the first file of %3 "
                        "(no --start given)")
                         .arg(start)
                         .arg(end)
                         .arg(pattern)
                         .str());
    else if (request.startGiven)
        console.note(tr("morvent-scan: testing %1 to %2, up to the last file of %3 "
                        "(no --end given)")
                         .arg(start)
                         .arg(end)
                         .arg(pattern)
                         .str());
    else
        console.note(tr("morvent-scan: testing %1 to %2, the first and the last "
                        "file of %3 (no --start, --end or --frames given)")
                         .arg(start)
                         .arg(end)
                         .arg(pattern)
                         .str());
}

// A folder that is not there, FOLDER or the one FRONT leads into, is never "everything
// missing".
void checkFolders(const ScanRequest &request)
{
    try {
        engine::checkFolder(request.series.folder);
    } catch (const engine::Failure &f) {
        throw QueryError{(queryFailure(shownText(request.folder), f))};
    }
    if (const std::optional<NamesFolder> inner = namesFolderOf(request)) {
        try {
            engine::checkFolder(inner->bytes);
        } catch (const engine::Failure &f) {
            throw QueryError{(queryFailure(inner->text, f))};
        }
    }
}

// With --check: the answers of the strategy, and the frames it found present, with their
// names, for the judge. A frame whose query failed with more than "missing" (an I/O error on a
// share) is present and unreadable, not the end of the scan.
class PresentFrames : public engine::Presence
{
  public:
    explicit PresentFrames(engine::Presence &inner) : m_inner(inner) {}
    void partsChanged(const engine::NameBuilder &names) override { m_inner.partsChanged(names); }
    bool present(std::int32_t n, const engine::NameBuilder &names) override
    {
        int err = 0;
        try {
            if (!m_inner.present(n, names))
                return false;
        } catch (const engine::Failure &f) {
            if (f.number() != engine::PathAccessError || f.systemError() == 0)
                throw;
            err = f.systemError();
        }
        frames.push_back({n, std::string(names.name()), err});
        return true;
    }
    bool folderSeenSince(std::int32_t n) override { return m_inner.folderSeenSince(n); }

    std::vector<FrameToJudge> frames;

  private:
    engine::Presence &m_inner;
};

// With --check: the missing names, kept until the bad ones are known.
class MissingNames : public engine::ScanSink
{
  public:
    explicit MissingNames(engine::ScanSink &progressTo) : m_progressTo(progressTo) {}
    void missing(std::int32_t n, std::string_view name) override
    {
        numbers.push_back(n);
        names.emplace_back(name);
    }
    void progress(std::int64_t tested, std::int64_t missing) override
    {
        m_progressTo.progress(tested, missing);
    }

    std::vector<std::int32_t> numbers;
    std::vector<std::string> names;

  private:
    engine::ScanSink &m_progressTo;
};

// After the scan with --check: the missing and the bad frames handed to the writer in frame
// order (JSON: the missing ones, and the bad ones beside them). Gives how many there were.
std::int64_t writeChecked(const MissingNames &missing, const std::vector<BadFrame> &bad,
                          const ScanRequest &request, Writer &writer)
{
    writer.bad(bad);
    const bool onlyMissing = request.format == Format::Json;
    size_t m = 0, b = onlyMissing ? bad.size() : 0;
    while (m < missing.numbers.size() || b < bad.size()) {
        if (b == bad.size() || (m < missing.numbers.size() && missing.numbers[m] < bad[b].frame)) {
            writer.missing(missing.numbers[m], missing.names[m]);
            ++m;
        } else {
            if (m < missing.numbers.size() && missing.numbers[m] == bad[b].frame)
                ++m;
            writer.missing(bad[b].frame, bad[b].name);
            ++b;
        }
    }
    return std::int64_t(missing.numbers.size()) + (onlyMissing ? 0 : std::int64_t(bad.size()));
}

int scan(ScanRequest request, const Console &console)
{
    checkFolders(request);
    if (request.rangeFromFiles)
        takeRangeOfFiles(request, console);
    const engine::Series &series = request.series;
    std::unique_ptr<engine::Presence> presence;
    try {
        presence = engine::presenceFor(series, request.strategy);
    } catch (const engine::Failure &f) {
        // With --check an entry of the folder that cannot be asked for is an unreadable frame,
        // whatever the strategy: asked name by name, it is found so.
        if (!request.check.enabled || request.strategy == engine::Strategy::QueryEach ||
            f.number() != engine::PathAccessError || f.systemError() == 0)
            throw QueryError{(queryFailure(shownText(request.folder), f))};
        try {
            presence = engine::presenceFor(series, engine::Strategy::QueryEach);
        } catch (const engine::Failure &again) {
            throw QueryError{(queryFailure(shownText(request.folder), again))};
        }
    }

    Output out(console.out);
    const std::unique_ptr<Writer> writer = makeWriter(request, out);
    std::optional<Progress> progress;
    if (console.progress && series.frames.size() > 100000) {
        progress.emplace(series.frames.size(), console.progress);
        writer->setProgress(&*progress);
    }
    std::optional<PresentFrames> judged;
    if (request.check.enabled)
        judged.emplace(*presence);
    engine::SeriesScan scan(series.frames, series.figure,
                            judged ? static_cast<engine::Presence &>(*judged) : *presence);
    writer->begin();
    if (!judged) {
        try {
            scan.run(series, *writer);
        } catch (const engine::Failure &f) {
            throw QueryError{(queryFailure(shownText(request.folder), f))};
        }
        writer->finish(scan.tested(), scan.missing());
        out.flush();
        if (request.verbose)
            sayHowAsked(*presence, console);
        return scan.missing() > 0 ? SomethingMissing : NothingMissing;
    }
    MissingNames missing(*writer);
    try {
        scan.run(series, missing);
    } catch (const engine::Failure &f) {
        throw QueryError{(queryFailure(shownText(request.folder), f))};
    }
    const std::vector<BadFrame> bad = judgeFrames(series.folder, judged->frames, request.check);
    writer->finish(scan.tested(), writeChecked(missing, bad, request, *writer));
    out.flush();
    if (request.verbose)
        sayHowAsked(*presence, console);
    return scan.missing() > 0 || !bad.empty() ? SomethingMissing : NothingMissing;
}

int run(const ScanRequest &request, const Console &console)
{
    return reportingFailures(console, [&] {
        if (request.watch)
            return runWatch(request, console);
        if (request.tiles)
            return runTileScan(request, console);
        if (request.viewToken)
            return runViewScan(request, console, [](const ScanRequest &one, const Console &to) {
                return scan(one, to);
            });
        return request.discover ? runDiscovery(request, console) : scan(request, console);
    });
}

// The help or the version, on the standard output.
int show(const std::string &text, const Console &console)
{
    return reportingFailures(console, [&] {
        Output out(console.out);
        out.write(text);
        out.flush();
        return int(NothingMissing);
    });
}

} // namespace

int reportingFailures(const Console &console, const std::function<int()> &command)
{
    try {
        return command();
    } catch (const UsageError &e) {
        console.error("morvent-scan: " + e.message);
        console.error(tr("Try \"morvent-scan --help\" for more.").str());
        return UsageFailure;
    } catch (const QueryError &e) {
        console.error("morvent-scan: " + e.message);
        return QueryFailure;
    } catch (const OutputError &e) {
        // A reader that went away (head -1) wants no more, and no word of it either.
        if (!e.readerGone())
            console.error("morvent-scan: " +
                          tr("cannot write the answer: %1").arg(systemReason(e.systemError)).str());
        return OutputFailure;
    } catch (const engine::Failure &f) {
        console.error("morvent-scan: " + f.description());
        return UsageFailure;
    }
}

int carryOut(const ParsedArguments &parsed, const Console &console)
{
    switch (parsed.action) {
    case ParsedArguments::Action::Show:
        return show(parsed.text, console);
    case ParsedArguments::Action::Error:
        console.error("morvent-scan: " + parsed.text);
        if (parsed.hint)
            console.error(tr("Try \"morvent-scan --help\" for more.").str());
        return UsageFailure;
    case ParsedArguments::Action::Scan:
        break;
    }
    // A walk answers for the folders it could read, and says which it could not.
    const bool walk = parsed.request.discover && !parsed.request.watch;
    return runWithOutputFile(
        parsed.request.outputFile, console,
        [&](const Console &to) { return run(parsed.request, to); }, walk);
}

int runScan(const std::vector<std::string> &arguments, const Console &console)
{
    // The steps of a tree split over a job array: morvent-scan plan … and morvent-scan merge ….
    if (arguments.size() > 1 && arguments[1] == "plan")
        return runPlan(arguments, console);
    if (arguments.size() > 1 && arguments[1] == "merge")
        return runMerge(arguments, console);
    return carryOut(parseArguments(arguments), console);
}

} // namespace cli
