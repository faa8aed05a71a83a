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

// Every line of a file this program wrote. Throws UsageError.
QByteArrayList recordLines(const QString &file, const char *what)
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
    // The count stands near the end of a series' line, after every name and frame list.
    if (!line.startsWith("{\"schema\":1,\"type\":\"series\""))
        return false;
    constexpr QByteArrayView key = ",\"missing\":";
    const qsizetype at = line.lastIndexOf(key);
    return at >= 0 && at + key.size() < line.size() && line[at + key.size()] != '0';
}

bool lineHasError(QByteArrayView line)
{
    return line.startsWith("{\"schema\":1,\"type\":\"folder\"") &&
           !jsonField(line, "error").isEmpty();
}

bool recordHead(QByteArrayView line, QByteArray &type, QByteArray &folder)
{
    const QByteArrayView t = jsonField(line, "type");
    if (t.size() < 2)
        return false;
    type = t.sliced(1, t.size() - 2).toByteArray();
    const QByteArrayView f = jsonField(line, "folder");
    folder.clear();
    return f.isEmpty() || jsonBytes(f, folder);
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
    QByteArray type, folder;
    const QByteArrayList lines = recordLines(file, "--since");
    walk.writtenNs = answerTimeOf(file);
    for (const QByteArray &line : lines) {
        if (!recordHead(line, type, folder) || folder.isEmpty())
            continue;
        if (type == "folder") {
            if (!jsonField(line, "error").isEmpty())
                continue; // read again
            QString options;
            jsonText(jsonField(line, "options"), options);
            walk.options.insert(options);
            EarlierFolder &f = walk.folders[folder];
            f.changedNs = jsonNumber(jsonField(line, "changed_ns"));
            f.entries = jsonNumber(jsonField(line, "entries"));
            f.subfolders.clear();
            jsonByteStrings(jsonField(line, "subfolders"), f.subfolders);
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

QByteArray planHash(const QByteArrayList &planLines)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray type, folder;
    for (const QByteArray &line : planLines) {
        if (recordHead(line, type, folder) && type == "shard") {
            hash.addData(line);
            hash.addData(QByteArrayView("\n"));
        }
    }
    return hash.result().toHex().left(16);
}

PlanShard readPlanShard(const QString &file, int shard)
{
    QByteArray type, folder;
    const QByteArrayList lines = recordLines(file, "--plan");
    for (const QByteArray &line : lines) {
        if (!recordHead(line, type, folder) || type != "shard")
            continue;
        if (jsonNumber(jsonField(line, "shard")) != shard)
            continue;
        PlanShard s;
        s.shard = shard;
        s.plan = planHash(lines);
        s.of = int(jsonNumber(jsonField(line, "of")));
        s.estimatedEntries = jsonNumber(jsonField(line, "estimated_entries"));
        if (!jsonByteStrings(jsonField(line, "roots"), s.roots) ||
            !jsonByteStrings(jsonField(line, "folders"), s.folders))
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
        .string("plan", QString::fromLatin1(shard.plan))
        .number("folders", qint64(answers.size()))
        .number("entries", entries)
        .number("errors", errors)
        .raw("seconds", QByteArray::number(seconds, 'f', 3))
        .take();
}

} // namespace cli
