// SPDX-License-Identifier: MIT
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

// Where the value of a top-level field of a JSON object starts and ends: the object as this
// program writes it (no blanks), a string's quotes included. Empty when the key is not there.
QByteArrayView fieldOf(QByteArrayView line, QByteArrayView key)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            // A key of the object itself: "key":
            if (depth == 1 && line.sliced(i + 1).startsWith(key) &&
                line.size() > i + key.size() + 2 && line[i + key.size() + 1] == '"' &&
                line[i + key.size() + 2] == ':') {
                const qsizetype begin = i + key.size() + 3;
                qsizetype end = begin;
                int inner = 0;
                bool quoted = false;
                for (; end < line.size(); ++end) {
                    const char v = line[end];
                    if (quoted) {
                        if (v == '\\')
                            ++end;
                        else if (v == '"' && (quoted = false, inner == 0))
                            return line.sliced(begin, end + 1 - begin);
                        continue;
                    }
                    if (v == '"')
                        quoted = true;
                    else if (v == '{' || v == '[')
                        ++inner;
                    else if (v == '}' || v == ']') {
                        if (inner == 0)
                            break;
                        if (--inner == 0 && (line[begin] == '[' || line[begin] == '{'))
                            return line.sliced(begin, end + 1 - begin);
                    } else if (v == ',' && inner == 0)
                        break;
                }
                return line.sliced(begin, end - begin);
            }
            inString = true;
        }
    }
    return {};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A JSON string (quotes included) as the text it holds; lone surrogates kept, so that a byte
// that was no character comes back as that byte through argumentBytes.
bool textOfJson(QByteArrayView raw, QString &out)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        return false;
    out.clear();
    QByteArray plain;
    auto flush = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            plain += c;
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'n':
            plain += '\n';
            break;
        case 't':
            plain += '\t';
            break;
        case 'r':
            plain += '\r';
            break;
        case 'b':
            plain += '\b';
            break;
        case 'f':
            plain += '\f';
            break;
        case 'u': {
            if (i + 4 >= raw.size())
                return false;
            int value = 0;
            for (int k = 1; k <= 4; ++k) {
                const int h = hexValue(raw[i + k]);
                if (h < 0)
                    return false;
                value = value * 16 + h;
            }
            i += 4;
            flush();
            out += QChar(char16_t(value));
            break;
        }
        default:
            plain += e;
        }
    }
    flush();
    return true;
}

// The bytes a JSON string of a name or folder stands for.
bool bytesOfJson(QByteArrayView raw, QByteArray &out)
{
    if (!raw.contains('\\') && core::CodePage::system().isUtf8()) {
        out = raw.sliced(1, raw.size() - 2).toByteArray();
        return raw.size() >= 2;
    }
    QString text;
    if (!textOfJson(raw, text))
        return false;
    try {
        out = argumentBytes(text);
    } catch (const core::Failure &) {
        return false;
    }
    return true;
}

// The strings of a JSON array of strings.
bool stringsOfJson(QByteArrayView raw, std::vector<QByteArray> &out)
{
    if (raw.size() < 2 || raw.front() != '[' || raw.back() != ']')
        return false;
    for (qsizetype i = 1; i + 1 < raw.size();) {
        if (raw[i] == ',') {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < raw.size() && raw[end] != '"')
            end += raw[end] == '\\' ? 2 : 1;
        QByteArray bytes;
        if (!bytesOfJson(raw.sliced(i, end + 1 - i), bytes))
            return false;
        out.push_back(std::move(bytes));
        i = end + 1;
    }
    return true;
}

qint64 numberOfJson(QByteArrayView raw, bool *ok = nullptr)
{
    return raw.toByteArray().toLongLong(ok);
}

QByteArray jsonStrings(const std::vector<QByteArray> &names)
{
    QByteArray out = "[";
    for (const QByteArray &name : names) {
        if (out.size() > 1)
            out += ',';
        out += jsonString(argumentText(name));
    }
    return out + ']';
}

// Every line of a file this program wrote. Throws UsageError.
QByteArrayList linesOf(const QString &file, const char *what)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError{MorventScan::tr("%1: cannot read \"%2\": %3")
                             .arg(QLatin1String(what), file, f.errorString())};
    QByteArrayList lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QByteArray folderRecord(const FolderAnswer &a)
{
    JsonObject o;
    o.number("schema", kJsonSchema)
        .string("type", QStringLiteral("folder"))
        .string("folder", argumentText(a.path));
    if (a.error != 0) {
        o.string("error", QString::fromLocal8Bit(std::strerror(a.error))).number("errno", a.error);
        return o.take();
    }
    return o.number("changed_ns", a.changedNs)
        .number("entries", a.entries)
        .raw("subfolders", jsonStrings(a.subfolders))
        .take();
}

bool lineHasGap(QByteArrayView line)
{
    const QByteArrayView missing = fieldOf(line, "missing");
    return !missing.isEmpty() && missing != "0";
}

bool recordHead(QByteArrayView line, QByteArray &type, QByteArray &folder)
{
    const QByteArrayView t = fieldOf(line, "type");
    if (t.size() < 2)
        return false;
    type = t.sliced(1, t.size() - 2).toByteArray();
    const QByteArrayView f = fieldOf(line, "folder");
    folder.clear();
    return f.isEmpty() || bytesOfJson(f, folder);
}

EarlierWalk readEarlierWalk(const QString &file)
{
    EarlierWalk walk;
    QByteArray type, folder;
    const QByteArrayList lines = linesOf(file, "--since");
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        walk.writtenNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    for (const QByteArray &line : lines) {
        if (!recordHead(line, type, folder) || folder.isEmpty())
            continue;
        if (type == "folder") {
            if (!fieldOf(line, "error").isEmpty())
                continue; // read again
            EarlierFolder &f = walk.folders[folder];
            f.changedNs = numberOfJson(fieldOf(line, "changed_ns"));
            f.entries = numberOfJson(fieldOf(line, "entries"));
            f.subfolders.clear();
            stringsOfJson(fieldOf(line, "subfolders"), f.subfolders);
        } else if (type == "series" || type == "single") {
            walk.folders[folder].lines.push_back(line);
        }
    }
    // A folder whose record is not there (a cut file) is read again.
    for (auto it = walk.folders.begin(); it != walk.folders.end();) {
        if (it->second.changedNs == 0)
            it = walk.folders.erase(it);
        else
            ++it;
    }
    return walk;
}

PlanShard readPlanShard(const QString &file, int shard)
{
    QByteArray type, folder;
    for (const QByteArray &line : linesOf(file, "--plan")) {
        if (!recordHead(line, type, folder) || type != "shard")
            continue;
        if (numberOfJson(fieldOf(line, "shard")) != shard)
            continue;
        PlanShard s;
        s.shard = shard;
        s.of = int(numberOfJson(fieldOf(line, "of")));
        s.estimatedEntries = numberOfJson(fieldOf(line, "estimated_entries"));
        if (!stringsOfJson(fieldOf(line, "roots"), s.roots) ||
            !stringsOfJson(fieldOf(line, "folders"), s.folders))
            break;
        return s;
    }
    throw UsageError{MorventScan::tr("--plan: \"%1\" has no shard %2").arg(file).arg(shard)};
}

QByteArray shardDone(const PlanShard &shard, const std::vector<FolderAnswer> &answers,
                     double seconds)
{
    qint64 entries = 0, errors = 0;
    for (const FolderAnswer &a : answers) {
        entries += a.entries;
        errors += a.error != 0 ? 1 : 0;
    }
    return JsonObject()
        .number("schema", kJsonSchema)
        .string("type", QStringLiteral("shard_done"))
        .number("shard", shard.shard)
        .number("of", shard.of)
        .number("folders", qint64(answers.size()))
        .number("entries", entries)
        .number("errors", errors)
        .raw("seconds", QByteArray::number(seconds, 'f', 3))
        .take();
}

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
        throw UsageError{parser.errorText()};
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
        for (const QByteArray &line : linesOf(request.history, "--history")) {
            if (recordHead(line, type, folder) && type == "folder")
                history[folder] = numberOfJson(fieldOf(line, "entries"));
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
                   .raw("roots", jsonStrings(s.roots))
                   .raw("folders", jsonStrings(s.folders))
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
    std::vector<std::pair<QByteArray, std::vector<QByteArray>>> folders; // in the file's order
    std::set<int> done; // the shards whose last line is there
    int of = 0;
};

ShardFile readShardFile(const QString &name)
{
    ShardFile f;
    f.name = name;
    QByteArray type, folder;
    for (QByteArray &line : linesOf(name, "merge")) {
        if (!recordHead(line, type, folder))
            throw UsageError{MorventScan::tr("merge: \"%1\" holds a line that is no answer of "
                                             "morvent-scan")
                                 .arg(name)};
        if (type == "shard_done") {
            f.done.insert(int(numberOfJson(fieldOf(line, "shard"))));
            f.of = qMax(f.of, int(numberOfJson(fieldOf(line, "of"))));
            continue;
        }
        if (f.folders.empty() || f.folders.back().first != folder)
            f.folders.emplace_back(folder, std::vector<QByteArray>{});
        f.folders.back().second.push_back(std::move(line));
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
        throw UsageError{parser.errorText()};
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
        for (const QByteArray &line : linesOf(request.plan, "--plan")) {
            if (recordHead(line, type, folder) && type == "shard")
                of = qMax(of, int(numberOfJson(fieldOf(line, "of"))));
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
    std::unordered_map<QByteArray, const std::vector<QByteArray> *> chosen;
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
    std::vector<std::pair<QByteArray, const std::vector<QByteArray> *>> sorted(chosen.begin(),
                                                                               chosen.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    Output out(console.out);
    bool gaps = false, failed = false;
    for (const auto &[folder, lines] : sorted) {
        for (const QByteArray &line : *lines) {
            out.write(line);
            out.write('\n');
            gaps = gaps || lineHasGap(line);
            failed = failed || !fieldOf(line, "error").isEmpty();
        }
    }
    out.flush();
    return failed ? QueryFailure : gaps ? SomethingMissing : NothingMissing;
}

template <typename Run> int reportingUsage(const Console &console, Run &&run)
{
    try {
        return run();
    } catch (const UsageError &e) {
        console.error(QStringLiteral("morvent-scan: ") + e.message);
        console.error(MorventScan::tr("Try \"morvent-scan --help\" for more."));
        return UsageFailure;
    } catch (const OutputError &e) {
        if (!e.readerGone())
            console.error(QStringLiteral("morvent-scan: ") +
                          MorventScan::tr("cannot write the answer: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(e.systemError))));
        return OutputFailure;
    }
}

} // namespace

int runPlan(const QStringList &arguments, const Console &console)
{
    return reportingUsage(console, [&] {
        const PlanRequest request = planRequestOf(arguments);
        return runWithOutputFile(request.output, console, [&](const Console &to) {
            return reportingUsage(to, [&] {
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
    return reportingUsage(console, [&] {
        const MergeRequest request = mergeRequestOf(arguments);
        return runWithOutputFile(request.output, console, [&](const Console &to) {
            return reportingUsage(to, [&] { return merge(request, to); });
        });
    });
}

} // namespace cli
