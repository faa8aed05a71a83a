// SPDX-License-Identifier: MIT
// The steps of a tree split over a job array: the plan of its shards, and their merge.
#include "cli/tree_records.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "core/code_page.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/folder.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace cli {
namespace {

// A sub-tree of the plan, or a folder read alone.
struct PlanUnit
{
    QByteArray path;
    qint64 weight = 0;
    std::vector<QByteArray> subfolders;
    bool read = false;
};

// The entries of the folders of an earlier walk, each counted in the sub-trees above it.
qint64 weightInHistory(const std::map<QByteArray, qint64> &history, const QByteArray &path)
{
    qint64 sum = 0;
    const QByteArray below = path + '/';
    for (auto it = history.lower_bound(path); it != history.end(); ++it) {
        if (it->first != path && !it->first.startsWith(below))
            break;
        sum += it->second;
    }
    return sum;
}

struct PlanRequest
{
    QByteArray root;
    int shards = 1;
    QString history;
    QString output;
};

PlanRequest planRequestOf(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption shards(QStringLiteral("shards"), QString(), QStringLiteral("N"));
    const QCommandLineOption history(QStringLiteral("history"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QString(), QStringLiteral("FILE"));
    parser.addOptions({shards, history, output});
    if (!parser.parse(arguments.mid(1)))
        throw UsageError{parseErrorText(parser, arguments.mid(1))};
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw UsageError{MorventScan::tr("plan: give one ROOT, not %1").arg(positional.size())};
    PlanRequest r;
    bool ok = false;
    r.shards = parser.value(shards).toInt(&ok);
    if (!parser.isSet(shards) || !ok || r.shards < 1 || r.shards > 100000)
        throw UsageError{MorventScan::tr("plan: --shards must be from 1 to 100000")};
    r.history = parser.value(history);
    r.output = parser.value(output);
    try {
        r.root = argumentBytes(positional.constFirst());
    } catch (const core::Failure &) {
        throw UsageError{MorventScan::tr("FOLDER: the system's character set cannot hold \"%1\"")
                             .arg(positional.constFirst())};
    }
    while (r.root.size() > 1 && r.root.endsWith('/'))
        r.root.chop(1);
    return r;
}

// Reads a folder of the plan's shallow walk: its entries and sub-folders.
void readUnit(PlanUnit &u)
{
    u.read = true;
    const core::UniqueFd fd(core::openFolder(u.path));
    if (!fd.isValid())
        return;
    try {
        core::FolderReading r =
            core::readFolderSeries(fd.get(), core::FolderReadOptions{0, false, true});
        std::sort(r.subfolders.begin(), r.subfolders.end());
        u.subfolders = std::move(r.subfolders);
        u.weight = r.entries;
    } catch (const core::Failure &) {
        // The walk of the shard that gets it says why.
    }
}

QByteArray planText(const PlanRequest &request)
{
    std::map<QByteArray, qint64> history;
    if (!request.history.isEmpty()) {
        QByteArray type, folder;
        for (const QByteArray &line : recordLines(request.history, "--history")) {
            if (recordHead(line, type, folder) && type == "folder")
                history[folder] = jsonNumber(jsonField(line, "entries"));
        }
    }
    auto weigh = [&](PlanUnit &u) {
        if (!history.empty())
            u.weight = qMax<qint64>(weightInHistory(history, u.path), 1);
    };
    // The top of the tree, walked a few levels down for at most a few seconds: the largest
    // sub-tree is split into its folder and its sub-trees until there are enough to balance.
    QElapsedTimer clock;
    clock.start();
    std::vector<PlanUnit> alone; // folders above the sub-trees, read alone
    std::vector<PlanUnit> trees;
    PlanUnit root{request.root, 0, {}, false};
    readUnit(root);
    weigh(root);
    trees.push_back(std::move(root));
    const size_t enough = size_t(request.shards) * 4;
    for (int round = 0; round < 100000 && clock.elapsed() < 5000; ++round) {
        qint64 total = 0;
        for (const PlanUnit &t : trees)
            total += t.weight;
        const auto largest =
            std::max_element(trees.begin(), trees.end(), [](const PlanUnit &a, const PlanUnit &b) {
                return (a.subfolders.empty() ? -1 : a.weight) <
                       (b.subfolders.empty() ? -1 : b.weight);
            });
        if (largest == trees.end() || largest->subfolders.empty())
            break;
        if (trees.size() >= enough && largest->weight * 2 * request.shards <= total)
            break;
        PlanUnit split = std::move(*largest);
        trees.erase(largest);
        for (const QByteArray &name : split.subfolders) {
            PlanUnit sub{subfolderPath(split.path, name), 0, {}, false};
            readUnit(sub);
            weigh(sub);
            trees.push_back(std::move(sub));
        }
        split.subfolders.clear();
        if (!history.empty()) {
            const auto own = history.find(split.path);
            split.weight = own == history.end() ? 1 : qMax<qint64>(own->second, 1);
        }
        alone.push_back(std::move(split));
    }
    // The largest first, each to the shard that holds least so far.
    std::vector<PlanShard> shards(size_t(request.shards));
    for (int i = 0; i < request.shards; ++i) {
        shards[size_t(i)].shard = i;
        shards[size_t(i)].of = request.shards;
    }
    auto byWeight = [](const PlanUnit &a, const PlanUnit &b) {
        return a.weight != b.weight ? a.weight > b.weight : a.path < b.path;
    };
    std::sort(trees.begin(), trees.end(), byWeight);
    std::sort(alone.begin(), alone.end(), byWeight);
    auto lightest = [&] {
        return std::min_element(shards.begin(), shards.end(),
                                [](const PlanShard &a, const PlanShard &b) {
                                    return a.estimatedEntries < b.estimatedEntries;
                                });
    };
    for (const PlanUnit &t : trees) {
        const auto s = lightest();
        s->roots.push_back(t.path);
        s->estimatedEntries += t.weight;
    }
    for (const PlanUnit &f : alone) {
        const auto s = lightest();
        s->folders.push_back(f.path);
        s->estimatedEntries += f.weight;
    }
    QByteArray out;
    for (PlanShard &s : shards) {
        std::sort(s.roots.begin(), s.roots.end());
        std::sort(s.folders.begin(), s.folders.end());
        out += JsonObject()
                   .number("schema", kJsonSchema)
                   .string("type", QStringLiteral("shard"))
                   .number("shard", s.shard)
                   .number("of", s.of)
                   .raw("roots", jsonNames(s.roots))
                   .raw("folders", jsonNames(s.folders))
                   .number("estimated_entries", s.estimatedEntries)
                   .take() +
               '\n';
    }
    return out;
}

// One file of shard answers, grouped by folder.
struct ShardFile
{
    QString name;
    QByteArray data; // the whole file, which the lines are views of
    std::vector<std::pair<QByteArray, std::vector<QByteArrayView>>> folders; // in the file's order
    std::set<int> done; // the shards whose last line is there
    int of = 0;
};

ShardFile readShardFile(const QString &name)
{
    ShardFile f;
    f.name = name;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError{MorventScan::tr("%1: cannot read \"%2\": %3")
                             .arg(QStringLiteral("merge"), name, file.errorString())};
    f.data = file.readAll();
    QByteArray type, folder;
    QByteArrayView lastRaw;
    for (qsizetype at = 0; at < f.data.size();) {
        qsizetype end = f.data.indexOf('\n', at);
        if (end < 0)
            end = f.data.size();
        const QByteArrayView line = QByteArrayView(f.data).sliced(at, end - at);
        at = end + 1;
        if (line.isEmpty())
            continue;
        // Most lines are of the folder of the line before: its name is not decoded again.
        const QByteArrayView raw = jsonField(line, "folder");
        const bool same = !f.folders.empty() && !raw.isEmpty() && raw == lastRaw;
        if (!same && !recordHead(line, type, folder))
            throw UsageError{MorventScan::tr("merge: \"%1\" holds a line that is no answer of "
                                             "morvent-scan")
                                 .arg(name)};
        if (same) {
            f.folders.back().second.push_back(line);
            continue;
        }
        if (type == "shard_done") {
            f.done.insert(int(jsonNumber(jsonField(line, "shard"))));
            f.of = qMax(f.of, int(jsonNumber(jsonField(line, "of"))));
            continue;
        }
        lastRaw = raw;
        if (f.folders.empty() || f.folders.back().first != folder)
            f.folders.emplace_back(folder, std::vector<QByteArrayView>{});
        f.folders.back().second.push_back(line);
    }
    return f;
}

struct MergeRequest
{
    QStringList files;
    QString plan;
    QString output;
};

MergeRequest mergeRequestOf(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption plan(QStringLiteral("plan"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QString(), QStringLiteral("FILE"));
    parser.addOptions({plan, output});
    if (!parser.parse(arguments.mid(1)))
        throw UsageError{parseErrorText(parser, arguments.mid(1))};
    MergeRequest r;
    r.files = parser.positionalArguments();
    if (r.files.isEmpty())
        throw UsageError{MorventScan::tr("merge: give the shards' answers to merge")};
    r.plan = parser.value(plan);
    r.output = parser.value(output);
    return r;
}

int merge(const MergeRequest &request, const Console &console)
{
    std::vector<ShardFile> files;
    std::set<int> done;
    int of = 0;
    for (const QString &name : request.files) {
        files.push_back(readShardFile(name));
        done.insert(files.back().done.begin(), files.back().done.end());
        of = qMax(of, files.back().of);
    }
    if (!request.plan.isEmpty()) {
        QByteArray type, folder;
        for (const QByteArray &line : recordLines(request.plan, "--plan")) {
            if (recordHead(line, type, folder) && type == "shard")
                of = qMax(of, int(jsonNumber(jsonField(line, "of"))));
        }
    }
    QStringList notDone;
    for (int k = 0; k < of; ++k) {
        if (done.count(k) == 0)
            notDone << QString::number(k);
    }
    if (of == 0 || !notDone.isEmpty()) {
        console.error(QStringLiteral("morvent-scan: ") +
                      (of == 0 ? MorventScan::tr("merge: no shard has finished")
                               : MorventScan::tr("merge: these shards have not finished: %1")
                                     .arg(notDone.join(QStringLiteral(", ")))));
        return QueryFailure;
    }
    // Each folder once: from a file whose shard finished, the first such (a retried task wrote
    // it again).
    std::unordered_map<QByteArray, const std::vector<QByteArrayView> *> chosen;
    std::unordered_map<QByteArray, bool> fromFinished;
    for (const ShardFile &f : files) {
        const bool finished = !f.done.empty();
        for (const auto &[folder, lines] : f.folders) {
            const auto it = chosen.find(folder);
            if (it == chosen.end() || (finished && !fromFinished[folder])) {
                chosen[folder] = &lines;
                fromFinished[folder] = finished;
            }
        }
    }
    std::vector<std::pair<QByteArray, const std::vector<QByteArrayView> *>> sorted(chosen.begin(),
                                                                                   chosen.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    Output out(console.out);
    bool gaps = false, failed = false;
    for (const auto &[folder, lines] : sorted) {
        for (const QByteArrayView line : *lines) {
            out.write(line);
            out.write('\n');
            gaps = gaps || lineHasGap(line);
            failed = failed || lineHasError(line);
        }
    }
    out.flush();
    return failed ? QueryFailure : gaps ? SomethingMissing : NothingMissing;
}

} // namespace

int runPlan(const QStringList &arguments, const Console &console)
{
    return reportingFailures(console, [&] {
        const PlanRequest request = planRequestOf(arguments);
        return runWithOutputFile(request.output, console, [&](const Console &to) {
            return reportingFailures(to, [&] {
                Output out(to.out);
                out.write(planText(request));
                out.flush();
                return int(NothingMissing);
            });
        });
    });
}

int runMerge(const QStringList &arguments, const Console &console)
{
    return reportingFailures(console, [&] {
        const MergeRequest request = mergeRequestOf(arguments);
        return runWithOutputFile(request.output, console, [&](const Console &to) {
            return reportingFailures(to, [&] { return merge(request, to); });
        });
    });
}

} // namespace cli
