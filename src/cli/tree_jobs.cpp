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
#include "core/paths.h"
#include "engine/failure.h"
#include "engine/folder.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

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
    const QByteArray below = core::joinPath(path, {});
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
        throw UsageError{messageOf(parseErrorText(parser, arguments.mid(1)))};
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw UsageError{
            messageOf(MorventScan::tr("plan: give one ROOT, not %1").arg(positional.size()))};
    PlanRequest r;
    bool ok = false;
    r.shards = parser.value(shards).toInt(&ok);
    if (!parser.isSet(shards) || !ok || r.shards < 1 || r.shards > 100000)
        throw UsageError{messageOf(MorventScan::tr("plan: --shards must be from 1 to 100000"))};
    r.history = parser.value(history);
    r.output = parser.value(output);
    try {
        r.root = argumentBytes(positional.constFirst());
    } catch (const engine::Failure &) {
        throw UsageError{
            messageOf(MorventScan::tr("FOLDER: the system's character set cannot hold \"%1\"")
                          .arg(positional.constFirst()))};
    }
    r.root = core::withoutTrailingSlashes(r.root);
    return r;
}

// Reads a folder of the plan's shallow walk: its entries and sub-folders.
void readUnit(PlanUnit &u)
{
    u.read = true;
    const engine::UniqueFd fd(engine::openFolder(u.path));
    if (!fd.isValid())
        return;
    try {
        engine::FolderReading r =
            engine::readFolderSeries(fd.get(), engine::FolderReadOptions{0, false, true});
        std::sort(r.subfolders.begin(), r.subfolders.end());
        for (const std::string &name : r.subfolders)
            u.subfolders.push_back(QByteArray::fromStdString(name));
        u.weight = r.entries;
    } catch (const engine::QueryFailure &) {
        // The walk of the shard that gets it says why.
    }
}

QByteArray planText(const PlanRequest &request)
{
    std::map<QByteArray, qint64> history;
    if (!request.history.isEmpty()) {
        QByteArray folder;
        forEachRecord(request.history, "--history",
                      [&](QByteArrayView, const JsonLine &json, std::string_view type) {
                          if (type == "folder" && json.bytes("folder", folder))
                              history[folder] = json.number("entries").value_or(0);
                      });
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
        out += planLine(s) + '\n';
    }
    return out;
}

// A folder's lines in one try: its record, its series and singles, one after another among the
// lines of its file.
struct FolderLines
{
    QByteArray folder;
    size_t first = 0, count = 0;
    bool gaps = false;   // a series of it misses frames
    bool failed = false; // its record says it could not be read
};

// One try of a shard's task, as a file holds it: the folders it answered, each with its lines,
// and whether it finished (its shard_done line is there). A retried task whose answer was
// appended to the same file (sbatch --open-mode=append, >>) leaves one try after another.
struct ShardTry
{
    std::vector<FolderLines> folders; // in the file's order
    bool finished = false;
    int shard = -1;
    int of = 0;
    QByteArray plan; // empty: a shard_done that names no plan
};

// One file of shard answers, as its tries.
struct ShardFile
{
    QString name;
    QByteArray data;                   // the whole file, which the lines are views of
    std::vector<QByteArrayView> lines; // the lines of the tries, in the file's order
    std::vector<ShardTry> tries;
    int cutLines = 0; // lines that a killed try left cut short, never passed on
};

ShardFile readShardFile(const QString &name)
{
    ShardFile f;
    f.name = name;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError{messageOf(MorventScan::tr("%1: cannot read \"%2\": %3")
                                       .arg(QStringLiteral("merge"), name, file.errorString()))};
    f.data = file.readAll();
    // Room after the last line for the parser, which reads whole blocks; not part of the file.
    f.data.reserve(f.data.size() + kJsonPadding);
    JsonLine json;
    QByteArray folder;
    std::string lastFolder; // the folder of the line before, as the parser gave it
    ShardTry current;
    std::unordered_set<QByteArray> seen; // the folders of the current try
    // About as many folders as a file of folders of a few series each holds.
    seen.reserve(size_t(f.data.size() / 512));
    qsizetype number = 0; // of the line in the file
    auto endTry = [&] {
        if (!current.folders.empty() || current.finished)
            f.tries.push_back(std::move(current));
        current = ShardTry();
        seen.clear();
        lastFolder.clear();
    };
    // Takes the line that json holds.
    auto take = [&](QByteArrayView line) {
        std::string_view type, rawFolder;
        if (!json.rawString("type", type))
            throw notAnAnswer("merge", name, number);
        const bool named = json.rawString("folder", rawFolder);
        // Most lines are of the folder of the line before: its name is not decoded again.
        const bool same =
            named && type != "folder" && !current.folders.empty() && rawFolder == lastFolder;
        if (!same) {
            folder.clear();
            if (named && !json.bytes("folder", folder))
                throw notAnAnswer("merge", name, number);
            if (type == "shard_done") {
                current.finished = true;
                current.shard = int(json.number("shard").value_or(-1));
                current.of = int(json.number("of").value_or(0));
                QString planName;
                if (json.text("plan", planName))
                    current.plan = planName.toLatin1();
                endTry();
                return;
            }
            // A folder answered again within one try: a task started anew after one that was
            // killed between two lines.
            if (type == "folder" && !seen.insert(folder).second) {
                endTry();
                seen.insert(folder);
            }
            lastFolder.assign(rawFolder);
            if (current.folders.empty() || current.folders.back().folder != folder)
                current.folders.push_back(FolderLines{folder, f.lines.size(), 0});
        }
        FolderLines &lines = current.folders.back();
        f.lines.push_back(line);
        ++lines.count;
        if (type == "series")
            lines.gaps = lines.gaps || json.number("missing").value_or(0) > 0;
        else if (type == "folder")
            lines.failed = lines.failed || json.has("error");
    };
    for (qsizetype at = 0; at < f.data.size();) {
        qsizetype end = f.data.indexOf('\n', at);
        const bool ended = end >= 0;
        if (!ended)
            end = f.data.size();
        const QByteArrayView line = QByteArrayView(f.data).sliced(at, end - at);
        at = end + 1;
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        if (json.parse(line, true)) {
            take(line);
            continue;
        }
        // Cut short: the try it ends was killed, and the next try's first line, as this program
        // writes it, is glued to it; or the file's last line, with no line end after it. Any
        // other line that is no JSON is refused.
        const QString why = MorventScan::tr("not JSON: %1").arg(json.error());
        const qsizetype next = line.lastIndexOf(QByteArrayView("{\"schema\":"));
        const bool glued = next > 0 && json.parse(line.sliced(next), true);
        if (!line.startsWith('{') || (ended && !glued))
            throw notAnAnswer("merge", name, number, why);
        ++f.cutLines;
        endTry();
        if (glued)
            take(line.sliced(next));
    }
    endTry();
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
        throw UsageError{messageOf(parseErrorText(parser, arguments.mid(1)))};
    MergeRequest r;
    r.files = parser.positionalArguments();
    if (r.files.isEmpty())
        throw UsageError{messageOf(MorventScan::tr("merge: give the shards' answers to merge"))};
    r.plan = parser.value(plan);
    r.output = parser.value(output);
    return r;
}

// The shards of each plan among the finished tries, for a message: "plan 1f2e…: shards 0, 2".
QString shardsByPlan(const std::map<QByteArray, std::set<int>> &plans)
{
    QStringList parts;
    for (const auto &[plan, shards] : plans) {
        QStringList numbers;
        for (int k : shards)
            numbers << QString::number(k);
        parts << MorventScan::tr("plan %1: shards %2")
                     .arg(plan.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(plan),
                          numbers.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral("; "));
}

int merge(const MergeRequest &request, const Console &console)
{
    std::vector<ShardFile> files;
    qint64 asOf = 0; // the earliest of the shards' times: the merge holds as of that
    for (const QString &name : request.files) {
        files.push_back(readShardFile(name));
        if (const qint64 t = answerTimeOf(name); t > 0)
            asOf = asOf == 0 ? t : qMin(asOf, t);
    }
    answerHoldsAsOf(asOf);
    auto refuse = [&](const QString &why) {
        console.error(messageOf(QStringLiteral("morvent-scan: ") + why));
        return int(QueryFailure);
    };

    // The plan the answers are of: the one given, or the one every finished try names.
    QByteArray plan;
    std::vector<QByteArray> planned; // the roots and folders the plan hands out
    int of = 0;
    if (!request.plan.isEmpty()) {
        for (PlanShard &s : readPlan(request.plan)) {
            plan = s.plan;
            of = qMax(of, s.of);
            planned.insert(planned.end(), s.roots.begin(), s.roots.end());
            planned.insert(planned.end(), s.folders.begin(), s.folders.end());
        }
    }
    std::map<QByteArray, std::set<int>> plans; // the shards each plan's finished tries are of
    for (const ShardFile &f : files) {
        for (const ShardTry &t : f.tries) {
            if (t.finished)
                plans[t.plan].insert(t.shard);
        }
    }
    // A shard_done of an older version names no plan: it goes with any.
    std::map<QByteArray, std::set<int>> named = plans;
    named.erase(QByteArray());
    if (plan.isEmpty() && named.size() > 1)
        return refuse(MorventScan::tr("merge: the shards are of different plans (%1): give the "
                                      "plan they are to be of with --plan")
                          .arg(shardsByPlan(plans)));
    if (plan.isEmpty() && !named.empty())
        plan = named.begin()->first;
    auto ofThePlan = [&](const ShardTry &t) {
        return t.finished && (t.plan.isEmpty() || t.plan == plan);
    };

    std::set<int> done;
    for (const ShardFile &f : files) {
        for (const ShardTry &t : f.tries) {
            if (ofThePlan(t)) {
                done.insert(t.shard);
                of = qMax(of, t.of);
            }
        }
    }
    QStringList notDone, otherPlan;
    for (int k = 0; k < of; ++k) {
        if (done.count(k) != 0)
            continue;
        const bool elsewhere = std::any_of(named.begin(), named.end(), [&](const auto &p) {
            return p.first != plan && p.second.count(k) != 0;
        });
        (elsewhere ? otherPlan : notDone) << QString::number(k);
    }
    if (!otherPlan.isEmpty())
        return refuse(
            MorventScan::tr("merge: shards %1 are of another plan than \"%2\" (%3)")
                .arg(otherPlan.join(QStringLiteral(", ")), request.plan, shardsByPlan(plans)));
    if (of == 0 || !notDone.isEmpty())
        return refuse(of == 0 ? MorventScan::tr("merge: no shard has finished")
                              : MorventScan::tr("merge: these shards have not finished: %1")
                                    .arg(notDone.join(QStringLiteral(", "))));

    // Each folder once, from a try that finished: within a file the last one (a retried task
    // appended its answer), across files the first file that has it (a retried task's file given
    // beside the first).
    // The files in order, and each file from its end: the first the folder is met in wins.
    using Chosen = std::pair<const ShardFile *, const FolderLines *>;
    std::unordered_map<QByteArray, Chosen> chosen;
    size_t answered = 0;
    for (const ShardFile &f : files) {
        for (const ShardTry &t : f.tries)
            answered += ofThePlan(t) ? t.folders.size() : 0;
    }
    chosen.reserve(answered);
    for (const ShardFile &f : files) {
        for (size_t i = f.tries.size(); i-- > 0;) {
            const ShardTry &t = f.tries[i];
            if (!ofThePlan(t))
                continue;
            for (size_t k = t.folders.size(); k-- > 0;)
                chosen.emplace(t.folders[k].folder, Chosen(&f, &t.folders[k]));
        }
    }
    // With the plan, every root and folder it hands out has its record.
    QStringList unanswered;
    for (const QByteArray &folder : planned) {
        if (chosen.count(folder) == 0)
            unanswered << argumentText(folder);
    }
    if (!unanswered.isEmpty()) {
        std::sort(unanswered.begin(), unanswered.end());
        const qsizetype shown = qMin<qsizetype>(unanswered.size(), 10);
        return refuse(MorventScan::tr("merge: %n folder(s) of the plan have no record: %1", "",
                                      int(unanswered.size()))
                          .arg(unanswered.first(shown).join(QStringLiteral(", ")) +
                               (shown < unanswered.size() ? QStringLiteral(", …") : QString())));
    }
    std::vector<std::pair<QByteArray, Chosen>> sorted(chosen.begin(), chosen.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    Output out(console.out);
    bool gaps = false, failed = false;
    for (const auto &[folder, at] : sorted) {
        const auto &[file, lines] = at;
        for (size_t k = lines->first; k < lines->first + lines->count; ++k) {
            out.write(file->lines[k]);
            out.write('\n');
        }
        gaps = gaps || lines->gaps;
        failed = failed || lines->failed;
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
