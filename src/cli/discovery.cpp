// SPDX-License-Identifier: MIT
#include "cli/discovery.h"

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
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
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace cli {
namespace {

// What one folder holds.
struct FolderAnswer
{
    QByteArray path; // as given or found, with no '/' at the end (but "/")
    std::vector<core::FoundSeries> series;
    std::vector<QByteArray> singles;
    std::vector<QByteArray> subfolders;
    int error = 0;
};

FolderAnswer readFolder(const QByteArray &path, const ScanRequest &request)
{
    FolderAnswer a;
    a.path = path;
    // One reading of the folder gives its series and, for a tree, its sub-folders: on a share
    // every reading is a round trip.
    std::vector<QByteArray> names;
    try {
        a.series = core::findSeries(
            path, request.series.minSize, request.singles ? &a.singles : nullptr,
            QDeadlineTimer(QDeadlineTimer::Forever), nullptr, request.recursive ? &names : nullptr);
    } catch (const core::Failure &f) {
        a.error = f.systemError() != 0 ? f.systemError() : EIO;
    }
    for (const QByteArray &name : names)
        a.subfolders.push_back(path + (path.endsWith('/') ? "" : "/") + name);
    return a;
}

// Reads the folders and, with recursive, their sub-folders, on a few threads: on a network
// share a walk waits on round trips, not on the processor. The answers come back sorted by
// path, however the reads finish.
std::vector<FolderAnswer> walk(const std::vector<QByteArray> &roots, const ScanRequest &request,
                               const Console &console)
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<QByteArray> queue(roots.begin(), roots.end());
    std::vector<FolderAnswer> answers;
    int busy = 0;
    std::atomic<qint64> found{0};
    QElapsedTimer shown;
    shown.start();
    qint64 shownAt = -1000;
    bool drew = false;

    auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            wake.wait(held, [&] { return !queue.empty() || busy == 0; });
            if (queue.empty())
                return;
            QByteArray path = std::move(queue.front());
            queue.pop_front();
            ++busy;
            held.unlock();
            FolderAnswer a = readFolder(path, request);
            found += qint64(a.series.size());
            held.lock();
            for (QByteArray &sub : a.subfolders)
                queue.push_back(std::move(sub));
            a.subfolders.clear();
            answers.push_back(std::move(a));
            --busy;
            if (console.progress && shown.elapsed() - shownAt >= 100) {
                shownAt = shown.elapsed();
                console.progress(MorventScan::tr("folders read %1, series found %2")
                                     .arg(core::groupedNumber(qint64(answers.size())),
                                          core::groupedNumber(found.load())));
                drew = true;
            }
            wake.notify_all();
        }
    };
    const int count = request.recursive ? request.threads : 1;
    std::vector<std::thread> pool;
    for (int i = 1; i < count; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    if (drew)
        console.progress(QString());
    std::sort(answers.begin(), answers.end(),
              [](const FolderAnswer &x, const FolderAnswer &y) { return x.path < y.path; });
    return answers;
}

// The numbers a series is checked over: its own first to last, or what the command line fixes.
core::FrameSet rangeOf(const core::FoundSeries &s, const ScanRequest &request)
{
    if (!request.framesText.isEmpty())
        return request.frames;
    const std::int32_t first = request.startGiven ? request.start : s.first();
    const std::int32_t last = request.endGiven ? request.end : s.last();
    return core::FrameSet::range(first, last);
}

QByteArray frameText(const std::vector<std::int32_t> &numbers)
{
    QByteArray text;
    core::FrameList list(text);
    for (std::int32_t n : numbers)
        list.add(n);
    list.finish();
    return text;
}

// A frame list cut at a comma to fit a terminal's line, with how many frames it leaves out.
QByteArray shortened(const std::vector<std::int32_t> &numbers, qsizetype width)
{
    QByteArray whole = frameText(numbers);
    if (whole.size() <= width)
        return whole;
    const qsizetype cut = whole.lastIndexOf(',', width);
    const QByteArray shown = cut > 0 ? whole.left(cut) : QByteArray();
    qint64 left = 0;
    // The frames of the part not shown.
    const QByteArray tail = cut > 0 ? whole.mid(cut + 1) : whole;
    for (const QByteArray &part : tail.split(',')) {
        const qsizetype dash = part.indexOf('-', 1);
        left += dash < 0 ? 1 : part.mid(dash + 1).toLongLong() - part.left(dash).toLongLong() + 1;
    }
    return (shown.isEmpty() ? QByteArray() : shown + ",") + "… (+" +
           core::groupedNumber(left).toUtf8() + ")";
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
    const std::vector<FolderAnswer> answers = walk(roots, request, console);
    const bool withFolder = request.recursive || roots.size() > 1 || request.fullPath;

    Output out(console.out);
    bool gaps = false;
    bool failed = false;
    qint64 totalMissing = 0;
    // One table for the whole tree: the columns line up across folders.
    qsizetype patternWidth = 0, spanWidth = 0;
    for (const FolderAnswer &a : answers) {
        for (const core::FoundSeries &s : a.series) {
            patternWidth = qMax(patternWidth, joined(a.path, s.pattern(), withFolder).size());
            spanWidth = qMax(spanWidth, QByteArray::number(s.first()).size() +
                                            QByteArray::number(s.last()).size() + 1);
        }
    }
    for (const FolderAnswer &a : answers) {
        if (a.error != 0) {
            failed = true;
            console.error(
                QStringLiteral("morvent-scan: %1: %2")
                    .arg(argumentText(a.path), QString::fromLocal8Bit(std::strerror(a.error))));
            continue;
        }
        struct Row
        {
            QByteArray pattern;
            QByteArray span;
            qint64 present;
            std::vector<std::int32_t> missing;
            const core::FoundSeries *series;
        };
        std::vector<Row> rows;
        for (const core::FoundSeries &s : a.series) {
            const core::FrameSet range = rangeOf(s, request);
            Row r{joined(a.path, s.pattern(), withFolder),
                  QByteArray::number(s.first()) + '-' + QByteArray::number(s.last()), s.present(),
                  s.missingIn(range), &s};
            gaps = gaps || !r.missing.empty();
            totalMissing += qint64(r.missing.size());
            rows.push_back(std::move(r));
        }
        switch (request.format) {
        case Format::Table: {
            for (const Row &r : rows) {
                QByteArray line = r.pattern.leftJustified(patternWidth + 2);
                line += r.span.leftJustified(spanWidth + 2);
                line += MorventScan::tr("%1 found").arg(r.present, 7).toUtf8() + "  ";
                line += MorventScan::tr("%1 missing").arg(qint64(r.missing.size()), 6).toUtf8();
                if (!r.missing.empty())
                    line += "  " + shortened(r.missing, 60);
                if (r.series->mixedPadding)
                    line += "  " + MorventScan::tr("(mixed padding)").toUtf8();
                out.write(line + '\n');
            }
            break;
        }
        case Format::Json:
            for (const Row &r : rows) {
                const core::FoundSeries &s = *r.series;
                out.write("{\"folder\":" + jsonString(argumentText(a.path)) +
                          ",\"pattern\":" + jsonString(argumentText(s.pattern())) +
                          ",\"front\":" + jsonString(argumentText(s.prefix)) +
                          ",\"figure\":" + QByteArray::number(s.figure) +
                          ",\"rear\":" + jsonString(argumentText(s.suffix)) +
                          ",\"first\":" + QByteArray::number(s.first()) +
                          ",\"last\":" + QByteArray::number(s.last()) +
                          ",\"present\":" + QByteArray::number(r.present) +
                          ",\"missing\":" + QByteArray::number(qint64(r.missing.size())) +
                          ",\"frames\":\"" + frameText(r.missing) +
                          "\",\"mixed_padding\":" + (s.mixedPadding ? "true" : "false") + "}\n");
            }
            break;
        case Format::Frames:
            for (const Row &r : rows)
                out.write(r.pattern + '\t' + frameText(r.missing) + '\n');
            break;
        case Format::Names: {
            const char separator = request.nul ? '\0' : '\n';
            for (const Row &r : rows) {
                core::NameBuilder names;
                names.setParts({}, r.series->prefix, r.series->suffix, r.series->figure);
                for (std::int32_t n : r.missing) {
                    names.build(n);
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
                    out.write(joined(a.path, single, withFolder) + "  " +
                              MorventScan::tr("(no series)").toUtf8() + '\n');
            }
        }
    }
    if (request.format == Format::Count)
        out.write(QByteArray::number(totalMissing) + '\n');
    out.flush();
    if (failed)
        return QueryFailure;
    return gaps ? SomethingMissing : NothingMissing;
}

} // namespace cli
