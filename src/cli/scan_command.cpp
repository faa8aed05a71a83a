// SPDX-License-Identifier: MIT
#include "cli/scan_command.h"

#include "cli/discovery.h"
#include "cli/output.h"
#include "cli/scan_request.h"
#include "cli/watch.h"
#include "cli/writers.h"
#include "core/failure.h"
#include "core/in_flight.h"
#include "core/series_scan.h"

#include <QCommandLineParser>
#include <cstring>
#include <optional>

namespace cli {
namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString queryFailure(const QString &folder, const core::Failure &f)
{
    const QString reason = f.systemError() != 0 ? systemReason(f.systemError()) : f.description();
    return QStringLiteral("%1: %2").arg(folder, reason);
}

// With --verbose: how the names are asked, on standard error.
void sayHowAsked(const core::Presence &presence, const Console &console)
{
    if (dynamic_cast<const core::ReadFolderOnce *>(&presence)) {
        console.error(MorventScan::tr("morvent-scan: the folder was read once"));
        return;
    }
    const auto *queries = dynamic_cast<const core::QueriesInFlight *>(&presence);
    if (!queries)
        return;
    const core::QueriesInFlight::Report r = queries->report();
    const QString engine = QString::fromLatin1(r.engine);
    if (r.inFlight == 0)
        console.error(MorventScan::tr("morvent-scan: one query a name, each asked alone: they "
                                      "were fast (%1 would keep slow ones in flight)")
                          .arg(engine));
    else
        console.error(MorventScan::tr("morvent-scan: one query a name: %1 asked alone, %2 kept in "
                                      "flight through %3 (at most %4 at once)")
                          .arg(r.oneAtATime)
                          .arg(r.inFlight)
                          .arg(engine)
                          .arg(r.deepest));
}

int scan(const ScanRequest &request, const Console &console, bool verbose)
{
    const core::Series &series = request.series;
    std::unique_ptr<core::Presence> presence;
    try {
        // A folder that is not there is never "everything missing".
        core::checkFolder(series.folder);
        presence = core::presenceFor(series, request.strategy);
    } catch (const core::Failure &f) {
        throw QueryError{queryFailure(request.folder, f)};
    }

    Output out(console.out);
    const std::unique_ptr<Writer> writer = makeWriter(request, out);
    std::optional<Progress> progress;
    if (console.progress && series.frames.size() > 100000) {
        progress.emplace(series.frames.size(), console.progress);
        writer->setProgress(&*progress);
    }
    core::SeriesScan scan(series.frames, series.figure, *presence);
    writer->begin();
    try {
        scan.run(series, *writer);
    } catch (const core::Failure &f) {
        throw QueryError{queryFailure(request.folder, f)};
    }
    writer->finish(scan.tested(), scan.missing());
    out.flush();
    if (verbose)
        sayHowAsked(*presence, console);
    return scan.missing() > 0 ? SomethingMissing : NothingMissing;
}

} // namespace

int runScan(const QStringList &arguments, const Console &console)
{
    QCommandLineParser parser;
    try {
        const ScanRequest request = parseArguments(parser, arguments);
        if (request.watch)
            return runWatch(request, console);
        return request.discover ? runDiscovery(request, console)
                                : scan(request, console, request.verbose);
    } catch (const UsageError &e) {
        console.error(QStringLiteral("morvent-scan: ") + e.message);
        console.error(MorventScan::tr("Try \"morvent-scan --help\" for more."));
        return UsageFailure;
    } catch (const QueryError &e) {
        console.error(QStringLiteral("morvent-scan: ") + e.message);
        return QueryFailure;
    } catch (const OutputError &e) {
        console.error(
            QStringLiteral("morvent-scan: ") +
            MorventScan::tr("cannot write the answer: %1").arg(systemReason(e.systemError)));
        return OutputFailure;
    } catch (const core::Failure &f) {
        // A settings file the code page cannot read, and the like.
        console.error(QStringLiteral("morvent-scan: ") + f.description());
        return UsageFailure;
    }
}

} // namespace cli
