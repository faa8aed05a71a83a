// SPDX-License-Identifier: MIT
// The steps of a tree split over a job array: the plan of its shards, and their merge.
#include "cli/tree_records.h"

#include "cli/command_line.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/paths.h"
#include "engine/series_finder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>
#include <deque>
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
    std::string path;
    std::int64_t weight = 0;
    std::vector<std::string> subfolders;
    bool read = false;
};

// The entries of the folders of an earlier walk, each counted in the sub-trees above it.
std::int64_t weightInHistory(const std::map<std::string, std::int64_t> &history,
                             const std::string &path)
{
    std::int64_t sum = 0;
    const std::string below = engine::joinPath(path, {});
    for (auto it = history.lower_bound(path); it != history.end(); ++it) {
        if (it->first != path && it->first.compare(0, below.size(), below) != 0)
            break;
        sum += it->second;
    }
    return sum;
}

UsageError usageError(const std::string &message)
{
    return UsageError{message};
}

// The arguments after the command's name, the command's name standing for the program's.
std::vector<std::string> commandArguments(const std::vector<std::string> &arguments)
{
    return std::vector<std::string>(
        arguments.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(arguments.size())),
        arguments.end());
}

// A whole number in decimal, blanks around it and a sign allowed; nullopt for anything else.
std::optional<int> intOf(std::string_view text)
{
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

struct PlanRequest
{
    std::string root;
    int shards = 1;
    std::string history;
    std::string output;
};

PlanRequest planRequestOf(const std::vector<std::string> &arguments)
{
    CommandLineParser parser;
    const CommandLineOption shards("shards", {}, "N");
    const CommandLineOption history("history", {}, "FILE");
    const CommandLineOption output(std::vector<std::string>{"o", "output"}, {}, "FILE");
    parser.addOptions({shards, history, output});
    if (!parser.parse(commandArguments(arguments)))
        throw usageError(parser.errorText());
    const std::vector<std::string> positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw usageError(tr("plan: give one ROOT, not %1").arg(positional.size()).str());
    PlanRequest r;
    const std::optional<int> count = intOf(parser.value(shards));
    if (!parser.isSet(shards) || !count || *count < 1 || *count > 100000)
        throw usageError(tr("plan: --shards must be from 1 to 100000").str());
    r.shards = *count;
    r.history = parser.value(history);
    r.output = parser.value(output);
    r.root = engine::withoutTrailingSlashes(positional.front());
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
        u.subfolders = std::move(r.subfolders);
        u.weight = r.entries;
    } catch (const engine::QueryFailure &) {
        // The walk of the shard that gets it says why.
    }
}

std::string planText(const PlanRequest &request)
{
    std::map<std::string, std::int64_t> history;
    if (!request.history.empty()) {
        std::string folder;
        forEachRecord(request.history, "--history",
                      [&](std::string_view, const JsonLine &json, std::string_view type) {
                          if (type == "folder" && json.bytes("folder", folder))
                              history[folder] = json.number("entries").value_or(0);
                      });
    }
    auto weigh = [&](PlanUnit &u) {
        if (!history.empty())
            u.weight = std::max<std::int64_t>(weightInHistory(history, u.path), 1);
    };
    // The top of the tree, walked a few levels down for at most a few seconds: the largest
    // sub-tree is split into its folder and its sub-trees until there are enough to balance.
    const auto began = std::chrono::steady_clock::now();
    std::vector<PlanUnit> alone; // folders above the sub-trees, read alone
    std::vector<PlanUnit> trees;
    PlanUnit root{request.root, 0, {}, false};
    readUnit(root);
    weigh(root);
    trees.push_back(std::move(root));
    const size_t enough = size_t(request.shards) * 4;
    for (int round = 0;
         round < 100000 && std::chrono::steady_clock::now() - began < std::chrono::seconds(5);
         ++round) {
        std::int64_t total = 0;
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
        for (const std::string &name : split.subfolders) {
            PlanUnit sub{subfolderPath(split.path, name), 0, {}, false};
            readUnit(sub);
            weigh(sub);
            trees.push_back(std::move(sub));
        }
        split.subfolders.clear();
        if (!history.empty()) {
            const auto own = history.find(split.path);
            split.weight = own == history.end() ? 1 : std::max<std::int64_t>(own->second, 1);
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
    std::string out;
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
    std::string_view folder; // held by its file's names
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
    std::string plan; // empty: a shard_done that names no plan
};

// One file of shard answers, as its tries.
struct ShardFile
{
    std::string name;
    AnswerFile data;                     // the whole file, which the lines are views of
    std::deque<std::string> names;       // the folders of its lines, each once a run of lines
    std::vector<std::string_view> lines; // the lines of the tries, in the file's order
    std::vector<ShardTry> tries;
    int cutLines = 0; // lines that a killed try left cut short, never passed on
};

ShardFile readShardFile(const std::string &name)
{
    ShardFile f;
    f.name = name;
    f.data = readAnswerFile(name, "merge");
    JsonLine json;
    std::string folder;
    std::string lastFolder; // the folder of the line before, as the parser gave it
    ShardTry current;
    std::unordered_set<std::string_view> seen; // the folders of the current try
    // About as many folders as a file of folders of a few series each holds.
    seen.reserve(f.data.bytes().size() / 512);
    std::ptrdiff_t number = 0; // of the line in the file
    auto endTry = [&] {
        if (!current.folders.empty() || current.finished)
            f.tries.push_back(std::move(current));
        current = ShardTry();
        seen.clear();
        lastFolder.clear();
    };
    // Takes the line that json holds.
    auto take = [&](std::string_view line) {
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
                std::string planName;
                if (json.text("plan", planName))
                    current.plan = std::move(planName);
                endTry();
                return;
            }
            // A folder answered again within one try: a task started anew after one that was
            // killed between two lines.
            if (type == "folder" && seen.count(folder) != 0)
                endTry();
            lastFolder.assign(rawFolder);
            if (current.folders.empty() || current.folders.back().folder != folder) {
                f.names.push_back(folder);
                current.folders.push_back(FolderLines{f.names.back(), f.lines.size(), 0});
            }
            if (type == "folder")
                seen.insert(current.folders.back().folder);
        }
        FolderLines &lines = current.folders.back();
        f.lines.push_back(line);
        ++lines.count;
        if (type == "series")
            lines.gaps = lines.gaps || json.number("missing").value_or(0) > 0;
        else if (type == "folder")
            lines.failed = lines.failed || json.has("error");
    };
    const std::string_view data = f.data.bytes();
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find('\n', at);
        const bool ended = end != std::string_view::npos;
        if (!ended)
            end = data.size();
        const std::string_view line = data.substr(at, end - at);
        at = end + 1;
        ++number;
        if (isBlankLine(line))
            continue;
        if (json.parse(line, true)) {
            take(line);
            continue;
        }
        // Cut short: the try it ends was killed, and the next try's first line, as this program
        // writes it, is glued to it; or the file's last line, with no line end after it. Any
        // other line that is no JSON is refused.
        const std::string why = tr("not JSON: %1").arg(json.error()).str();
        const std::size_t next = line.rfind("{\"schema\":");
        const bool glued =
            next != std::string_view::npos && next > 0 && json.parse(line.substr(next), true);
        if (line.front() != '{' || (ended && !glued))
            throw notAnAnswer("merge", name, number, why);
        ++f.cutLines;
        endTry();
        if (glued)
            take(line.substr(next));
    }
    endTry();
    return f;
}

struct MergeRequest
{
    std::vector<std::string> files;
    std::string plan;
    std::string output;
};

MergeRequest mergeRequestOf(const std::vector<std::string> &arguments)
{
    CommandLineParser parser;
    const CommandLineOption plan("plan", {}, "FILE");
    const CommandLineOption output(std::vector<std::string>{"o", "output"}, {}, "FILE");
    parser.addOptions({plan, output});
    if (!parser.parse(commandArguments(arguments)))
        throw usageError(parser.errorText());
    MergeRequest r;
    r.files = parser.positionalArguments();
    if (r.files.empty())
        throw usageError(tr("merge: give the shards' answers to merge").str());
    r.plan = parser.value(plan);
    r.output = parser.value(output);
    return r;
}

// The shards of each plan among the finished tries, for a message: "plan 1f2e…: shards 0, 2".
// The items joined with the separator between each two.
std::string joined(const std::vector<std::string> &items, std::string_view separator)
{
    std::string text;
    for (const std::string &item : items) {
        if (!text.empty() || &item != &items.front())
            text += separator;
        text += item;
    }
    return text;
}

std::string shardsByPlan(const std::map<std::string, std::set<int>> &plans)
{
    std::vector<std::string> parts;
    for (const auto &[plan, shards] : plans) {
        std::vector<std::string> numbers;
        for (int k : shards)
            numbers.push_back(std::to_string(k));
        parts.push_back(
            tr("plan %1: shards %2").arg(plan.empty() ? "?" : plan, joined(numbers, ", ")).str());
    }
    return joined(parts, "; ");
}

int merge(const MergeRequest &request, const Console &console)
{
    std::vector<ShardFile> files;
    std::int64_t asOf = 0; // the earliest of the shards' times: the merge holds as of that
    for (const std::string &name : request.files) {
        files.push_back(readShardFile(name));
        if (const std::int64_t t = answerTimeOf(name); t > 0)
            asOf = asOf == 0 ? t : std::min(asOf, t);
    }
    answerHoldsAsOf(asOf);
    auto refuse = [&](const std::string &why) {
        console.error("morvent-scan: " + why);
        return int(QueryFailure);
    };

    // The plan the answers are of: the one given, or the one every finished try names.
    std::string plan;
    std::vector<std::string> planned; // the roots and folders the plan hands out
    int of = 0;
    if (!request.plan.empty()) {
        for (PlanShard &s : readPlan(request.plan)) {
            plan = s.plan;
            of = std::max(of, s.of);
            planned.insert(planned.end(), s.roots.begin(), s.roots.end());
            planned.insert(planned.end(), s.folders.begin(), s.folders.end());
        }
    }
    std::map<std::string, std::set<int>> plans; // the shards each plan's finished tries are of
    for (const ShardFile &f : files) {
        for (const ShardTry &t : f.tries) {
            if (t.finished)
                plans[t.plan].insert(t.shard);
        }
    }
    // A shard_done of an older version names no plan: it goes with any.
    std::map<std::string, std::set<int>> named = plans;
    named.erase(std::string());
    if (plan.empty() && named.size() > 1)
        return refuse(tr("merge: the shards are of different plans (%1): give the "
                         "plan they are to be of with --plan")
                          .arg(shardsByPlan(plans)));
    if (plan.empty() && !named.empty())
        plan = named.begin()->first;
    auto ofThePlan = [&](const ShardTry &t) {
        return t.finished && (t.plan.empty() || t.plan == plan);
    };

    std::set<int> done;
    for (const ShardFile &f : files) {
        for (const ShardTry &t : f.tries) {
            if (ofThePlan(t)) {
                done.insert(t.shard);
                of = std::max(of, t.of);
            }
        }
    }
    std::vector<std::string> notDone, otherPlan;
    for (int k = 0; k < of; ++k) {
        if (done.count(k) != 0)
            continue;
        const bool elsewhere = std::any_of(named.begin(), named.end(), [&](const auto &p) {
            return p.first != plan && p.second.count(k) != 0;
        });
        (elsewhere ? otherPlan : notDone).push_back(std::to_string(k));
    }
    if (!otherPlan.empty())
        return refuse(
            tr("merge: shards %1 are of another plan than \"%2\" (%3)")
                .arg(joined(otherPlan, ", "), shownText(request.plan), shardsByPlan(plans)));
    if (of == 0 || !notDone.empty())
        return refuse(
            of == 0
                ? tr("merge: no shard has finished").str()
                : tr("merge: these shards have not finished: %1").arg(joined(notDone, ", ")).str());

    // Each folder once, from a try that finished: within a file the last one (a retried task
    // appended its answer), across files the first file that has it (a retried task's file given
    // beside the first).
    // The files in order, and each file from its end: the first the folder is met in wins.
    using Chosen = std::pair<const ShardFile *, const FolderLines *>;
    std::unordered_map<std::string_view, Chosen> chosen;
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
    std::vector<std::string> unanswered;
    for (const std::string &folder : planned) {
        if (chosen.count(folder) == 0)
            unanswered.push_back(shownText(folder));
    }
    if (!unanswered.empty()) {
        const std::size_t total = unanswered.size();
        std::sort(unanswered.begin(), unanswered.end());
        const std::size_t shown = std::min<std::size_t>(total, 10);
        unanswered.resize(shown);
        return refuse(tr("merge: %n folder(s) of the plan have no record: %1", "", int(total))
                          .arg(joined(unanswered, ", ") + (shown < total ? ", …" : ""))
                          .str());
    }
    std::vector<std::pair<std::string_view, Chosen>> sorted(chosen.begin(), chosen.end());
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

int runPlan(const std::vector<std::string> &arguments, const Console &console)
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

int runMerge(const std::vector<std::string> &arguments, const Console &console)
{
    return reportingFailures(console, [&] {
        const MergeRequest request = mergeRequestOf(arguments);
        return runWithOutputFile(request.output, console, [&](const Console &to) {
            return reportingFailures(to, [&] { return merge(request, to); });
        });
    });
}

} // namespace cli
