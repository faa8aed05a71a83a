// SPDX-License-Identifier: MIT
#include "cli/tree_records.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "core/code_page.h"
#include "core/conversions.h"
#include "engine/failure.h"
#include "engine/folder.h"
#include "engine/frame_check.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace cli {

UsageError notAnAnswer(const char *what, const QString &file, qsizetype line, const QString &why)
{
    const QString text = MorventScan::tr("%1: \"%2\", line %3 is no answer of morvent-scan")
                             .arg(QLatin1String(what), file)
                             .arg(line);
    return UsageError{messageOf(why.isEmpty() ? text : text + QStringLiteral(" (%1)").arg(why))};
}

bool forEachRecord(const QString &file, const char *what,
                   const std::function<void(QByteArrayView line, const JsonLine &json,
                                            std::string_view type)> &take)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError{messageOf(MorventScan::tr("%1: cannot read \"%2\": %3")
                                       .arg(QLatin1String(what), file, f.errorString()))};
    QByteArray data = f.readAll();
    // Room after the last line for the parser, which reads whole blocks; not part of the file.
    data.reserve(data.size() + kJsonPadding);
    JsonLine json;
    std::string_view type;
    qsizetype number = 0;
    for (qsizetype at = 0; at < data.size();) {
        qsizetype end = data.indexOf('\n', at);
        const bool ended = end >= 0;
        if (!ended)
            end = data.size();
        const QByteArrayView line = QByteArrayView(data).sliced(at, end - at);
        at = end + 1;
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        if (!json.parse(line, true)) {
            if (!ended && line.startsWith('{'))
                return true; // cut short
            throw notAnAnswer(what, file, number,
                              MorventScan::tr("not JSON: %1").arg(json.error()));
        }
        if (!json.rawString("type", type))
            throw notAnAnswer(what, file, number);
        take(line, json, type);
    }
    return false;
}

QByteArray folderRecord(const FolderAnswer &a, const QString &options)
{
    JsonObject o;
    o.number("schema", kJsonSchema)
        .string("type", QStringLiteral("folder"))
        .string("folder", argumentText(a.path));
    if (a.error != 0) {
        o.string("error", QString::fromLocal8Bit(std::strerror(a.error))).number("errno", a.error);
        return o.take();
    }
    o.number("changed_ns", a.changedNs)
        .number("entries", a.entries)
        .raw("subfolders", jsonNames(a.subfolders));
    if (!options.isEmpty())
        o.string("options", options);
    return o.take();
}

QString walkOptionsText(const ScanRequest &request)
{
    QStringList parts;
    if (request.series.minSize > 0)
        parts << QStringLiteral("--min-size %1").arg(request.series.minSize);
    if (request.singles)
        parts << QStringLiteral("--singles");
    if (request.startGiven)
        parts << QStringLiteral("--start %1").arg(request.start);
    if (request.endGiven)
        parts << QStringLiteral("--end %1").arg(request.end);
    if (request.check.enabled) {
        parts << QStringLiteral("--check");
        if (request.check.smallRatio != engine::kDefaultSmallRatio)
            parts << QStringLiteral("--small-ratio %1").arg(request.check.smallRatio);
        if (request.check.newerThanNs)
            parts << QStringLiteral("--newer-than @%1")
                         .arg(*request.check.newerThanNs / 1'000'000'000);
    }
    return parts.join(u' ');
}

bool lineHasGap(QByteArrayView line)
{
    thread_local JsonLine json;
    std::string_view type;
    return json.parse(line) && json.rawString("type", type) && type == "series" &&
           json.number("missing").value_or(0) > 0;
}

qint64 answerTimeOf(const QString &file)
{
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return 0;
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

EarlierWalk readEarlierWalk(const QString &file)
{
    EarlierWalk walk;
    QByteArray folder;
    QByteArray last; // the folder of the last line
    walk.writtenNs = answerTimeOf(file);
    const bool cut = forEachRecord(
        file, "--since", [&](QByteArrayView line, const JsonLine &json, std::string_view type) {
            if (!json.bytes("folder", folder) || folder.isEmpty())
                return;
            last = folder;
            if (type == "folder") {
                if (json.has("error"))
                    return; // read again
                QString options;
                json.text("options", options);
                walk.options.insert(options);
                EarlierFolder &f = walk.folders[folder];
                f.changedNs = json.number("changed_ns").value_or(0);
                f.entries = json.number("entries").value_or(0);
                f.subfolders.clear();
                json.byteStrings("subfolders", f.subfolders);
            } else if (type == "series" || type == "single") {
                walk.folders[folder].lines.push_back(line.toByteArray());
            }
        });
    // The line cut short was of the folder of the line before, or the record of the next: a
    // folder that may lack a line, and one whose record is not there, are read again.
    if (cut)
        walk.folders.erase(last);
    for (auto it = walk.folders.begin(); it != walk.folders.end();) {
        if (it->second.changedNs == 0)
            it = walk.folders.erase(it);
        else
            ++it;
    }
    return walk;
}

QByteArray planLine(const PlanShard &s)
{
    return JsonObject()
        .number("schema", kJsonSchema)
        .string("type", QStringLiteral("shard"))
        .number("shard", s.shard)
        .number("of", s.of)
        .raw("roots", jsonNames(s.roots))
        .raw("folders", jsonNames(s.folders))
        .number("estimated_entries", s.estimatedEntries)
        .take();
}

std::vector<PlanShard> readPlan(const QString &file)
{
    std::vector<PlanShard> shards;
    forEachRecord(file, "--plan", [&](QByteArrayView, const JsonLine &json, std::string_view type) {
        if (type != "shard")
            return;
        PlanShard s;
        s.shard = int(json.number("shard").value_or(-1));
        s.of = int(json.number("of").value_or(0));
        s.estimatedEntries = json.number("estimated_entries").value_or(0);
        if (!json.byteStrings("roots", s.roots) || !json.byteStrings("folders", s.folders))
            s.shard = -1; // handed to no task
        shards.push_back(std::move(s));
    });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const PlanShard &s : shards) {
        hash.addData(planLine(s));
        hash.addData(QByteArrayView("\n"));
    }
    const QByteArray name = hash.result().toHex().left(16);
    for (PlanShard &s : shards)
        s.plan = name;
    return shards;
}

PlanShard readPlanShard(const QString &file, int shard)
{
    for (PlanShard &s : readPlan(file)) {
        if (s.shard == shard)
            return std::move(s);
    }
    throw UsageError{
        messageOf(MorventScan::tr("--plan: \"%1\" has no shard %2").arg(file).arg(shard))};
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
        .string("plan", QString::fromLatin1(shard.plan))
        .number("folders", qint64(answers.size()))
        .number("entries", entries)
        .number("errors", errors)
        .raw("seconds", QByteArray::number(seconds, 'f', 3))
        .take();
}

} // namespace cli
